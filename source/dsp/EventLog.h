#pragma once

#include <array>
#include <cstdint>

namespace rq
{
// What the engine noticed, for readers on the same thread between blocks (the
// offline renderer, tests): a fixed ring, written without allocating or locking.
struct EngineEvent
{
    enum class Kind : std::uint8_t { hit, fundamental };

    Kind kind = Kind::hit;
    std::int64_t sample = 0; // engine sample count when it happened
    float value = 0.0f;      // a hit's velocity, or the newly published fundamental in Hz
    float measured = 0.0f;   // with a fundamental: what the capture that just ended measured
};

struct EventLog
{
    static constexpr std::size_t capacity = 256;

    std::array<EngineEvent, capacity> ring {};
    std::uint64_t written = 0; // total ever pushed; a reader keeps its own count

    void push (EngineEvent::Kind kind, std::int64_t sample, float value, float measured = 0.0f) noexcept
    {
        ring[written % capacity] = { kind, sample, value, measured };
        ++written;
    }

    // The n-th event ever pushed, valid while written - n <= capacity.
    const EngineEvent& at (std::uint64_t n) const noexcept { return ring[n % capacity]; }
};
} // namespace rq
