#include "BronkEngine.h"
#include "MixLaw.h"

#include <algorithm>

namespace rq::engine
{
namespace
{
// The block runs in chunks, each stage over the whole chunk before the next, so
// every stage keeps its state in registers. A chunk ends just after a hit, so it
// holds at most one voice start.
constexpr int chunkLength = 128;

bool settled (const SmoothedControl& c) noexcept { return c.current == c.target; }

struct Chunk
{
    float velocity[chunkLength]; // the current voice's velocity per sample, -1 outside the window
    float thwack[chunkLength];
    float bronkGain[chunkLength], thudGain[chunkLength], thwackGain[chunkLength];
    float generated[chunkLength];
    float leftHigh[chunkLength], rightHigh[chunkLength];
    int hitAt = -1;
    VoiceStart start;
};

// Detector and tracker, up to n samples; returns how many it took.
int detect (BronkEngine& e, const float* inL, const float* inR, int n, Chunk& c) noexcept
{
    auto& d = e.detector;
    c.hitAt = -1;
    for (int i = 0; i < n; ++i)
    {
        const float mono = (inL[i] + inR[i]) * 0.5f;
        const auto now = e.samplesProcessed + i;
        const bool hit = detector::step (d, mono);

        if (hit)
        {
            if (e.tracker.startCapture())
                e.events.push (EngineEvent::Kind::fundamental, now, e.tracker.getPublished());
            // The voice reads the fundamental as it stands now, before this sample's tracker step.
            c.start = voiceStartFor (e);
            c.hitAt = i;
            e.pendingHitSample = now;
        }

        if (e.tracker.step (mono, d.velocityPeak))
            e.events.push (EngineEvent::Kind::fundamental, now, e.tracker.getPublished());

        if (d.velocityCounter >= 1)
        {
            c.velocity[i] = d.velocityPeak;
        }
        else
        {
            c.velocity[i] = -1.0f;
            if (e.pendingHitSample >= 0)
            {
                e.events.push (EngineEvent::Kind::hit, e.pendingHitSample, d.velocityPeak);
                e.pendingHitSample = -1;
            }
        }

        if (hit)
            return i + 1;
    }
    return n;
}

// The shared noise, coloured and high-passed.
void makeThwack (BronkEngine& e, float* out, int n) noexcept
{
    auto& blend = e.controls.whiteBlend;
    NoiseSource source = e.noise;
    Section first = e.thwackHighPass[0], second = e.thwackHighPass[1];

    if (settled (blend))
    {
        const float c = smoothing::value (blend);
        for (int i = 0; i < n; ++i)
            out[i] = section::processPair (first, second, noise::nextBlended (source, c));
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            smoothing::step (blend);
            out[i] = section::processPair (first, second, noise::nextBlended (source, smoothing::value (blend)));
        }
    }

    e.noise = source;
    e.thwackHighPass = { first, second };
}

void layerGains (BronkEngine::Controls& c, Chunk& k, int n) noexcept
{
    if (settled (c.bronkGain) && settled (c.thudGain) && settled (c.thwackGain))
    {
        std::fill_n (k.bronkGain, n, smoothing::value (c.bronkGain));
        std::fill_n (k.thudGain, n, smoothing::value (c.thudGain));
        std::fill_n (k.thwackGain, n, smoothing::value (c.thwackGain));
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        smoothing::step (c.bronkGain);
        smoothing::step (c.thudGain);
        smoothing::step (c.thwackGain);
        k.bronkGain[i] = smoothing::value (c.bronkGain);
        k.thudGain[i] = smoothing::value (c.thudGain);
        k.thwackGain[i] = smoothing::value (c.thwackGain);
    }
}

void renderVoices (BronkEngine& e, Chunk& k, int n) noexcept
{
    std::fill_n (k.generated, n, 0.0f);

    // Voice 0 then voice 1 per sample, as the sum's rounding order requires; the
    // velocity window feeds whichever voice is current.
    const auto span = [&e, &k] (int from, int to)
    {
        for (int v = 0; v < 2; ++v)
        {
            auto& voice = e.voices[static_cast<size_t> (v)];
            const float* velocity = v == e.currentVoice ? k.velocity + from : nullptr;
            if (voice.active || velocity != nullptr)
                voice::renderAdding (voice, k.thwack + from, k.bronkGain + from, k.thudGain + from,
                                     k.thwackGain + from, velocity, k.generated + from, to - from);
        }
    };

    if (k.hitAt < 0)
    {
        span (0, n);
        return;
    }
    span (0, k.hitAt);
    startVoice (e, k.start); // sounds from its own sample
    span (k.hitAt, n);
}

void mixOut (BronkEngine::Controls& c, const float* inL, const float* inR, const Chunk& k,
             float* outL, float* outR, int n) noexcept
{
    const auto levels = [&c]
    {
        return mix::Levels { smoothing::value (c.replaceBlend), smoothing::value (c.sourceLevel),
                             smoothing::value (c.mixLevel), smoothing::value (c.outputGain),
                             smoothing::value (c.engagedBlend) };
    };

    if (settled (c.replaceBlend) && settled (c.sourceLevel) && settled (c.mixLevel) && settled (c.outputGain)
        && settled (c.engagedBlend))
    {
        const auto l = levels();
        for (int i = 0; i < n; ++i)
        {
            outL[i] = mix::apply (inL[i], k.leftHigh[i], k.generated[i], l);
            outR[i] = mix::apply (inR[i], k.rightHigh[i], k.generated[i], l);
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        smoothing::step (c.replaceBlend);
        smoothing::step (c.sourceLevel);
        smoothing::step (c.mixLevel);
        smoothing::step (c.outputGain);
        smoothing::step (c.engagedBlend);
        const auto l = levels();
        outL[i] = mix::apply (inL[i], k.leftHigh[i], k.generated[i], l);
        outR[i] = mix::apply (inR[i], k.rightHigh[i], k.generated[i], l);
    }
}
} // namespace

void process (BronkEngine& e, const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    // The crossover follows the published fundamental under TRACK; once per block.
    e.controls.crossoverHz.target = e.crossoverTarget();
    e.updateFilters (false, n);

    Chunk k;
    for (int done = 0; done < n;)
    {
        const int len = detect (e, inL + done, inR + done, std::min (chunkLength, n - done), k);
        makeThwack (e, k.thwack, len);
        layerGains (e.controls, k, len);
        renderVoices (e, k, len);
        section::processPairStereo (e.crossoverLeft[0], e.crossoverLeft[1], e.crossoverRight[0], e.crossoverRight[1],
                                    inL + done, inR + done, k.leftHigh, k.rightHigh, len);
        mixOut (e.controls, inL + done, inR + done, k, outL + done, outR + done, len);
        e.samplesProcessed += len;
        done += len;
    }
}
} // namespace rq::engine
