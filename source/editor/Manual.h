#pragma once

#include <juce_core/juce_core.h>

// The user manual: a PDF carried inside the plug-in, written to the maker's
// documentation folder on first use and opened in the system's viewer.
namespace rq::manual
{
inline constexpr const char* fileName = "BRONK User Manual.pdf";

// Where the manual may live: an installed machine-wide copy wins over the per-user one.
struct Places
{
    juce::File machineWide;
    juce::File perUser;
};

// The documentation folder below JUCE's common and user application data folders.
Places standardPlaces();

// The root address of the maker's web site.
juce::URL makerSite();

// The maker's site, told that the request came from this plug-in.
juce::URL fallbackAddress();

// The system services the manual needs; tests substitute a recorder.
class Launcher
{
public:
    virtual ~Launcher() = default;
    virtual void openDocument (const juce::File& file) = 0;
    virtual void openInBrowser (const juce::URL& address) = 0;
};

// Opens documents with the default application and addresses in the default browser,
// through the desktop's opener: never through a shell, never running the file.
class SystemLauncher final : public Launcher
{
public:
    void openDocument (const juce::File& file) override;
    void openInBrowser (const juce::URL& address) override;
};

// Opens the first copy found; otherwise writes the embedded manual (through a temporary
// file, so a failed write never leaves a partial manual in place) and opens it; when it
// cannot be put in place, opens the maker's site instead.
void openManual (const Places& places, Launcher& launcher, const void* pdfData, size_t pdfSize);
} // namespace rq::manual
