#include "shared/NoteLadder.h"

#include <cmath>

namespace rq::tune
{
namespace
{
constexpr std::array<const char*, numNotes> labels {
    "C0", "C#0", "D0", "D#0", "E0", "F0", "F#0", "G0", "G#0", "A0", "A#0", "B0",
    "C1", "C#1", "D1", "D#1", "E1", "F1", "F#1", "G1", "G#1", "A1", "A#1", "B1",
    "C2", "C#2", "D2", "D#2", "E2", "F2", "F#2", "G2", "G#2", "A2", "A#2", "B2",
    "C3", "C#3", "D3", "D#3", "E3", "F3", "F#3", "G3", "G#3", "A3", "A#3", "B3",
    "C4", "C#4", "D4", "D#4", "E4", "F4", "F#4", "G4", "G#4", "A4", "A#4", "B4",
    "C5"
};

char asciiLower (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase (const char* a, const char* b) noexcept
{
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (asciiLower (*a) != asciiLower (*b))
            return false;

    return *a == 0 && *b == 0;
}
} // namespace

const char* labelForIndex (int index) noexcept
{
    return labels[static_cast<size_t> (index)];
}

int indexForLabel (const char* label) noexcept
{
    if (label == nullptr)
        return -1;

    for (int i = 0; i < numNotes; ++i)
        if (equalsIgnoringAsciiCase (label, labels[static_cast<size_t> (i)]))
            return i;

    return -1;
}

double frequencyForIndex (int index, double referenceHz) noexcept
{
    return referenceHz * std::pow (2.0, (index - a4Index) / 12.0);
}
} // namespace rq::tune
