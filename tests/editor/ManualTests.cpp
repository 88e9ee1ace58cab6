#include "editor/Manual.h"

#include <BinaryData.h>
#include "editor/Printers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace
{
// Records what would have been opened; never starts a viewer or a browser.
struct RecordingLauncher final : rq::manual::Launcher
{
    std::vector<juce::File> documents;
    std::vector<juce::URL> addresses;

    void openDocument (const juce::File& file) override { documents.push_back (file); }
    void openInBrowser (const juce::URL& address) override { addresses.push_back (address); }
};

class ManualTest : public ::testing::Test
{
protected:
    ManualTest()
    {
        root.createDirectory();
        places = { root.getChildFile ("machine/Application Support/KALDOREN/Documentation").getChildFile (rq::manual::fileName),
                   root.getChildFile ("user/Application Support/KALDOREN/Documentation").getChildFile (rq::manual::fileName) };
    }

    ~ManualTest() override
    {
        root.setReadOnly (false, true);
        root.deleteRecursively();
    }

    void open() { rq::manual::openManual (places, launcher, BinaryData::BRONK_User_Manual_pdf, static_cast<size_t> (BinaryData::BRONK_User_Manual_pdfSize)); }

    static juce::MemoryBlock embedded() { return { BinaryData::BRONK_User_Manual_pdf, static_cast<size_t> (BinaryData::BRONK_User_Manual_pdfSize) }; }

    static juce::MemoryBlock contentsOf (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block;
    }

    juce::File root = juce::File::createTempFile ("manual-test");
    rq::manual::Places places;
    RecordingLauncher launcher;
};
} // namespace

TEST_F (ManualTest, FirstClickWritesTheEmbeddedManualAndOpensIt)
{
    open();

    ASSERT_TRUE (places.perUser.existsAsFile());
    EXPECT_EQ (contentsOf (places.perUser), embedded());
    EXPECT_EQ (places.perUser.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1)
        << "no temporary file left beside it";
    ASSERT_EQ (launcher.documents.size(), 1u);
    EXPECT_EQ (launcher.documents[0], places.perUser);
    EXPECT_TRUE (launcher.addresses.empty());
}

TEST_F (ManualTest, SecondClickOpensTheExistingCopyWithoutRewritingIt)
{
    places.perUser.create();
    places.perUser.replaceWithText ("an older manual");

    open();

    EXPECT_EQ (places.perUser.loadFileAsString(), "an older manual");
    EXPECT_EQ (launcher.documents, std::vector<juce::File> { places.perUser });
}

TEST_F (ManualTest, AnInstalledMachineWideCopyWins)
{
    places.machineWide.create();
    open();

    EXPECT_EQ (launcher.documents, std::vector<juce::File> { places.machineWide });
    EXPECT_FALSE (places.perUser.exists());
}

TEST_F (ManualTest, DirectoriesInPlaceOfTheFileCountAsAbsent)
{
    places.machineWide.createDirectory();
    open();
    EXPECT_EQ (launcher.documents, std::vector<juce::File> { places.perUser });
    EXPECT_TRUE (places.perUser.existsAsFile());
}

TEST_F (ManualTest, FallsBackToTheMakersSiteWhenTheManualCannotBePutInPlace)
{
    // A file where a folder should be: the documentation folder cannot be created.
    root.getChildFile ("user").replaceWithText ("in the way");
    open();

    EXPECT_TRUE (launcher.documents.empty());
    ASSERT_EQ (launcher.addresses.size(), 1u);
    EXPECT_TRUE (launcher.addresses[0].toString (true).endsWith ("/?from=bronk"));
    EXPECT_TRUE (launcher.addresses[0].toString (true).startsWith ("https://"));
}

TEST_F (ManualTest, FallsBackWhenTheFolderCannotBeCreated)
{
    // A plain file where the folder belongs blocks it for every user, root included.
    places.perUser.getParentDirectory().getParentDirectory().createDirectory();
    ASSERT_TRUE (places.perUser.getParentDirectory().replaceWithText ("in the way"));
    open();

    EXPECT_FALSE (places.perUser.exists());
    EXPECT_EQ (launcher.addresses.size(), 1u);
}

TEST (ManualPlaces, LieBelowTheUserAndMachineApplicationDataFolders)
{
    const auto home = juce::File::createTempFile ("manual-home");
    const char* oldHome = std::getenv ("HOME");
    const std::string saved = oldHome != nullptr ? oldHome : "";
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const auto places = rq::manual::standardPlaces();

    if (oldHome != nullptr)
        setenv ("HOME", saved.c_str(), 1);
    else
        unsetenv ("HOME");

    EXPECT_EQ (places.perUser, home.getChildFile (".config/Application Support/KALDOREN/Documentation/BRONK User Manual.pdf"));
    EXPECT_EQ (places.machineWide, juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                                       .getChildFile ("Application Support/KALDOREN/Documentation/BRONK User Manual.pdf"));
}

TEST (EmbeddedManual, IsAPrintedPdfSetInThePanelsTypeface)
{
    const juce::String head (BinaryData::BRONK_User_Manual_pdf, 5);
    EXPECT_EQ (head, "%PDF-");

    const std::string_view pdf (BinaryData::BRONK_User_Manual_pdf, static_cast<size_t> (BinaryData::BRONK_User_Manual_pdfSize));
    EXPECT_NE (pdf.find ("HankenGrotesk"), std::string_view::npos);
    EXPECT_NE (pdf.find ("/Title (BRONK User Manual)"), std::string_view::npos);
}
