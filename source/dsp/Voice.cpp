#include "Voice.h"

#include <algorithm>
#include <cmath>

namespace rq::voice
{
double decayFactor (double level, double seconds, double sampleRate) noexcept
{
    return std::exp (std::log (level) / (seconds * sampleRate));
}

void start (Voice& v, const VoiceStart& s) noexcept
{
    const double fs = s.sampleRate;
    const double drop = std::clamp (s.dropSemitones, 0.0, 24.0);
    const auto layerFactor = [fs] (double decayMs) { return decayFactor (0.01, std::max (decayMs, 1.0) * 0.001, fs); };

    v.active = true;
    v.releasing = false;
    v.timeStep = 1.0 / fs;
    v.phase = 0.0;
    v.baseHz = std::clamp (s.noteHz, minNoteHz, maxNoteHz);
    v.dropExcess = std::pow (2.0, drop / 12.0) - 1.0;
    v.dropEnvelope = 1.0;
    v.dropFactor = std::exp (-1.0 / (0.04 * fs));
    v.bronkEnvelope = v.thudEnvelope = v.thwackEnvelope = 1.0;
    v.bronkFactor = layerFactor (s.bronkDecayMs);
    v.thudFactor = layerFactor (s.thudDecayMs);
    v.thwackFactor = layerFactor (s.thwackDecayMs);
    v.tonalRamp = 0.0;
    v.noiseRamp = 0.0;
    v.tonalStep = 1.0 / (0.002 * fs);
    v.noiseStep = 1.0 / (0.0003 * fs);
    v.fade = 1.0;
    v.fadeFactor = 1.0;
    v.velocity = s.velocity;
    v.thudRatio = s.thudRatio;
}

void cut (Voice& v, double sampleRate) noexcept
{
    v.releasing = true;
    v.fadeFactor = decayFactor (idleLevel, 0.003, sampleRate);
}

namespace
{
// render() for a voice whose ramps are at 1 and that is not fading out: the terms
// they contribute multiply by exactly 1, so leaving them out changes no bit.
inline float renderSettled (Voice& v, float thwack, float bronkGain, float thudGain, float thwackGain) noexcept
{
    const double fi = v.baseHz * (1.0 + v.dropExcess * v.dropEnvelope);
    v.dropEnvelope *= v.dropFactor;
    v.phase += fi * v.timeStep;
    if (v.phase >= 4.0)
        v.phase -= 4.0;

    const double eB = v.bronkEnvelope, eT = v.thudEnvelope, eW = v.thwackEnvelope;
    v.bronkEnvelope *= v.bronkFactor;
    v.thudEnvelope *= v.thudFactor;
    v.thwackEnvelope *= v.thwackFactor;
    if (v.bronkEnvelope < idleLevel && v.thudEnvelope < idleLevel && v.thwackEnvelope < idleLevel)
        v.active = false;

    const double tonal = eB * sinCycles (v.phase) * static_cast<double> (bronkGain)
                         + eT * sinCycles (v.phase * v.thudRatio) * static_cast<double> (thudGain);
    const double noisy = eW * static_cast<double> (thwack) * static_cast<double> (thwackGain);
    return static_cast<float> (v.velocity * (tonal + noisy));
}

bool isSettled (const Voice& v) noexcept
{
    return v.tonalRamp >= 1.0 && v.noiseRamp >= 1.0 && ! v.releasing && v.fade == 1.0;
}
} // namespace

void renderAdding (Voice& v, const float* thwack, const float* bronkGain, const float* thudGain,
                   const float* thwackGain, const float* velocity, float* out, int n) noexcept
{
    // A local copy lets the compiler keep the whole voice in registers across the span.
    Voice w = v;
    int i = 0;
    for (; i < n && w.active && ! isSettled (w); ++i)
    {
        if (velocity != nullptr && velocity[i] >= 0.0f)
            w.velocity = velocity[i];
        out[i] += render (w, thwack[i], bronkGain[i], thudGain[i], thwackGain[i]);
    }

    // Once settled a voice stays settled until a newer hit cuts it.
    for (; i < n && w.active; ++i)
    {
        if (velocity != nullptr && velocity[i] >= 0.0f)
            w.velocity = velocity[i];
        out[i] += renderSettled (w, thwack[i], bronkGain[i], thudGain[i], thwackGain[i]);
    }

    // Velocity updates still land on a voice that fell idle, as they would sample by sample.
    if (velocity != nullptr)
        for (; i < n; ++i)
            if (velocity[i] >= 0.0f)
                w.velocity = velocity[i];
    v = w;
}
} // namespace rq::voice
