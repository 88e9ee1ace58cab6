#pragma once

#include "FastSine.h"

#include <algorithm>

namespace rq
{
// One generated hit: BRONK (sine with a pitch drop), THUD (a sine at a fixed
// ratio, same phase) and THWACK (the shared noise), each with its own decay.
struct Voice
{
    bool active = false;
    bool releasing = false;
    double timeStep = 1.0 / 48000.0;
    double phase = 0.0; // cycles, in [0, 4)
    double baseHz = 0.0;
    double dropExcess = 0.0;
    double dropEnvelope = 1.0;
    double dropFactor = 1.0;
    double bronkEnvelope = 1.0, thudEnvelope = 1.0, thwackEnvelope = 1.0;
    double bronkFactor = 1.0, thudFactor = 1.0, thwackFactor = 1.0;
    double tonalRamp = 0.0, noiseRamp = 0.0;
    double tonalStep = 0.0, noiseStep = 0.0;
    double fade = 1.0;
    double fadeFactor = 1.0;
    double velocity = 0.0;
    double thudRatio = 1.5;
};

// What a voice needs to know when it starts; read from the engine's record.
struct VoiceStart
{
    double sampleRate = 48000.0;
    double noteHz = 0.0;
    double dropSemitones = 0.0;
    double bronkDecayMs = 0.0, thudDecayMs = 0.0, thwackDecayMs = 0.0;
    double thudRatio = 1.5;
    float velocity = 0.0f;
};

namespace voice
{
inline constexpr double minNoteHz = 16.0;
inline constexpr double maxNoteHz = 600.0;
inline constexpr double idleLevel = 0.0001; // 80 dB down

void start (Voice& v, const VoiceStart& s) noexcept;

// Begins the 3 ms fade-out of a voice that a newer hit replaces.
void cut (Voice& v, double sampleRate) noexcept;

// One output sample; thwack is this sample's high-passed noise and the gains are
// the layer gains after this sample's smoothing step.
inline float render (Voice& v, float thwack, float bronkGain, float thudGain, float thwackGain) noexcept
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

// Renders an active voice over n samples, adding its output to out[] and stopping
// early once it falls idle. A non-null velocity[] holds, per sample, a velocity
// that replaces the voice's own before that sample (negative: none).
void renderAdding (Voice& v, const float* thwack, const float* bronkGain, const float* thudGain,
                   const float* thwackGain, const float* velocity, float* out, int n) noexcept;

// Per-sample factor that takes a level from 1 down to `level` in `seconds`.
double decayFactor (double level, double seconds, double sampleRate) noexcept;
} // namespace voice
} // namespace rq
