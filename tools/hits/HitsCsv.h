#pragma once

#include "Hit.h"

#include <string>
#include <string_view>
#include <vector>

namespace hits
{
// The header row: time in seconds, sample index, linear velocity, velocity in dBFS,
// and the fundamental the hit's own capture measured (empty when none).
inline constexpr std::string_view csvHeader = "time_s,sample,velocity,velocity_dbfs,fundamental_hz";

// Numbers are written with a decimal point whatever the locale.
std::string toCsv (const std::vector<Hit>& hits);

struct ParsedCsv
{
    std::vector<Hit> hits;
    std::string error; // empty when the text was read
};

// Reads what toCsv writes. Columns are found by their header names; time_s and
// velocity are required, the others may be missing. Any malformed row is an error
// naming its line.
ParsedCsv parseCsv (std::string_view text);
} // namespace hits
