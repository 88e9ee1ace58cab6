#include "HitsCsv.h"

#include "VelocityScale.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace hits
{
namespace
{
void appendFixed (std::string& out, double value, int decimals)
{
    std::array<char, 64> buffer {};
    const auto [end, ec] = std::to_chars (buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    if (ec == std::errc())
        out.append (buffer.data(), end);
}

std::string_view trim (std::string_view s)
{
    while (! s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix (1);
    while (! s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix (1);
    return s;
}

std::vector<std::string_view> split (std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;)
    {
        const auto comma = line.find (',');
        fields.push_back (trim (line.substr (0, comma)));
        if (comma == std::string_view::npos)
            return fields;
        line.remove_prefix (comma + 1);
    }
}

std::optional<double> number (std::string_view text)
{
    double value = 0.0;
    if (! text.empty() && text.front() == '+')
        text.remove_prefix (1);
    const auto [end, ec] = std::from_chars (text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace

std::string toCsv (const std::vector<Hit>& hits)
{
    std::string out (csvHeader);
    out += '\n';
    for (const auto& h : hits)
    {
        const float velocity = std::isfinite (h.velocity) ? h.velocity : 0.0f;
        appendFixed (out, h.seconds, 6);
        out += ',';
        out += std::to_string (h.sample);
        out += ',';
        appendFixed (out, velocity, 6);
        out += ',';
        appendFixed (out, velocityDb (velocity), 2);
        out += ',';
        if (h.fundamental > 0.0f && std::isfinite (h.fundamental))
            appendFixed (out, h.fundamental, 2);
        out += '\n';
    }
    return out;
}

ParsedCsv parseCsv (std::string_view text)
{
    ParsedCsv result;
    const auto fail = [&result] (int line, const std::string& message)
    {
        result.hits.clear();
        result.error = (line > 0 ? "line " + std::to_string (line) + ": " : std::string()) + message;
        return result;
    };

    if (text.substr (0, 3) == "\xEF\xBB\xBF") // a byte-order mark from a spreadsheet
        text.remove_prefix (3);

    int lineNumber = 0;
    int timeColumn = -1, sampleColumn = -1, velocityColumn = -1, fundamentalColumn = -1;
    size_t columns = 0;
    while (! text.empty())
    {
        const auto newline = text.find ('\n');
        const auto line = trim (text.substr (0, newline));
        text.remove_prefix (newline == std::string_view::npos ? text.size() : newline + 1);
        ++lineNumber;
        if (line.empty())
            continue;

        const auto fields = split (line);
        if (columns == 0)
        {
            for (size_t i = 0; i < fields.size(); ++i)
            {
                const int index = static_cast<int> (i);
                if (fields[i] == "time_s") timeColumn = index;
                else if (fields[i] == "sample") sampleColumn = index;
                else if (fields[i] == "velocity") velocityColumn = index;
                else if (fields[i] == "fundamental_hz") fundamentalColumn = index;
            }
            if (timeColumn < 0 || velocityColumn < 0)
                return fail (lineNumber, "expected a header row naming the columns time_s and velocity, as bronk-render --hits-csv writes");
            columns = fields.size();
            continue;
        }

        if (fields.size() != columns)
            return fail (lineNumber, "expected " + std::to_string (columns) + " fields, found " + std::to_string (fields.size()));

        Hit hit;
        const auto time = number (fields[static_cast<size_t> (timeColumn)]);
        if (! time || *time < 0.0)
            return fail (lineNumber, "time_s is not a time in seconds: \"" + std::string (fields[static_cast<size_t> (timeColumn)]) + "\"");
        hit.seconds = *time;

        const auto velocity = number (fields[static_cast<size_t> (velocityColumn)]);
        if (! velocity || *velocity < 0.0)
            return fail (lineNumber, "velocity is not a linear level: \"" + std::string (fields[static_cast<size_t> (velocityColumn)]) + "\"");
        hit.velocity = static_cast<float> (*velocity);

        if (sampleColumn >= 0)
        {
            const auto field = fields[static_cast<size_t> (sampleColumn)];
            std::int64_t sample = 0;
            const auto [end, ec] = std::from_chars (field.data(), field.data() + field.size(), sample);
            if (field.empty() || ec != std::errc() || end != field.data() + field.size() || sample < 0)
                return fail (lineNumber, "sample is not a sample index: \"" + std::string (field) + "\"");
            hit.sample = sample;
        }

        if (fundamentalColumn >= 0)
        {
            const auto field = fields[static_cast<size_t> (fundamentalColumn)];
            if (! field.empty())
            {
                const auto hz = number (field);
                if (! hz || *hz <= 0.0)
                    return fail (lineNumber, "fundamental_hz is neither empty nor a frequency: \"" + std::string (field) + "\"");
                hit.fundamental = static_cast<float> (*hz);
            }
        }
        result.hits.push_back (hit);
    }

    if (columns == 0)
        return fail (0, "no header row: the file is empty");
    return result;
}
} // namespace hits
