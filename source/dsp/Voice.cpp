/*
 * Sets up and releases voices, and sends block rendering through the scalar sine evaluator.
 * start() turns the start record into per-sample multipliers: each layer envelope starts at 1 and
 * falls to 0.01 at its decay time. The tonal and noise ramps climb to 1 over 2 ms and 0.3 ms.
 * cut() leaves the layers alone and starts a fade that reaches idleLevel in 3 ms.
 */
#include "Voice.h"

#include <algorithm>
#include <cmath>

namespace rq::voice
{
double decayFactor (double level, double seconds, double sampleRate) noexcept
{
    // Solves f^N = level for N = seconds * sampleRate samples: 0.01 over 0.1 s at 48000 Hz gives
    // exp(ln 0.01 / 4800) ≈ 0.99904.
    return std::exp (std::log (level) / (seconds * sampleRate));
}

void start (Voice& v, const VoiceStart& s) noexcept
{
    const double fs = s.sampleRate;
    const double drop = std::clamp (s.dropSemitones, 0.0, 24.0);
    // Decay times below 1 ms are raised to 1 ms, so the divisor in decayFactor stays positive.
    const auto layerFactor = [fs] (double decayMs) { return decayFactor (0.01, std::max (decayMs, 1.0) * 0.001, fs); };

    v.active = true;
    v.releasing = false;
    v.timeStep = 1.0 / fs;
    v.phase = 0.0;
    v.baseHz = std::clamp (s.noteHz, minNoteHz, maxNoteHz);
    // An excess of 1 (12 semitones) starts the voice an octave above baseHz, then glides down as
    // dropEnvelope decays with a 40 ms time constant.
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

void renderAdding (Voice& v, const float* thwack, const float* bronkGain, const float* thudGain,
                   const float* thwackGain, const float* velocity, float* out, int n) noexcept
{
    renderAddingWith<ScalarSines> (v, thwack, bronkGain, thudGain, thwackGain, velocity, out, n);
}
} // namespace rq::voice
