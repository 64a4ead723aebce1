#include "settings/Settings.h"
#include "settings/PerUserStore.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>

using namespace kelvo;
using kelvo::test::TScopedUserFolders;
using kelvo::test::TTempFolder;

namespace {

// FFolders is declared before Settings and so outlives it, which means a save made while the
// fixture is torn down still finds its folder.
class SettingsStore : public testing::Test {
protected:
    void WriteIni(const std::string& text) { TTempFolder::WriteBytes(FFolders.IniPath(), text); }

    // The stored values as the INI file holds them after the settings object is freed.
    QString Stored(const char* name)
    {
        // A key that is absent comes back as an empty string, so an expected "" also stands for
        // "not written".
        QSettings ini(FFolders.IniPath(), QSettings::IniFormat);
        return ini.value(QStringLiteral("Settings/") + QLatin1String(name)).toString();
    }

    // The new object is built before the assignment frees an old one. Call Exit before a second
    // Start, or the new object reads the store before the old one has saved.
    void Start() { Settings = std::make_unique<TSettings>(); }
    void Exit() { Settings.reset(); }
    // Frees the object when a failed ASSERT has left the test before its Exit.
    void TearDown() override { Settings.reset(); }

    TScopedUserFolders FFolders;
    std::unique_ptr<TSettings> Settings; // made by Start, freed (and saved) by Exit
};

} // namespace

TEST_F(SettingsStore, FirstStartHasTheDefaultsAndExitStoresThem)
{
    Start();
    EXPECT_TRUE(Settings->Pictures.Empty());
    EXPECT_EQ(Settings->BufferSize, 1024);
    // 67 is 64 + 2 + 1, so sections 0, 1 and 6 are set.
    EXPECT_EQ(SectionsToInteger(Settings->Sections), 67);

    int section = -1;
    ASSERT_TRUE(FirstSection(Settings->Sections, section));
    EXPECT_EQ(section, 0);
    // The search begins after the given section: from 1 it passes over 2 to 5 and finds 6. With
    // nothing after 6 it returns false and leaves the variable alone.
    section = 1;
    ASSERT_TRUE(NextSection(Settings->Sections, section));
    EXPECT_EQ(section, 6);
    EXPECT_FALSE(NextSection(Settings->Sections, section));
    EXPECT_EQ(section, 6);

    Exit();
    EXPECT_EQ(Stored("DownloadPictures"), "0");
    EXPECT_EQ(Stored("DownloadBufferSize"), "1024");
    EXPECT_EQ(Stored("DownloadPaths"), "67");
}

TEST_F(SettingsStore, AFreshObjectHoldsTheDeclaredDefaultsUnderTheDeclaredNames)
{
    Start();
    EXPECT_EQ(PicturesToInteger(Settings->Pictures), PicturesSetting.Default);
    EXPECT_EQ(Settings->BufferSize, BufferSizeSetting.Default);
    EXPECT_EQ(SectionsToInteger(Settings->Sections), SectionsSetting.Default);
    EXPECT_FALSE(Settings->SiteUrl);
    EXPECT_EQ(Settings->OfflineLibrary, OfflineLibrarySetting.Default != 0);
    EXPECT_EQ(Settings->ContinueCopy, ContinueCopySetting.Default != 0);
    Exit();
    for (const TSettingDeclaration& setting :
         {PicturesSetting, BufferSizeSetting, SectionsSetting, ContinueCopySetting})
        EXPECT_EQ(Stored(std::string(setting.Name).c_str()), QString::number(setting.Default)) << setting.Name;
}

TEST_F(SettingsStore, StoredValuesAreReadAndWrittenBackWithoutExtraBits)
{
    // Each number has more bits than its set has members. -1 has all bits set and comes back as 7
    // (three pictures); 2047 has bits 0 to 10 and loses bit 10, giving 1023.
    WriteIni("[Settings]\nDownloadPictures=-1\nDownloadBufferSize=32768\nDownloadPaths=2047\n");
    Start();
    EXPECT_TRUE(Settings->Pictures.Contains(0) && Settings->Pictures.Contains(1) && Settings->Pictures.Contains(2));
    EXPECT_EQ(Settings->BufferSize, 32768);
    EXPECT_EQ(SectionsToInteger(Settings->Sections), 1023);
    Exit();
    EXPECT_EQ(Stored("DownloadPictures"), "7");
    EXPECT_EQ(Stored("DownloadBufferSize"), "32768");
    EXPECT_EQ(Stored("DownloadPaths"), "1023");
}

TEST_F(SettingsStore, AMissingValueKeepsItsDefaultAndIsWrittenAtExit)
{
    // Only one of the three values is stored, so the save has to add the other two.
    WriteIni("[Settings]\nDownloadBufferSize=4096\n");
    Start();
    EXPECT_EQ(Settings->BufferSize, 4096);
    EXPECT_TRUE(Settings->Pictures.Empty());
    EXPECT_EQ(SectionsToInteger(Settings->Sections), 67);
    Exit();
    EXPECT_EQ(Stored("DownloadPictures"), "0");
    EXPECT_EQ(Stored("DownloadPaths"), "67");
}

TEST_F(SettingsStore, ValuesThatAreNotIntegersKeepTheirDefaults)
{
    // 99999999999 does not fit in 32 bits and counts as no integer, just like the word.
    WriteIni("[Settings]\nDownloadPictures=lots\nDownloadBufferSize=99999999999\nDownloadPaths=4294967295\n");
    Start();
    EXPECT_TRUE(Settings->Pictures.Empty());
    EXPECT_EQ(Settings->BufferSize, 1024);
    // A DWORD above 2^31 - 1 is still a 32-bit value: all bits set.
    EXPECT_EQ(SectionsToInteger(Settings->Sections), 1023);
}

TEST_F(SettingsStore, ABufferSizeOutsideTheOfferedSizesIsKeptAsStored)
{
    // Twice the 32768 used above; the value is neither clamped nor rounded on the way in or out.
    WriteIni("[Settings]\nDownloadBufferSize=65536\n");
    Start();
    EXPECT_EQ(Settings->BufferSize, 65536);
    Exit();
    EXPECT_EQ(Stored("DownloadBufferSize"), "65536");
}

TEST_F(SettingsStore, TheSiteAddressIsWrittenOnlyWhenTheDialogChangedIt)
{
    struct TCase {
        const char* Name;
        std::string Ini;
        std::function<void()> Change; // what the settings dialog does, if anything
        const char* Stored;           // after exit; nullptr: no value at all
    };
    const TCase cases[] = {
        {"an unchanged address stays as it was found, odd spacing and all",
         "[Settings]\nSiteUrl=  http://mirror.example/x/  \n", nullptr, "http://mirror.example/x/"},
        {"a new address is written", "", [this] { Settings->SiteUrl = QStringLiteral("http://127.0.0.1:8080"); },
         "http://127.0.0.1:8080"},
        {"a changed one replaces the old", "[Settings]\nSiteUrl=http://old.example\n",
         [this] { Settings->SiteUrl = QStringLiteral("https://new.example"); }, "https://new.example"},
        {"an emptied one is removed", "[Settings]\nSiteUrl=http://old.example\n", [this] { Settings->SiteUrl.reset(); },
         nullptr},
        {"one written into the store meanwhile stays", "",
         [this] { WriteIni("[Settings]\nSiteUrl=http://by.hand.example\n"); }, "http://by.hand.example"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(FFolders.IniPath());
        if (!c.Ini.empty())
            WriteIni(c.Ini);
        Start();
        if (c.Change)
            c.Change();
        Exit();
        QSettings ini(FFolders.IniPath(), QSettings::IniFormat);
        EXPECT_EQ(ini.contains(QStringLiteral("Settings/SiteUrl")), c.Stored != nullptr);
        if (c.Stored) {
            EXPECT_EQ(Stored("SiteUrl"), QString::fromUtf8(c.Stored));
        }
        EXPECT_EQ(Stored("DownloadPaths"), "67");
    }

    WriteIni("[Settings]\nSiteUrl=\n");
    Start();
    EXPECT_FALSE(Settings->SiteUrl.has_value()) << "an empty address is no address";
}

TEST_F(SettingsStore, CarryingOnIsOffUntilStoredOnAndIsWrittenAtExit)
{
    Start();
    EXPECT_FALSE(Settings->ContinueCopy);
    Settings->ContinueCopy = true;
    Exit();
    EXPECT_EQ(Stored("ContinueCopy"), "1");
    Start();
    EXPECT_TRUE(Settings->ContinueCopy);
    Settings->ContinueCopy = false;
    Exit();
    EXPECT_EQ(Stored("ContinueCopy"), "0");
    WriteIni("[Settings]\nContinueCopy=7\n");
    Start();
    EXPECT_TRUE(Settings->ContinueCopy) << "any number but 0 is on";
}

TEST_F(SettingsStore, TheOfflineLibraryIsOnUnlessTheStoreSaysOffAndTheWindowsSaveKeepsThat)
{
    Start();
    EXPECT_TRUE(Settings->OfflineLibrary);
    Exit();
    EXPECT_EQ(Stored("OfflineLibrary"), "") << "not written when it was not stored";

    WriteIni("[Settings]\nOfflineLibrary=0\n");
    Start();
    EXPECT_FALSE(Settings->OfflineLibrary);
    // Gives the save a real change to write, so the check below shows that the flag's 0 survives
    // it.
    Settings->BufferSize = 4096; // the settings dialog changes something; the window saves on exit
    Exit();
    EXPECT_EQ(Stored("OfflineLibrary"), "0");
    EXPECT_EQ(Stored("DownloadBufferSize"), "4096");

    WriteIni("[Settings]\nOfflineLibrary=1\n");
    Start();
    EXPECT_TRUE(Settings->OfflineLibrary);
}

// The first half starts without a file and shows that even a changed member creates none. The
// second stores 255, which a normal save would turn into 7, so equal bytes prove that nothing was
// written.
TEST_F(SettingsStore, AReadOnlySettingsObjectNeverWritesTheStore)
{
    Settings = std::make_unique<TSettings>(TStoreAccess::ReadOnly);
    Settings->BufferSize = 4096;
    Exit();
    EXPECT_FALSE(QFile::exists(FFolders.IniPath()));

    const std::string ini = "[Settings]\nDownloadPictures=255\n";
    WriteIni(ini);
    Settings = std::make_unique<TSettings>(TStoreAccess::ReadOnly);
    EXPECT_EQ(PicturesToInteger(Settings->Pictures), 7);
    Exit();
    EXPECT_EQ(TTempFolder::ReadBytes(FFolders.IniPath()), ini);
}

TEST_F(SettingsStore, SectionWalk)
{
    // 0 has no member, so the start value -1 must stay. 512 is bit 9, the last section, and 64 is
    // bit 6.
    const struct {
        const char* stored;
        bool first;
        int firstSection;
    } cases[] = {{"0", false, -1}, {"512", true, 9}, {"64", true, 6}};
    for (const auto& c : cases) {
        WriteIni(std::string("[Settings]\nDownloadPaths=") + c.stored + "\n");
        Start();
        int section = -1;
        EXPECT_EQ(FirstSection(Settings->Sections, section), c.first) << c.stored;
        EXPECT_EQ(section, c.firstSection) << c.stored;
        if (c.first) {
            // One member is set, so the walk ends after the first step.
            EXPECT_FALSE(NextSection(Settings->Sections, section)) << c.stored;
            EXPECT_EQ(section, c.firstSection);
        }
        // Saves before the next WriteIni; a later save would overwrite the text of the next case.
        Exit();
    }

    Start();
    Settings->Sections = TSectionSet::Of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // 9 is the last member, 10 lies past the end, and 2147483647 is the largest int, where adding
    // one to find the next section would overflow.
    for (int given : {9, 10, 2147483647}) {
        int section = given;
        EXPECT_FALSE(NextSection(Settings->Sections, section)) << given;
        EXPECT_EQ(section, given);
    }
}

// Bits beyond the last member are dropped: 255 gives 7. 5 is bits 0 and 2 and survives whole,
// while 2 is bit 1 alone.
TEST(SettingsSets, ConversionsUseBitIForMemberI)
{
    EXPECT_EQ(PicturesToInteger(PicturesFromInteger(255)), 7);
    EXPECT_EQ(PicturesToInteger(PicturesFromInteger(5)), 5);
    EXPECT_TRUE(PicturesFromInteger(2).Contains(1));
    EXPECT_FALSE(PicturesFromInteger(2).Contains(0));
    EXPECT_EQ(SectionsToInteger(SectionsFromInteger(-1)), 1023);
    EXPECT_EQ(SectionsToInteger(TSectionSet::Of({0, 1, 6})), 67);
}

TEST(PerUserStore, LivesInTheConfigurationFolder)
{
    TScopedUserFolders folders;
    EXPECT_EQ(TPerUserStore::Location(), folders.IniPath());
    {
        TPerUserStore store;
        EXPECT_FALSE(store.HasGroup(QStringLiteral("MainForm")));
        store.WriteString(QStringLiteral("MainForm"), QStringLiteral("DirectoryEdit_Text"),
                          QStringLiteral("/tmp/Кельво"));
        EXPECT_TRUE(store.Flush());
    }
    // A second object, made after the first is flushed and gone, has to get the text from the
    // file. The Cyrillic letters also test the encoding, and text read as an integer gives
    // nothing.
    TPerUserStore store;
    EXPECT_EQ(store.ReadString(QStringLiteral("MainForm"), QStringLiteral("DirectoryEdit_Text")),
              QStringLiteral("/tmp/Кельво"));
    EXPECT_FALSE(store.ReadInteger(QStringLiteral("MainForm"), QStringLiteral("DirectoryEdit_Text")));
}
