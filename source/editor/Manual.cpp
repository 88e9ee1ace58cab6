#include "editor/Manual.h"

#include "editor/DesktopOpener.h"

#ifndef BRONK_MAKER_SITE
 #define BRONK_MAKER_SITE "https://kaldoren.example/"
#endif

namespace rq::manual
{
namespace
{
juce::File documentationFile (juce::File::SpecialLocationType location)
{
    return juce::File::getSpecialLocation (location)
        .getChildFile ("Application Support")
        .getChildFile ("KALDOREN")
        .getChildFile ("Documentation")
        .getChildFile (fileName);
}

bool isPresent (const juce::File& file)
{
    return file != juce::File() && file.existsAsFile();
}

// True only when every byte reached the temporary file and it replaced the target.
bool writeInPlace (const juce::File& target, const void* data, size_t size)
{
    const juce::TemporaryFile temp (target);

    {
        juce::FileOutputStream out (temp.getFile(), 8192);
        if (! out.openedOk())
            return false;

        const bool written = out.write (data, size);
        out.flush();
        if (! written || out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}
} // namespace

Places standardPlaces()
{
    return { documentationFile (juce::File::commonApplicationDataDirectory),
             documentationFile (juce::File::userApplicationDataDirectory) };
}

juce::URL makerSite()
{
    return juce::URL (BRONK_MAKER_SITE);
}

juce::URL fallbackAddress()
{
    return makerSite().withParameter ("from", "bronk");
}

void SystemLauncher::openDocument (const juce::File& file)
{
    rq::desktop::open (file.getFullPathName());
}

void SystemLauncher::openInBrowser (const juce::URL& address)
{
    rq::desktop::open (address.toString (true));
}

void openManual (const Places& places, Launcher& launcher, const void* pdfData, size_t pdfSize)
{
    for (const auto& candidate : { places.machineWide, places.perUser })
    {
        if (isPresent (candidate))
        {
            launcher.openDocument (candidate);
            return;
        }
    }

    const auto& target = places.perUser;

    if (target == juce::File() || ! target.getParentDirectory().createDirectory().wasOk()
        || ! writeInPlace (target, pdfData, pdfSize))
    {
        launcher.openInBrowser (fallbackAddress());
        return;
    }

    if (target.existsAsFile())
        launcher.openDocument (target);
}
} // namespace rq::manual
