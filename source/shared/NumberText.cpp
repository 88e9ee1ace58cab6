#include "shared/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace rq::text
{
namespace
{
bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

bool startsWithWord (const char* p, const char* end, const char* lowerWord) noexcept
{
    for (; *lowerWord != 0; ++p, ++lowerWord)
        if (p == end || (*p | 0x20) != *lowerWord)
            return false;
    return true;
}

// Past the range of a double: whether the number was too large rather than too
// small, from where its first significant digit stands and its exponent.
bool overflows (const char* begin, const char* end) noexcept
{
    long long magnitude = 0; // decimal position of the first significant digit
    bool seenPoint = false, seenSignificant = false;
    const char* p = begin;
    for (; p != end && (isDigit (*p) || (*p == '.' && ! seenPoint)); ++p)
    {
        if (*p == '.')
            seenPoint = true;
        else if (*p != '0' || seenSignificant)
        {
            seenSignificant = true;
            if (! seenPoint)
                ++magnitude;
        }
        else if (seenPoint)
            --magnitude;
    }

    long long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E'))
    {
        ++p;
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+'))
            ++p;
        for (; p != end && isDigit (*p); ++p)
            exponent = std::min (exponent * 10 + (*p - '0'), 1000000000LL); // saturates
        if (negative)
            exponent = -exponent;
    }
    return magnitude + exponent > 0;
}
} // namespace

double leadingNumber (const char* utf8, size_t size) noexcept
{
    const char* p = utf8;
    const char* const end = utf8 + size;
    while (p != end && isBlank (*p))
        ++p;

    bool negative = false;
    if (p != end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';

    const double sign = negative ? -1.0 : 1.0;
    if (startsWithWord (p, end, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (startsWithWord (p, end, "inf"))
        return sign * std::numeric_limits<double>::infinity();

    // Only a plain decimal form from here on; from_chars would also read "inf" and hex.
    if (p == end || ! (isDigit (*p) || (*p == '.' && p + 1 != end && isDigit (p[1]))))
        return 0.0;

    double value = 0.0;
    const auto [stop, error] = std::from_chars (p, end, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range)
        return overflows (p, stop) ? sign * std::numeric_limits<double>::infinity() : sign * 0.0;
    if (error != std::errc() || stop == p)
        return 0.0;
    return sign * value;
}

double leadingNumber (const juce::String& text) noexcept
{
    const auto* utf8 = text.toRawUTF8();
    return leadingNumber (utf8, std::strlen (utf8));
}
} // namespace rq::text
