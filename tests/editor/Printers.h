#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// Readable failure messages for the JUCE types the editor tests compare.
namespace juce
{
inline void PrintTo (const String& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "[" << a.joinIntoString (" | ").toStdString() << "]"; }
inline void PrintTo (const File& f, std::ostream* os) { *os << f.getFullPathName().toStdString(); }
} // namespace juce
