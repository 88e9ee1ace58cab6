#pragma once

#include <cstdint>

namespace hits
{
// One detected hit as the renderer reports it.
struct Hit
{
    std::int64_t sample = 0; // where the detector fired, in input samples
    double seconds = 0.0;
    float velocity = 0.0f;    // linear: the input's envelope, about 1 for a full-scale hit
    float fundamental = 0.0f; // what this hit's own capture measured in Hz; 0 when it measured nothing
};
} // namespace hits
