#include "shared/FileSuiteStore.h"
#include "support/SettingsFiles.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <array>
#include <limits>

#include <stdlib.h>

namespace
{
using Entry = rq::SuiteStore::Entry;

class FileSuiteStoreTest : public ::testing::Test
{
protected:
    rq::test::ScratchFolder scratch;
    juce::File file = scratch.get().getChildFile ("suite").getChildFile ("com.kaldoren.suite.settings");
    rq::FileSuiteStore store { file };

    bool readOne (const char* key, int& value)
    {
        std::array<Entry, 1> entries { { { key } } };
        const bool ok = store.readInts (entries);
        value = entries[0].value;
        return ok;
    }
};

TEST_F (FileSuiteStoreTest, WrittenEntriesReadBackInAnyOrder)
{
    constexpr int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
    const std::array<Entry, 3> written { { { "a", 1 }, { "b", least }, { "c", most } } };
    store.writeInts (written);

    std::array<Entry, 3> read { { { "c" }, { "a" }, { "b" } } };
    ASSERT_TRUE (store.readInts (read));
    EXPECT_EQ (read[0].value, most);
    EXPECT_EQ (read[1].value, 1);
    EXPECT_EQ (read[2].value, least);
}

TEST_F (FileSuiteStoreTest, ReadsWhatAnotherWriterLeftSinceTheLastRead)
{
    store.writeInts (std::array<Entry, 1> { { { "a", 1 } } });
    int value = 0;
    ASSERT_TRUE (readOne ("a", value));

    rq::FileSuiteStore other { file };
    other.writeInts (std::array<Entry, 1> { { { "a", 2 } } });
    ASSERT_TRUE (readOne ("a", value));
    EXPECT_EQ (value, 2);

    // A key removed by someone else is gone, not remembered from an earlier read.
    ASSERT_TRUE (rq::test::writeSettingsFile (file, { { "b", "3" } }));
    EXPECT_FALSE (readOne ("a", value));
}

TEST_F (FileSuiteStoreTest, OnlyPlainDecimal32BitIntegersCount)
{
    const std::vector<std::pair<const char*, bool>> cases {
        { "7", true }, { "-12", true }, { "2147483647", true }, { "-2147483648", true },
        { "abc", false }, { "", false }, { "1.5", false }, { " 7", false }, { "7x", false },
        { "+7", false }, { "2147483648", false }, { "-2147483649", false }, { "0x10", false },
    };
    for (const auto& [text, counts] : cases)
    {
        ASSERT_TRUE (rq::test::writeSettingsFile (file, { { "a", text } }));
        int value = 99;
        EXPECT_EQ (readOne ("a", value), counts) << text;
    }
}

TEST_F (FileSuiteStoreTest, AnyMissingEntryFailsTheRead)
{
    ASSERT_TRUE (rq::test::writeSettingsFile (file, { { "a", "1" }, { "c", "3" } }));
    std::array<Entry, 3> read { { { "a" }, { "b" }, { "c" } } };
    EXPECT_FALSE (store.readInts (read));

    file.deleteFile();
    std::array<Entry, 1> one { { { "a" } } };
    EXPECT_FALSE (store.readInts (one));
}

TEST_F (FileSuiteStoreTest, UnparseableFilesFailTheReadAndSurviveAWrite)
{
    // The last two would hang JUCE's reader for ever (a processing instruction followed
    // by text) or make it read past the end of the file (a character cut short).
    for (const std::string content : { "", "<PROPERTIES><VALUE name=\"a\" val=\"1\"", "\x01\x02 garbage", "<OTHER/>",
                                       "<PROPERTIES><?note?>x<VALUE name=\"a\" val=\"1\"/></PROPERTIES>",
                                       "<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>\xef" })
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream (file).write (content.data(), content.size()); // an empty file too
        ASSERT_TRUE (file.existsAsFile());
        int value = 0;
        EXPECT_FALSE (readOne ("a", value)) << content;

        // The next write starts a fresh file and keeps the unreadable one beside it.
        store.writeInts (std::array<Entry, 1> { { { "a", 5 } } });
        ASSERT_TRUE (readOne ("a", value)) << content;
        EXPECT_EQ (value, 5);
        const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
        ASSERT_TRUE (aside.existsAsFile()) << content;
        juce::MemoryBlock kept;
        juce::FileInputStream (aside).readIntoMemoryBlock (kept);
        EXPECT_EQ (kept.toString().toStdString(), content);
    }
}

TEST_F (FileSuiteStoreTest, WritingKeepsOtherEntries)
{
    // Entries are kept as they are: a value that reads as XML is not parsed on the
    // way (this one would hang JUCE's reader).
    const juce::String xmlText ("<a><?p?>x</a>");
    ASSERT_TRUE (rq::test::writeSettingsFile (file, { { "otherPlugin", "keep me" }, { "a", "1" }, { "asXml", xmlText } }));
    EXPECT_TRUE (store.writeInts (std::array<Entry, 2> { { { "a", 2 }, { "b", 3 } } }));

    const auto doc = juce::parseXML (file);
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getChildByAttribute ("name", "asXml")->getStringAttribute ("val"), xmlText);

    juce::PropertiesFile props (file, {});
    EXPECT_EQ (props.getValue ("otherPlugin"), "keep me");
    EXPECT_EQ (props.getValue ("a"), "2");
    EXPECT_EQ (props.getValue ("b"), "3");
}

TEST_F (FileSuiteStoreTest, AWriteThatCannotLandChangesNothing)
{
    // The folder the file should live in is taken by a plain file.
    const auto blocker = scratch.get().getChildFile ("blocked");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    rq::FileSuiteStore blocked { blocker.getChildFile ("com.kaldoren.suite.settings") };

    EXPECT_FALSE (blocked.writeInts (std::array<Entry, 1> { { { "a", 1 } } }));
    std::array<Entry, 1> read { { { "a" } } };
    EXPECT_FALSE (blocked.readInts (read));
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
}

TEST (FileSuiteStore, DefaultFileFollowsTheUsersConfigurationFolder)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    rq::test::ScratchFolder elsewhere;
    const auto suiteFileBelow = [] (const juce::File& folder) {
        return folder.getChildFile ("KALDOREN").getChildFile ("com.kaldoren.suite.settings");
    };

    ::setenv ("XDG_CONFIG_HOME", elsewhere.get().getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (rq::FileSuiteStore::defaultFile(), suiteFileBelow (elsewhere.get()));

    // Unset, empty or relative: the standard folder below home.
    for (const char* value : { "", "relative/config" })
    {
        ::setenv ("XDG_CONFIG_HOME", value, 1);
        EXPECT_EQ (rq::FileSuiteStore::defaultFile(), suiteFileBelow (juce::File ("~/.config"))) << value;
    }
    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (rq::FileSuiteStore::defaultFile(), suiteFileBelow (juce::File ("~/.config")));

    ::setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
}
} // namespace
