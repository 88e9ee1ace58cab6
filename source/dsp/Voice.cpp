#include "Voice.h"

#include "FastSine.h"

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

float render (Voice& v, float thwack, float bronkGain, float thudGain, float thwackGain) noexcept
{
    const double fi = v.baseHz * (1.0 + v.dropExcess * v.dropEnvelope);
    v.dropEnvelope *= v.dropFactor;

    // Four cycles is whole for both THUD ratios (6 and 3 cycles), so the wrap is seamless.
    v.phase += fi * v.timeStep;
    if (v.phase >= 4.0)
        v.phase -= 4.0;

    if (v.tonalRamp < 1.0)
        v.tonalRamp = std::min (v.tonalRamp + v.tonalStep, 1.0);
    if (v.noiseRamp < 1.0)
        v.noiseRamp = std::min (v.noiseRamp + v.noiseStep, 1.0);

    const double eB = v.bronkEnvelope, eT = v.thudEnvelope, eW = v.thwackEnvelope;
    v.bronkEnvelope *= v.bronkFactor;
    v.thudEnvelope *= v.thudFactor;
    v.thwackEnvelope *= v.thwackFactor;

    if (v.releasing)
        v.fade *= v.fadeFactor;

    if ((v.bronkEnvelope < idleLevel && v.thudEnvelope < idleLevel && v.thwackEnvelope < idleLevel)
        || v.fade < idleLevel)
        v.active = false; // this sample still sounds

    const double tonal = v.tonalRamp * (eB * sinCycles (v.phase) * static_cast<double> (bronkGain)
                                        + eT * sinCycles (v.phase * v.thudRatio) * static_cast<double> (thudGain));
    const double noisy = v.noiseRamp * eW * static_cast<double> (thwack) * static_cast<double> (thwackGain);
    return static_cast<float> (v.velocity * v.fade * (tonal + noisy));
}
} // namespace rq::voice
