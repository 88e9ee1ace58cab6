#pragma once

#include "dsp/EventLog.h"

#include <algorithm>
#include <cstddef>

// Counts the hits among the entries the engine's log still holds (the log also
// records each published fundamental).
inline std::size_t countHits (const rq::EventLog& log)
{
    std::size_t hits = 0;
    const auto held = std::min<std::uint64_t> (log.written, rq::EventLog::capacity);
    for (auto n = log.written - held; n < log.written; ++n)
        if (log.at (n).kind == rq::EngineEvent::Kind::hit)
            ++hits;
    return hits;
}
