#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <vector>

namespace rq::accuracy
{
// A plain-text table: the first column left-aligned, the others right-aligned,
// each as wide as its widest cell.
class TextTable
{
public:
    void add (juce::StringArray row) { rows.push_back (std::move (row)); }
    void rule() { rows.push_back ({}); }

    void print (std::ostream& out, const juce::String& indent = "  ") const
    {
        std::vector<int> widths;
        for (const auto& r : rows)
            for (int c = 0; c < r.size(); ++c)
            {
                if (static_cast<size_t> (c) >= widths.size())
                    widths.push_back (0);
                widths[static_cast<size_t> (c)] = std::max (widths[static_cast<size_t> (c)], r[c].length());
            }
        int total = 0;
        for (const int w : widths)
            total += w + 2;
        for (const auto& r : rows)
        {
            juce::String line = indent;
            if (r.isEmpty())
                line += juce::String::repeatedString ("-", std::max (total - 2, 0));
            for (int c = 0; c < r.size(); ++c)
            {
                const int w = widths[static_cast<size_t> (c)];
                line += c == 0 ? r[c].paddedRight (' ', w) : r[c].paddedLeft (' ', w);
                if (c + 1 < r.size())
                    line += "  ";
            }
            out << line.trimEnd() << "\n";
        }
    }

private:
    std::vector<juce::StringArray> rows;
};
} // namespace rq::accuracy
