#include "PitchReport.h"

#include "BaselineTracker.h"
#include "RenderRun.h"
#include "Sound.h"
#include "TextTable.h"

#include <array>
#include <cmath>
#include <map>
#include <set>

namespace rq::accuracy::pitch
{
namespace
{
constexpr DrumKind kinds[] { DrumKind::kick, DrumKind::tom, DrumKind::snare };

// Counts per read, cumulative for the two tolerances (within 5 % includes within 3 %).
struct Tally
{
    int n = 0, within3 = 0, within5 = 0, upper = 0, sub = 0, other = 0, none = 0;

    void add (Read r)
    {
        ++n;
        within3 += r == Read::within3 ? 1 : 0;
        within5 += r == Read::within3 || r == Read::within5 ? 1 : 0;
        upper += r == Read::upper ? 1 : 0;
        sub += r == Read::sub ? 1 : 0;
        other += r == Read::other ? 1 : 0;
        none += r == Read::none ? 1 : 0;
    }
};

juce::String hz (std::optional<float> f) { return f ? juce::String (*f, 1) : juce::String ("-"); }
} // namespace

std::vector<OneShot> oneShots (const std::vector<Kit>& kits)
{
    std::vector<OneShot> shots;
    std::set<std::uint64_t> seen;
    for (const auto& kit : kits)
        for (const auto& instrument : kit.instruments)
            for (const auto& layer : instrument.layers)
                if (seen.insert (layer.content).second)
                    shots.push_back ({ kit.name, instrument.name, layer.file, instrument.kind });
    return shots;
}

Read classify (std::optional<float> published, double referenceHz) noexcept
{
    if (! published)
        return Read::none;
    const double ratio = static_cast<double> (*published) / referenceHz;
    if (std::abs (ratio - 1.0) <= 0.03)
        return Read::within3;
    if (std::abs (ratio - 1.0) <= 0.05)
        return Read::within5;
    if (ratio >= 1.4)
        return Read::upper;
    if (ratio <= 0.7)
        return Read::sub;
    return Read::other;
}

std::vector<OneShotResult> run (const std::vector<OneShot>& shots, const juce::File& render, int jobs, const juce::File& scratch)
{
    std::vector<OneShotResult> results (shots.size());
    std::vector<render::Job> renders (shots.size());
    render::forEachInParallel (shots.size(), jobs, [&] (size_t i)
    {
        auto& r = results[i];
        r.shot = shots[i];
        juce::String why;
        auto s = sound::load (r.shot.file, why);
        if (! s)
        {
            r.reference.dropped = reference::unreadable;
            return;
        }
        r.reference = reference::measure (s->samples, s->rate);
        if (! r.reference.kept)
            return;

        // Normalised, 50 ms of silence before and 500 ms after, so every capture can end.
        const float p = sound::peak (s->samples);
        std::vector<float> x (static_cast<size_t> (0.05 * s->rate), 0.0f);
        for (const float v : s->samples)
            x.push_back (v * 0.5f / p);
        x.resize (x.size() + static_cast<size_t> (0.5 * s->rate), 0.0f);

        r.today = baseline::firstPublishedFundamental (x, s->rate);
        const auto file = scratch.getChildFile ("one-shot-" + juce::String (static_cast<int> (i)) + ".wav");
        if (! sound::writeWav (file, x, s->rate))
            r.error = "cannot write " + file.getFullPathName();
        else
            renders[i] = { file, { "track=on" } };
    });

    std::vector<render::Job> toRun;
    std::vector<size_t> owner;
    for (size_t i = 0; i < renders.size(); ++i)
        if (renders[i].input != juce::File())
        {
            toRun.push_back (renders[i]);
            owner.push_back (i);
        }
    render::run (render, toRun, jobs, scratch);
    for (size_t k = 0; k < toRun.size(); ++k)
    {
        auto& r = results[owner[k]];
        toRun[k].input.deleteFile();
        if (toRun[k].error.isNotEmpty())
            r.error = toRun[k].error;
        else if (! toRun[k].log.fundamentals.empty() && toRun[k].log.fundamentals.front() > 0.0f)
            r.product = toRun[k].log.fundamentals.front();
    }
    return results;
}

void print (const std::vector<OneShotResult>& results, bool detail, std::ostream& out)
{
    out << "\nPITCH\n"
           "  One-shots: every distinct layer of the kits' kicks, toms and snares, summed to mono, normalised to\n"
           "  -6 dBFS, 50 ms of silence before and 500 ms after.\n"
           "  reference  the strongest mode of the spectrum 40-100 ms after the onset (Hann window, evaluated\n"
           "             every 0.5 Hz as a long zero-padded transform, parabola on the log power), kept only when\n"
           "             it lies 6 dB above every other mode from 16 to 600 Hz and 12 dB above every lower one,\n"
           "             and the zero crossings of the signal low-passed at 1.25x it agree within 5 %\n"
           "  read       what the one-shot's first hit measured: today's tracker driven by today's detector\n"
           "             in-process; the product's from bronk-render --set track=on --hits-csv. 3 % / 5 %: within that of the reference (5 % counts the 3 % ones too);\n"
           "             upper: 1.4x the reference or more (an upper mode); sub: 0.7x or less (a subharmonic);\n"
           "             other: any other miss; none: nothing published\n";

    std::map<DrumKind, int> total;
    std::map<DrumKind, std::map<juce::String, int>> dropped;
    std::map<DrumKind, std::array<Tally, 2>> tallies;
    juce::StringArray errors;
    for (const auto& r : results)
    {
        ++total[r.shot.kind];
        if (r.error.isNotEmpty())
            errors.add (r.error);
        else if (! r.reference.kept)
            ++dropped[r.shot.kind][r.reference.dropped];
        else
        {
            tallies[r.shot.kind][0].add (classify (r.today, r.reference.hz));
            tallies[r.shot.kind][1].add (classify (r.product, r.reference.hz));
        }
    }

    out << "\n  Kept:";
    for (const auto k : kinds)
        out << "  " << nameOf (k) << "s " << tallies[k][0].n << " of " << total[k];
    out << "\n  Dropped:" << (dropped.empty() ? " none" : "") << "\n";
    for (const auto k : kinds)
        for (const auto& [why, count] : dropped[k])
            out << "    " << nameOf (k) << "s: " << count << " " << why << "\n";

    TextTable t;
    t.add ({ "instrument", "kept", "within 3 %", "", "within 5 %", "", "upper", "", "sub", "", "other", "", "none", "" });
    t.add ({ "", "", "today", "product", "today", "product", "today", "product", "today", "product", "today", "product", "today", "product" });
    t.rule();
    for (const auto k : kinds)
    {
        const auto& [a, b] = tallies[k];
        juce::StringArray row { juce::String (nameOf (k)) + "s", juce::String (a.n) };
        for (const auto& pair : { std::pair { a.within3, b.within3 }, { a.within5, b.within5 }, { a.upper, b.upper },
                                 { a.sub, b.sub }, { a.other, b.other }, { a.none, b.none } })
            row.addArray ({ juce::String (pair.first), juce::String (pair.second) });
        t.add (row);
    }
    out << "\n";
    t.print (out);

    if (detail)
    {
        TextTable d;
        d.add ({ "one-shot", "kind", "reference Hz", "crossings Hz", "margin dB", "today Hz", "product Hz", "" });
        d.rule();
        for (const auto& r : results)
            d.add ({ r.shot.kit + " / " + r.shot.file.getFileName(), nameOf (r.shot.kind),
                     r.reference.spectrumHz > 0.0 ? juce::String (r.reference.spectrumHz, 1) : "-",
                     r.reference.crossingsHz > 0.0 ? juce::String (r.reference.crossingsHz, 1) : "-",
                     r.reference.spectrumHz > 0.0 ? juce::String (r.reference.marginDb, 1) : "-", hz (r.today), hz (r.product),
                     r.reference.kept ? juce::String() : "dropped: " + r.reference.dropped });
        out << "\n";
        d.print (out);
    }
    for (const auto& e : errors)
        out << "  error: " << e << "\n";
}

juce::var toJson (const std::vector<OneShotResult>& results)
{
    juce::Array<juce::var> rows;
    for (const auto& r : results)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("kit", r.shot.kit);
        o->setProperty ("file", r.shot.file.getFileName());
        o->setProperty ("kind", nameOf (r.shot.kind));
        o->setProperty ("kept", r.reference.kept);
        if (r.reference.kept)
            o->setProperty ("referenceHz", r.reference.hz);
        else
            o->setProperty ("dropped", r.error.isNotEmpty() ? r.error : r.reference.dropped);
        o->setProperty ("todayHz", r.today ? juce::var (*r.today) : juce::var());
        o->setProperty ("productHz", r.product ? juce::var (*r.product) : juce::var());
        rows.add (juce::var (o));
    }
    return rows;
}
} // namespace rq::accuracy::pitch
