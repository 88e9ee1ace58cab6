#pragma once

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
float render (Voice& v, float thwack, float bronkGain, float thudGain, float thwackGain) noexcept;

// Per-sample factor that takes a level from 1 down to `level` in `seconds`.
double decayFactor (double level, double seconds, double sampleRate) noexcept;
} // namespace voice
} // namespace rq
