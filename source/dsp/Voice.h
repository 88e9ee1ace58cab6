#pragma once

#include "FastSine.h"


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

// The two oscillators' sines, sin(2 pi a) and sin(2 pi b), one call per sample.
// Another evaluator may compute them together as long as every bit agrees.
struct ScalarSines
{
    static void pair (double a, double b, double& sinA, double& sinB) noexcept
    {
        sinA = sinCycles (a);
        sinB = sinCycles (b);
    }

    // sinA[k] = sin(2 pi phase[k]) and sinB[k] = sin(2 pi phase[k] ratio) for k < n;
    // phase[] and the outputs have room for three more, which may be written.
    static void span (const double* phase, double ratio, double* sinA, double* sinB, int n) noexcept
    {
        for (int k = 0; k < n; ++k)
        {
            sinA[k] = sinCycles (phase[k]);
            sinB[k] = sinCycles (phase[k] * ratio);
        }
    }
};

// The voice's per-sample code, shared by every instruction-set path. It calls no
// other inline function, so a path compiled for wider registers can instantiate it
// with its own Sines (internal to that path) and nothing of it leaks to the others.
template <typename Sines>
inline float renderWith (Voice& v, float thwack, float bronkGain, float thudGain, float thwackGain) noexcept
{
    const double fi = v.baseHz * (1.0 + v.dropExcess * v.dropEnvelope);
    v.dropEnvelope *= v.dropFactor;

    // Four cycles is whole for both THUD ratios (6 and 3 cycles), so the wrap is seamless.
    v.phase += fi * v.timeStep;
    if (v.phase >= 4.0)
        v.phase -= 4.0;

    if (v.tonalRamp < 1.0)
    {
        const double r = v.tonalRamp + v.tonalStep;
        v.tonalRamp = 1.0 < r ? 1.0 : r;
    }
    if (v.noiseRamp < 1.0)
    {
        const double r = v.noiseRamp + v.noiseStep;
        v.noiseRamp = 1.0 < r ? 1.0 : r;
    }

    const double eB = v.bronkEnvelope, eT = v.thudEnvelope, eW = v.thwackEnvelope;
    v.bronkEnvelope *= v.bronkFactor;
    v.thudEnvelope *= v.thudFactor;
    v.thwackEnvelope *= v.thwackFactor;

    if (v.releasing)
        v.fade *= v.fadeFactor;

    if ((v.bronkEnvelope < idleLevel && v.thudEnvelope < idleLevel && v.thwackEnvelope < idleLevel)
        || v.fade < idleLevel)
        v.active = false; // this sample still sounds

    double sB, sT;
    Sines::pair (v.phase, v.phase * v.thudRatio, sB, sT);
    // Each term carries its own ramp, in this order, so the fade-in rounds as the
    // settled run in renderAddingWith() does once the ramps reach 1.
    const double bronk = v.tonalRamp * eB * sB * static_cast<double> (bronkGain);
    const double thud = v.tonalRamp * eT * sT * static_cast<double> (thudGain);
    const double noisy = v.noiseRamp * eW * static_cast<double> (thwack) * static_cast<double> (thwackGain);
    return static_cast<float> (v.velocity * v.fade * (bronk + thud + noisy));
}

// One output sample; thwack is this sample's high-passed noise and the gains are
// the layer gains after this sample's smoothing step.
inline float render (Voice& v, float thwack, float bronkGain, float thudGain, float thwackGain) noexcept
{
    return renderWith<ScalarSines> (v, thwack, bronkGain, thudGain, thwackGain);
}

// renderAdding()'s body, for any Sines.
template <typename Sines>
inline void renderAddingWith (Voice& v, const float* thwack, const float* bronkGain, const float* thudGain,
                              const float* thwackGain, const float* velocity, float* out, int n) noexcept
{
    // A local copy lets the compiler keep the whole voice in registers across the span.
    Voice w = v;
    int i = 0;
    for (; i < n && w.active && ! (w.tonalRamp >= 1.0 && w.noiseRamp >= 1.0 && ! w.releasing && w.fade == 1.0); ++i)
    {
        if (velocity != nullptr && velocity[i] >= 0.0f)
            w.velocity = velocity[i];
        out[i] += renderWith<Sines> (w, thwack[i], bronkGain[i], thudGain[i], thwackGain[i]);
    }

    // Once settled a voice stays settled until a newer hit cuts it. The serial part
    // (phase, envelopes) runs ahead over a short run, so the sines, which depend on
    // nothing but their phase, overlap instead of waiting on one another.
    while (i < n && w.active)
    {
        constexpr int run = 32;
        double phase[run + 3], eB[run], eT[run], eW[run], level[run], sB[run + 3], sT[run + 3];
        const int end = n - i < run ? n : i + run;
        int m = 0;
        for (; i < end && w.active; ++i, ++m)
        {
            if (velocity != nullptr && velocity[i] >= 0.0f)
                w.velocity = velocity[i];
            const double fi = w.baseHz * (1.0 + w.dropExcess * w.dropEnvelope);
            w.dropEnvelope *= w.dropFactor;
            w.phase += fi * w.timeStep;
            if (w.phase >= 4.0)
                w.phase -= 4.0;
            phase[m] = w.phase;
            eB[m] = w.bronkEnvelope;
            eT[m] = w.thudEnvelope;
            eW[m] = w.thwackEnvelope;
            level[m] = w.velocity;
            w.bronkEnvelope *= w.bronkFactor;
            w.thudEnvelope *= w.thudFactor;
            w.thwackEnvelope *= w.thwackFactor;
            if (w.bronkEnvelope < idleLevel && w.thudEnvelope < idleLevel && w.thwackEnvelope < idleLevel)
                w.active = false; // this sample still sounds
        }
        for (int k = m; k < m + 3; ++k)
            phase[k] = 0.0; // whole groups of four for an evaluator that takes them so

        Sines::span (phase, w.thudRatio, sB, sT, m);

        const int from = i - m;
        for (int k = 0; k < m; ++k)
        {
            const int j = from + k;
            const double tonal = eB[k] * sB[k] * static_cast<double> (bronkGain[j])
                               + eT[k] * sT[k] * static_cast<double> (thudGain[j]);
            const double noisy = eW[k] * static_cast<double> (thwack[j]) * static_cast<double> (thwackGain[j]);
            out[j] += static_cast<float> (level[k] * (tonal + noisy));
        }
    }

    // Velocity updates still land on a voice that fell idle, as they would sample by sample.
    if (velocity != nullptr)
        for (; i < n; ++i)
            if (velocity[i] >= 0.0f)
                w.velocity = velocity[i];
    v = w;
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
