#include "BronkEngine.h"
#include "MixLaw.h"

namespace rq::engine
{
void process (BronkEngine& e, const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    // The crossover follows the published fundamental under TRACK; once per block.
    e.controls.crossoverHz.target = e.crossoverTarget();
    e.updateFilters (false, n);

    auto& c = e.controls;
    auto& d = e.detector;

    for (int i = 0; i < n; ++i)
    {
        const float L = inL[i];
        const float R = inR[i];
        const float mono = (L + R) * 0.5f;
        const auto now = e.samplesProcessed;

        if (detector::step (d, mono))
        {
            if (e.tracker.startCapture())
                e.events.push (EngineEvent::Kind::fundamental, now, e.tracker.getPublished());
            startVoice (e);
            e.pendingHitSample = now;
        }

        if (e.tracker.step (mono, d.velocityPeak))
            e.events.push (EngineEvent::Kind::fundamental, now, e.tracker.getPublished());

        if (d.velocityCounter >= 1)
            e.voices[static_cast<size_t> (e.currentVoice)].velocity = d.velocityPeak;
        else if (e.pendingHitSample >= 0)
        {
            e.events.push (EngineEvent::Kind::hit, e.pendingHitSample, d.velocityPeak);
            e.pendingHitSample = -1;
        }

        smoothing::step (c.whiteBlend);
        const float noisy = noise::nextBlended (e.noise, smoothing::value (c.whiteBlend));
        const float thwack = section::processPair (e.thwackHighPass[0], e.thwackHighPass[1], noisy);

        smoothing::step (c.bronkGain);
        smoothing::step (c.thudGain);
        smoothing::step (c.thwackGain);
        const float gB = smoothing::value (c.bronkGain);
        const float gT = smoothing::value (c.thudGain);
        const float gW = smoothing::value (c.thwackGain);

        float generated = 0.0f;
        for (auto& v : e.voices)
            if (v.active)
                generated += voice::render (v, thwack, gB, gT, gW);

        const float lhp = section::processPair (e.crossoverLeft[0], e.crossoverLeft[1], L);
        const float rhp = section::processPair (e.crossoverRight[0], e.crossoverRight[1], R);

        smoothing::step (c.replaceBlend);
        smoothing::step (c.sourceLevel);
        smoothing::step (c.mixLevel);
        smoothing::step (c.outputGain);
        smoothing::step (c.engagedBlend);
        const mix::Levels levels { smoothing::value (c.replaceBlend), smoothing::value (c.sourceLevel),
                                   smoothing::value (c.mixLevel), smoothing::value (c.outputGain),
                                   smoothing::value (c.engagedBlend) };

        outL[i] = mix::apply (L, lhp, generated, levels);
        outR[i] = mix::apply (R, rhp, generated, levels);
        ++e.samplesProcessed;
    }
}
} // namespace rq::engine
