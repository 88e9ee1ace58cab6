#pragma once

#include "Kits.h"
#include "ReferencePitch.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <ostream>
#include <vector>

namespace rq::accuracy
{
struct OneShot
{
    juce::String kit, instrument;
    juce::File file;
    DrumKind kind = DrumKind::kick;
};

struct OneShotResult
{
    OneShot shot;
    Reference reference;
    std::optional<float> today, product; // the first published fundamental
    juce::String error;
};

// How a published fundamental compares with the reference.
enum class Read { within3, within5, upper, sub, other, none };

namespace pitch
{
// Every distinct recording among the kits' kicks, toms and snares.
std::vector<OneShot> oneShots (const std::vector<Kit>& kits);

// Measures the references, runs today's tracker in-process and the product's
// through bronk-render (--set track=on) over each one-shot, normalised to
// -6 dBFS with silence around it.
std::vector<OneShotResult> run (const std::vector<OneShot>& shots, const juce::File& render, int jobs, const juce::File& scratch);

Read classify (std::optional<float> published, double referenceHz) noexcept;

void print (const std::vector<OneShotResult>& results, bool detail, std::ostream& out);

juce::var toJson (const std::vector<OneShotResult>& results);
} // namespace pitch
} // namespace rq::accuracy
