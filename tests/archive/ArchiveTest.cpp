#include "archive/Archive.h"
#include "archive/ImageMap.h"

#include "fs/FileSystem.h"
#include "site/SiteAddress.h"
#include "support/TempFolder.h"
#include "text/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kelvo {
namespace {

using namespace std::string_literals;
using test::TTempFolder;

const std::string Base = "http://kelvo.example";

class Archive : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SetSiteBaseAddress(Base), QString());
        ImageMap = std::make_unique<TImageMap>();
    }
    void TearDown() override
    {
        ImageMap.reset();
        ReloadSiteBaseAddress();
    }

    QString Images() const { return Folder.File(QStringLiteral("images")); }
    // Every file and folder below the temporary folder, relative, sorted.
    QStringList Tree() const
    {
        QStringList found;
        const QDir root(Folder.Path());
        std::function<void(const QString&)> walk = [&](const QString& path) {
            for (const QFileInfo& info : QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
                found << root.relativeFilePath(info.filePath());
                if (info.isDir())
                    walk(info.filePath());
            }
        };
        walk(Folder.Path());
        found.sort();
        return found;
    }

    TTempFolder Folder;
};

// True when a read-only folder does not stop this process (root).
bool PermissionsAreIgnored(const TTempFolder& scratch)
{
    const QString probe = scratch.File(QStringLiteral("probe"));
    QDir().mkdir(probe);
    QFile::setPermissions(probe, QFile::ReadOwner | QFile::ExeOwner);
    const bool ignored = QDir().mkdir(probe + QStringLiteral("/inner"));
    QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return ignored;
}

TEST(PictureFileName, IsSafeOnEveryFileSystem)
{
    struct TCase {
        std::string Name;
        std::string Safe;
    };
    const TCase cases[] = {
        {"x.gif", "x.gif"},
        {"Smile.GIF", "Smile.GIF"},
        {"p=1.gif", "p=1.gif"},
        {"..\\..\\evil.gif", ".._.._evil.gif"},
        {"a:b*c?d\"e<f>g|h.gif", "a_b_c_d_e_f_g_h.gif"},
        {"tab\there\x01\x1F.gif", "tab_here__.gif"},
        {"\x7F\x98\xFF.gif", "\x7F\x98\xFF.gif"},
        {"CON", "_CON"},
        {"con.gif", "_con.gif"},
        {"Nul.tar.gif", "_Nul.tar.gif"},
        {"COM1.gif", "_COM1.gif"},
        {"lpt9.gif", "_lpt9.gif"},
        {"AUX .gif", "_AUX .gif"},
        {"CONIN$.gif", "_CONIN$.gif"},
        {"COM10.gif", "COM10.gif"},
        {"CONSOLE.gif", "CONSOLE.gif"},
        {"xcon.gif", "xcon.gif"},
        {".", "_"},
        {"..", "__"},
        {"x.gif.", "x.gif_"},
        {"x.gif . ", "x.gif___"},
        {".hidden.gif", ".hidden.gif"},
        {"", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SafePictureFileName(c.Name), c.Safe);
        EXPECT_EQ(LocalPictureName(c.Name), FromCp1251(c.Safe));
    }
    EXPECT_EQ(LocalPictureName("\xCA\xEE\xF2.gif"), QString::fromUtf8("Кот.gif"));
}

TEST_F(Archive, RegistersNewPicturesAndDropsKnownOnes)
{
    // First page: two pictures with one file name; the second gets the next free name.
    std::vector<std::string> first = {"/wog/img/a/x.gif", "/wog/img/b/x.gif"};
    RegisterPictures(first);
    EXPECT_EQ(first, (std::vector<std::string>{Base + "/wog/img/a/x.gif", Base + "/wog/img/b/x.gif"}));
    EXPECT_EQ(ImageMap->Text(),
        "/wog/img/a/x.gif=../images/x.gif\r\n"
        "/wog/img/b/x.gif=../images/x_2.gif\r\n");

    // Second page: a known picture, the same in other letter case, new ones
    // around them and an absolute reference.
    std::vector<std::string> second = {
        "/wog/img/n1.gif", "/wog/img/a/x.gif", "/WOG/IMG/B/X.GIF", Base + "/wog/img/c/Smile.GIF", "/wog/img/n2.gif",
    };
    RegisterPictures(second);
    EXPECT_EQ(second, (std::vector<std::string>{
                          Base + "/wog/img/n1.gif", Base + "/wog/img/c/Smile.GIF", Base + "/wog/img/n2.gif"}));
    // Three new entries, and one for the spelling in capitals.
    EXPECT_EQ(ImageMap->Count(), 6u);
    ASSERT_NE(ImageMap->Find(Base + "/wog/img/c/Smile.GIF"), nullptr);
    EXPECT_EQ(*ImageMap->Find(Base + "/wog/img/c/Smile.GIF"), "../images/Smile.GIF");

    // The page goes through the existing entries, every spelling included.
    std::string page = "<img src=/wog/img/a/x.gif><img src=/WOG/IMG/B/X.GIF><img src=" + Base
        + "/wog/img/c/Smile.GIF>";
    RewriteLinks(page);
    EXPECT_EQ(page, "<img src=../images/x.gif><img src=../images/x_2.gif><img src=../images/Smile.GIF>");
}

TEST_F(Archive, RegistersAwkwardReferencesUnderSafeNames)
{
    std::vector<std::string> list = {
        "/wog/img/p=1.gif", "/wog/img/..\\..\\evil.gif", "/wog/img/CON.gif", "/wog/img/\xCA\xEE\xF2.gif", "/wog/img/",
    };
    RegisterPictures(list);
    // A reference that ends in "/" names no file: it is neither mapped nor fetched.
    EXPECT_EQ(list, (std::vector<std::string>{Base + "/wog/img/p=1.gif", Base + "/wog/img/..\\..\\evil.gif",
                        Base + "/wog/img/CON.gif", Base + "/wog/img/\xCA\xEE\xF2.gif"}));
    EXPECT_EQ(ImageMap->Find("/wog/img/"), nullptr);

    std::vector<std::string> again = {"/wog/img/p=1.gif", "/wog/img/P=1.GIF"};
    RegisterPictures(again);
    EXPECT_TRUE(again.empty());

    std::string page = "/wog/img/p=1.gif|/wog/img/..\\..\\evil.gif|/wog/img/CON.gif|/wog/img/\xCA\xEE\xF2.gif";
    RewriteLinks(page);
    EXPECT_EQ(page, "../images/p=1.gif|../images/.._.._evil.gif|../images/_CON.gif|../images/\xCA\xEE\xF2.gif");

    // Each picture lands in the picture folder under the name the page now uses.
    for (const std::string& address : list)
        SavePicture("bytes of " + address, Folder.Path(), address);
    EXPECT_EQ(Tree(), (QStringList{"images", "images/.._.._evil.gif", "images/_CON.gif", "images/p=1.gif",
                          QString::fromUtf8("images/Кот.gif")}));
    EXPECT_EQ(TTempFolder::ReadBytes(Images() + QString::fromUtf8("/Кот.gif")),
        "bytes of " + Base + "/wog/img/\xCA\xEE\xF2.gif");
}

TEST_F(Archive, SavesPicturesByteForByteAndTheLaterOneWins)
{
    const std::string first = "GIF89a\0\r\n\x1A\xFF"s;
    const std::string second = "GIF89a second\0"s;
    SavePicture(first, Folder.Path(), Base + "/wog/img/a/x.gif");
    EXPECT_EQ(TTempFolder::ReadBytes(Images() + "/x.gif"), first);
    SavePicture(second, Folder.Path(), Base + "/wog/img/b/x.gif");
    EXPECT_EQ(TTempFolder::ReadBytes(Images() + "/x.gif"), second);
    SavePicture(first, Folder.Path(), Base + "/wog/img/Smile.GIF");
    EXPECT_EQ(Tree(), (QStringList{"images", "images/Smile.GIF", "images/x.gif"}));

    EXPECT_THROW(SavePicture(first, Folder.Path(), Base + "/wog/img/"), TFileError);
    EXPECT_THROW(SavePicture(first, Folder.File("missing"), Base + "/wog/img/y.gif"), TFileError);
    EXPECT_EQ(Tree(), (QStringList{"images", "images/Smile.GIF", "images/x.gif"}));
}

TEST_F(Archive, SavesPagesRewrittenIntoTheirSectionFolder)
{
    ImageMap->Add("/wog/img/a/x.gif", "../images/x.gif");
    std::string page = "<img src=\"/wog/img/a/x.gif\"><link href=/wog/styles/main.css>";
    SavePage(page, 0, 5, Folder.Path());
    const std::string rewritten = "<img src=\"../images/x.gif\"><link href=../images/main.css>";
    EXPECT_EQ(page, rewritten);
    EXPECT_EQ(TTempFolder::ReadBytes(Folder.File("creo/5.html")), rewritten);

    // The same number again replaces the file; the folder is reused.
    std::string other = "second";
    SavePage(other, 0, 5, Folder.Path());
    std::string last = "in the last section";
    SavePage(last, 9, 2147483647, Folder.Path());
    EXPECT_EQ(TTempFolder::ReadBytes(Folder.File("creo/5.html")), "second");
    EXPECT_EQ(Tree(), (QStringList{"creo", "creo/5.html", "fzr", "fzr/2147483647.html"}));
}

TEST_F(Archive, PageWhoseFolderCannotBeMadeIsNeitherRewrittenNorWritten)
{
    TTempFolder::WriteBytes(Folder.File("news"), "a file in the way");
    std::string page = "<img src=/wog/styles/x.gif>";
    EXPECT_THROW(SavePage(page, 1, 3, Folder.Path()), TFileError);
    EXPECT_EQ(page, "<img src=/wog/styles/x.gif>");
    EXPECT_EQ(Tree(), QStringList{"news"});
}

TEST_F(Archive, FailedWriteLeavesNoPartialFile)
{
    // The target name is taken by a folder: the write must fail whole.
    QDir().mkpath(Folder.File("creo/7.html"));
    std::string page = "page";
    EXPECT_THROW(SavePage(page, 0, 7, Folder.Path()), TFileError);
    EXPECT_EQ(Tree(), (QStringList{"creo", "creo/7.html"}));

    QDir().mkpath(Images() + "/x.gif");
    EXPECT_THROW(SavePicture("picture", Folder.Path(), Base + "/wog/img/x.gif"), TFileError);
    EXPECT_EQ(Tree(), (QStringList{"creo", "creo/7.html", "images", "images/x.gif"}));
}

TEST_F(Archive, SavesTheShippedFiles)
{
    ASSERT_TRUE(SaveResources(Folder.Path()));
    EXPECT_EQ(Tree(), (QStringList{"images", "images/favicon.ico", "images/main.css"}));
    EXPECT_EQ(TTempFolder::ReadBytes(Images() + "/main.css"), ResourceBytes("MAIN_CSS"));
    EXPECT_EQ(TTempFolder::ReadBytes(Images() + "/favicon.ico"), ResourceBytes("FAVICON_ICO"));

    // Again into the existing folder: the files are replaced.
    TTempFolder::WriteBytes(Images() + "/main.css", "old");
    ASSERT_TRUE(SaveResources(Folder.Path()));
    EXPECT_EQ(TTempFolder::ReadBytes(Images() + "/main.css"), ResourceBytes("MAIN_CSS"));
}

TEST_F(Archive, ShippedFilesFailWhereThePictureFolderCannotBeMade)
{
    // A plain file named "images" makes the folder impossible for anyone.
    TTempFolder::WriteBytes(Images(), "in the way");
    EXPECT_FALSE(SaveResources(Folder.Path()));
    EXPECT_EQ(Tree(), QStringList{"images"});

    EXPECT_FALSE(SaveResources(Folder.File("missing")));
    EXPECT_EQ(Tree(), QStringList{"images"});

    TTempFolder scratch;
    if (PermissionsAreIgnored(scratch))
        return; // a read-only folder stops only an unprivileged user
    const QString locked = Folder.File("locked");
    QDir().mkdir(locked);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(SaveResources(locked));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(QDir(locked).isEmpty());
}

TEST(ShippedFiles, AreFoundByName)
{
    const std::string css = ResourceBytes("MAIN_CSS");
    ASSERT_GT(css.size(), 2000u);
    for (const char* needle : {"Tahoma", "12px", "#FF4407", "text-decoration: underline", "border: 0"})
        EXPECT_NE(css.find(needle), std::string::npos) << needle;
    for (const char* picture : {"line_v1.gif", "line_v2.gif", "grad0.gif", "grad1.gif", "grad2.gif", "line_h1.gif",
             "line_h2.gif", "pnt1x9.gif"})
        EXPECT_NE(css.find("url(../images/"s + picture + ")"), std::string::npos) << picture;
    // Every picture the sheet names lies in its own folder, as seen from a page.
    for (std::size_t at = css.find("url("); at != std::string::npos; at = css.find("url(", at + 1))
        EXPECT_EQ(css.compare(at, 14, "url(../images/"), 0) << css.substr(at, 30);

    const std::string ico = ResourceBytes("FAVICON_ICO");
    ASSERT_GE(ico.size(), 22u);
    EXPECT_EQ(ico.substr(0, 6), "\0\0\1\0\1\0"s); // an icon file with one picture
    EXPECT_EQ(ico.substr(6, 2), "\x10\x10"s);     // of 16 by 16
    const QImage image = QImage::fromData(QByteArray(ico.data(), static_cast<qsizetype>(ico.size())), "ICO");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(image.pixelColor(1, 8), QColor(0xFF, 0x44, 0x07)); // orange-red ground
    EXPECT_EQ(image.pixelColor(4, 8), QColor(Qt::white));        // the letter's stem

    EXPECT_EQ(ResourceBytes("NO_SUCH_RESOURCE"), "");
}

TEST_F(Archive, ImageCacheLogGoesBesideTheProgramOrIntoTheDataFolder)
{
    ImageMap->Add("/wog/img/b.gif", "../images/b.gif");
    ImageMap->Add("/wog/img/p=1.gif", "../images/p=1.gif");
    const std::string text = "/wog/img/b.gif=../images/b.gif\r\n/wog/img/p=1.gif=../images/p=1.gif\r\n";
    const QString program = Folder.File("program");
    const QString data = Folder.File("share/kelvo32");
    QDir().mkdir(program);

    TTempFolder::WriteBytes(program + "/ImageCache.log", "an older log that is longer than the new one");
    SaveImageCacheLog(program, data);
    EXPECT_EQ(TTempFolder::ReadBytes(program + "/ImageCache.log"), text);
    EXPECT_FALSE(QFileInfo::exists(data));

    // A program folder that cannot take the file: the data folder, made with its parents.
    const QString notAFolder = Folder.File("program.exe");
    TTempFolder::WriteBytes(notAFolder, "");
    SaveImageCacheLog(notAFolder, data);
    EXPECT_EQ(TTempFolder::ReadBytes(data + "/ImageCache.log"), text);

    // Neither can take it: nothing happens, nothing is thrown.
    ImageMap->Clear();
    EXPECT_NO_THROW(SaveImageCacheLog(notAFolder, notAFolder + "/data"));
    SaveImageCacheLog(program, data);
    EXPECT_EQ(TTempFolder::ReadBytes(program + "/ImageCache.log"), "");
}

} // namespace
} // namespace kelvo
