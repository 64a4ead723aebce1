#include "archive/Archive.h"
#include "archive/ImageMap.h"
#include "archive/PictureFolder.h"
#include "archive/PictureNames.h"

#include "fs/FileSystem.h"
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
    QString Images() const { return Folder.File(QStringLiteral("images")); }
    // Every file and folder below the temporary folder, relative, sorted.
    QStringList Tree() const
    {
        QStringList found;
        const QDir root(Folder.Path());
        std::function<void(const QString&)> walk = [&](const QString& path) {
            for (const QFileInfo& info :
                 QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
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
    TImageMap Map;
    // The run's picture folder.
    TPictureFolder Pictures{Folder.Path(), Base};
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
        // Percent escapes are decoded first, so that the file is the one a
        // browser asks for, and an encoded separator is made safe after.
        {"a%20b.gif", "a b.gif"},
        {"%2e%2e%2fx.gif", ".._x.gif"},
        {"%2E%2E%5Cx.gif", ".._x.gif"},
        {"%CA%ee%F2.gif", "\xCA\xEE\xF2.gif"},
        {"%00%1f.gif", "__.gif"},
        {"CO%4E.gif", "_CON.gif"},
        {"x.gif%2e", "x.gif_"},
        {"%25%32%30.gif", "%20.gif"}, // decoded once only
        {"100%.gif", "100%.gif"},
        {"%zz%4.gif", "%zz%4.gif"},
        {"%4", "%4"},
        // Too long for a file system: cut to 255 bytes of UTF-8 before the extension.
        {std::string(255 - 4, 'a') + ".gif", std::string(255 - 4, 'a') + ".gif"},
        {std::string(300, 'a') + ".gif", std::string(255 - 4, 'a') + ".gif"},
        {std::string(300, '\xE0') + ".gif", std::string(125, '\xE0') + ".gif"}, // 2 bytes each
        {std::string(100, '\x88') + ".gif", std::string(83, '\x88') + ".gif"},  // the euro sign: 3 bytes
        {std::string(150, 'a') + std::string(150, '%') + ".gif",
         std::string(150, 'a') + std::string(101, '%') + ".gif"},
        {std::string(300, '%').replace(0, 3, "%41") + ".gif", "A" + std::string(250, '%') + ".gif"},
        {std::string(300, 'a'), std::string(255, 'a')},
        {std::string(254, 'a') + "." + std::string(40, 'b'),
         std::string(254, 'a') + "_"}, // no extension; no trailing dot
        {"con." + std::string(300, 'b'), "_con." + std::string(250, 'b')},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SafePictureFileName(c.Name), c.Safe);
        EXPECT_EQ(LocalPictureName(c.Name), FromCp1251(c.Safe));
    }
    EXPECT_EQ(LocalPictureName("\xCA\xEE\xF2.gif"), QString::fromUtf8("Кот.gif"));
    for (const TCase& c : cases)
        EXPECT_LE(LocalPictureName(c.Name).toUtf8().size(), 255) << c.Name;
}

TEST(PictureFileName, NumberedKeepsTheExtensionAndTheLimit)
{
    struct {
        std::string Name;
        int Number;
        std::string Numbered;
    } const cases[] = {
        {"x.gif", 2, "x_2.gif"},
        {"X.GIF", 13, "X_13.GIF"},
        {"a.tar.gif", 2, "a.tar_2.gif"},
        {".hidden.gif", 3, ".hidden_3.gif"},
        {"noext", 2, "noext_2"},
        {".gif", 2, ".gif_2"},
        {std::string(251, 'a') + ".gif", 2, std::string(249, 'a') + "_2.gif"},
        {std::string(251, 'a') + ".gif", 100, std::string(247, 'a') + "_100.gif"},
        {std::string(125, '\xE0') + ".gif", 2, std::string(124, '\xE0') + "_2.gif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberedPictureFileName(c.Name, c.Number), c.Numbered) << c.Name;
}

TEST(PictureFileName, LinkResolvesToTheFile)
{
    struct {
        std::string Name;
        std::string Link;
    } const cases[] = {
        {"x.gif", "../images/x.gif"},
        {"Smile.GIF", "../images/Smile.GIF"},
        {"p=1.gif", "../images/p=1.gif"},
        {"a b.gif", "../images/a%20b.gif"},
        {"100%.gif", "../images/100%25.gif"},
        {"%20.gif", "../images/%2520.gif"},
        {"a#b.gif", "../images/a%23b.gif"},
        {"a&amp;b.gif", "../images/a%26amp;b.gif"}, // a browser would read "&amp;" in an attribute as "&"
        {"it's.gif", "../images/it%27s.gif"},
        {"a^b`c{d}.gif", "../images/a%5Eb%60c%7Bd%7D.gif"},
        {"\x7F.gif", "../images/%7F.gif"},
        {"\xCA\xEE\xF2.gif", "../images/\xCA\xEE\xF2.gif"}, // read in the page's code page
        {"a-b_c.d~e+f,g;h@i!j(k)l[m]n$.gif", "../images/a-b_c.d~e+f,g;h@i!j(k)l[m]n$.gif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureLink(c.Name), c.Link) << c.Name;
}

TEST_F(Archive, RegistersNewPicturesAndDropsKnownOnes)
{
    // First page: two pictures with one file name; the second gets the next free name.
    std::vector<std::string> first = {"/wog/img/a/x.gif", "/wog/img/b/x.gif"};
    first = Pictures.RegisterPictures(first, Map);
    EXPECT_EQ(first, (std::vector<std::string>{Base + "/wog/img/a/x.gif", Base + "/wog/img/b/x.gif"}));
    EXPECT_EQ(Map.Text(),
              "/wog/img/a/x.gif=../images/x.gif\r\n"
              "/wog/img/b/x.gif=../images/x_2.gif\r\n");

    // Second page: a known picture, the same in other letter case, new ones
    // around them and an absolute reference.
    std::vector<std::string> second = {
        "/wog/img/n1.gif", "/wog/img/a/x.gif", "/WOG/IMG/B/X.GIF", Base + "/wog/img/c/Smile.GIF", "/wog/img/n2.gif",
    };
    second = Pictures.RegisterPictures(second, Map);
    EXPECT_EQ(
        second,
        (std::vector<std::string>{Base + "/wog/img/n1.gif", Base + "/wog/img/c/Smile.GIF", Base + "/wog/img/n2.gif"}));
    // Three new entries, and one for the spelling in capitals.
    EXPECT_EQ(Map.Count(), 6u);
    ASSERT_NE(Map.Find(Base + "/wog/img/c/Smile.GIF"), nullptr);
    EXPECT_EQ(*Map.Find(Base + "/wog/img/c/Smile.GIF"), "../images/Smile.GIF");

    // The page goes through the existing entries, every spelling included.
    std::string page = "<img src=/wog/img/a/x.gif><img src=/WOG/IMG/B/X.GIF><img src=" + Base + "/wog/img/c/Smile.GIF>";
    RewriteLinks(page, Map, Base);
    EXPECT_EQ(page, "<img src=../images/x.gif><img src=../images/x_2.gif><img src=../images/Smile.GIF>");
}

TEST_F(Archive, RegistersAwkwardReferencesUnderSafeNames)
{
    std::vector<std::string> list = {
        "/wog/img/p=1.gif", "/wog/img/..\\..\\evil.gif", "/wog/img/CON.gif", "/wog/img/\xCA\xEE\xF2.gif", "/wog/img/",
    };
    list = Pictures.RegisterPictures(list, Map);
    // A reference that ends in "/" names no file: it is neither mapped nor fetched.
    EXPECT_EQ(list,
              (std::vector<std::string>{Base + "/wog/img/p=1.gif", Base + "/wog/img/..\\..\\evil.gif",
                                        Base + "/wog/img/CON.gif", Base + "/wog/img/\xCA\xEE\xF2.gif"}));
    EXPECT_EQ(Map.Find("/wog/img/"), nullptr);

    std::vector<std::string> again = {"/wog/img/p=1.gif", "/wog/img/P=1.GIF"};
    again = Pictures.RegisterPictures(again, Map);
    EXPECT_TRUE(again.empty());

    std::string page = "/wog/img/p=1.gif|/wog/img/..\\..\\evil.gif|/wog/img/CON.gif|/wog/img/\xCA\xEE\xF2.gif";
    RewriteLinks(page, Map, Base);
    EXPECT_EQ(page, "../images/p=1.gif|../images/.._.._evil.gif|../images/_CON.gif|../images/\xCA\xEE\xF2.gif");

    // Each picture lands in the picture folder under the name the page now uses.
    for (const std::string& address : list)
        Pictures.SavePicture("bytes of " + address, address);
    EXPECT_EQ(Tree(),
              (QStringList{"images", "images/.._.._evil.gif", "images/_CON.gif", "images/p=1.gif",
                           QString::fromUtf8("images/Кот.gif")}));
    EXPECT_EQ(TTempFolder::ReadBytes(Images() + QString::fromUtf8("/Кот.gif")),
              "bytes of " + Base + "/wog/img/\xCA\xEE\xF2.gif");
}

TEST_F(Archive, DifferentPicturesWithOneFileNameKeepApart)
{
    // Over three pages: each name that a different picture took already gets
    // the next free number, letter case ignored; a name nobody took stays.
    const std::vector<std::vector<std::string>> pages = {
        {"/wog/img/a/x.gif", "/wog/img/b/x.gif", "/wog/img/c/X.GIF"},
        {"/wog/img/d/x_2.gif", "/wog/img/e/x.gif", Base + "/wog/img/a/x.gif", "/wog/img/f/y.gif"},
        {Base + "/WOG/IMG/B/X.GIF", "/wog/img/g/x.gif"},
    };
    for (std::vector<std::string> list : pages)
        list = Pictures.RegisterPictures(list, Map);
    const std::pair<std::string, std::string> expected[]
        = {
            {"/wog/img/a/x.gif", "x.gif"},
            {"/wog/img/b/x.gif", "x_2.gif"},
            {"/wog/img/c/X.GIF", "X_3.GIF"},
            {"/wog/img/d/x_2.gif", "x_2_2.gif"}, // its own name was taken by a numbered one
            {"/wog/img/e/x.gif", "x_4.gif"},
            {Base + "/wog/img/a/x.gif", "x.gif"}, // the same picture as the path: the same file
            {"/wog/img/f/y.gif", "y.gif"},
            {Base + "/WOG/IMG/B/X.GIF", "x_2.gif"}, // the same address, letter case ignored
            {"/wog/img/g/x.gif", "x_5.gif"},
        };
    for (const auto& [reference, file] : expected) {
        SCOPED_TRACE(reference);
        ASSERT_NE(Map.Find(reference), nullptr);
        EXPECT_EQ(*Map.Find(reference), "../images/" + file);
        const std::string address = reference.starts_with('/') ? Base + reference : reference;
        EXPECT_EQ(Pictures.PicturePath(address), Images() + "/" + QString::fromStdString(file));
        Pictures.SavePicture("bytes of " + reference, address);
    }
    EXPECT_EQ(Tree(),
              (QStringList{"images", "images/X_3.GIF", "images/x.gif", "images/x_2.gif", "images/x_2_2.gif",
                           "images/x_4.gif", "images/x_5.gif", "images/y.gif"}));
    EXPECT_EQ(TTempFolder::ReadBytes(Images() + "/x_5.gif"), "bytes of /wog/img/g/x.gif");

    std::string page = "<img src=/wog/img/b/x.gif><img src=/wog/img/g/x.gif>";
    RewriteLinks(page, Map, Base);
    EXPECT_EQ(page, "<img src=../images/x_2.gif><img src=../images/x_5.gif>");

    // A new run (its map emptied, its picture folder anew) gives every name back.
    Map.Clear();
    TPictureFolder nextRun(Folder.Path(), Base);
    nextRun.RegisterPictures({"/wog/img/g/x.gif"}, Map);
    EXPECT_EQ(*Map.Find("/wog/img/g/x.gif"), "../images/x.gif");
}

TEST_F(Archive, EverySpellingOfAPictureIsRewrittenToTheOneFile)
{
    // The scanner lists the first spelling of a page and hands the others
    // over; a later page may use yet another one.
    std::vector<std::string> first = {"/wog/img/s/cool.gif"};
    first = Pictures.RegisterPictures(first, {"/wog/img/s/COOL.GIF", "/wog/img/s/Cool.Gif", "/wog/img/s/cool.gif"}, {},
                                      Map);
    EXPECT_EQ(first, std::vector<std::string>{Base + "/wog/img/s/cool.gif"});
    std::vector<std::string> second = {"/WOG/img/s/cool.GIF", "/wog/img/s/new.gif"};
    second = Pictures.RegisterPictures(second, {"/wog/img/s/NEW.gif", "/wog/img/s/unknown.gif"}, {}, Map);
    EXPECT_EQ(second, std::vector<std::string>{Base + "/wog/img/s/new.gif"});

    EXPECT_EQ(Map.Text(),
              "/WOG/img/s/cool.GIF=../images/cool.gif\r\n"
              "/wog/img/s/COOL.GIF=../images/cool.gif\r\n"
              "/wog/img/s/Cool.Gif=../images/cool.gif\r\n"
              "/wog/img/s/cool.gif=../images/cool.gif\r\n"
              "/wog/img/s/NEW.gif=../images/new.gif\r\n"
              "/wog/img/s/new.gif=../images/new.gif\r\n");
    std::string page = "/wog/img/s/cool.gif /wog/img/s/COOL.GIF /wog/img/s/Cool.Gif /WOG/img/s/cool.GIF "
                       "/wog/img/s/NEW.gif /WOG/IMG/S/COOL.GIF";
    RewriteLinks(page, Map, Base);
    EXPECT_EQ(page,
              "../images/cool.gif ../images/cool.gif ../images/cool.gif ../images/cool.gif "
              "../images/new.gif /WOG/IMG/S/COOL.GIF"); // a spelling no page used stays

    SaveImageCacheLog(Map, Folder.Path(), Folder.File("data"));
    EXPECT_EQ(TTempFolder::ReadBytes(Folder.File("ImageCache.log")), Map.Text());
}

TEST_F(Archive, PercentEncodedNamesResolveOffline)
{
    std::vector<std::string> list = {"/wog/img/a%20b.gif", "/wog/img/%2e%2e%2Fup.gif", "/wog/img/100%25.gif"};
    list = Pictures.RegisterPictures(list, Map);
    // Fetched as written.
    EXPECT_EQ(list,
              (std::vector<std::string>{Base + "/wog/img/a%20b.gif", Base + "/wog/img/%2e%2e%2Fup.gif",
                                        Base + "/wog/img/100%25.gif"}));
    std::string page
        = "<img src=\"/wog/img/a%20b.gif\"><img src=/wog/img/%2e%2e%2Fup.gif><img src=/wog/img/100%25.gif>";
    RewriteLinks(page, Map, Base);
    EXPECT_EQ(page, "<img src=\"../images/a%20b.gif\"><img src=../images/.._up.gif><img src=../images/100%25.gif>");
    for (const std::string& address : list)
        Pictures.SavePicture("bytes", address);
    // What the links name, decoded as a browser decodes them.
    EXPECT_EQ(Tree(), (QStringList{"images", "images/.._up.gif", "images/100%.gif", "images/a b.gif"}));
}

TEST_F(Archive, RegistrationReportsAsItGoes)
{
    // A report for about every thousand references (each is looked at
    // twice), none for a handful; the page's first and second half both new.
    for (const int references : {10, 3000, 20000}) {
        Map.Clear();
        std::vector<std::string> list;
        list.reserve(static_cast<std::size_t>(references));
        for (int i = 0; i < references; ++i)
            list.push_back("/wog/img/" + std::to_string(i) + ".gif");
        int calls = 0;
        TPictureFolder pictures(Folder.Path(), Base);
        list = pictures.RegisterPictures(
            list, {},
            [&] {
                ++calls;
                return true;
            },
            Map);
        EXPECT_EQ(list.size(), static_cast<std::size_t>(references));
        EXPECT_GE(calls, references / 1024) << references;
        EXPECT_LE(calls, 2 * references / 1024) << references;
    }
}

TEST_F(Archive, SavesPicturesByteForByteAndTheLaterOneWins)
{
    const std::string first = "GIF89a\0\r\n\x1A\xFF"s;
    const std::string second = "GIF89a second\0"s;
    Pictures.SavePicture(first, Base + "/wog/img/a/x.gif");
    EXPECT_EQ(TTempFolder::ReadBytes(Images() + "/x.gif"), first);
    Pictures.SavePicture(second, Base + "/wog/img/b/x.gif");
    EXPECT_EQ(TTempFolder::ReadBytes(Images() + "/x.gif"), second);
    Pictures.SavePicture(first, Base + "/wog/img/Smile.GIF");
    EXPECT_EQ(Tree(), (QStringList{"images", "images/Smile.GIF", "images/x.gif"}));

    EXPECT_THROW(Pictures.SavePicture(first, Base + "/wog/img/"), TFileError);
    EXPECT_THROW(TPictureFolder(Folder.File("missing"), Base).SavePicture(first, Base + "/wog/img/y.gif"), TFileError);
    EXPECT_EQ(Tree(), (QStringList{"images", "images/Smile.GIF", "images/x.gif"}));
}

TEST_F(Archive, SavesPagesRewrittenIntoTheirSectionFolder)
{
    Map.Add("/wog/img/a/x.gif", "../images/x.gif");
    std::string page = "<img src=\"/wog/img/a/x.gif\"><link href=/wog/styles/main.css>";
    SavePage(page, 0, 5, Folder.Path(), Map, Base);
    const std::string rewritten = "<img src=\"../images/x.gif\"><link href=../images/main.css>";
    EXPECT_EQ(page, rewritten);
    EXPECT_EQ(TTempFolder::ReadBytes(Folder.File("creo/5.html")), rewritten);

    // The same number again replaces the file; the folder is reused.
    std::string other = "second";
    SavePage(other, 0, 5, Folder.Path(), Map, Base);
    std::string last = "in the last section";
    SavePage(last, 9, 2147483647, Folder.Path(), Map, Base);
    EXPECT_EQ(TTempFolder::ReadBytes(Folder.File("creo/5.html")), "second");
    EXPECT_EQ(Tree(), (QStringList{"creo", "creo/5.html", "fzr", "fzr/2147483647.html"}));
}

TEST_F(Archive, PageWhoseFolderCannotBeMadeIsNeitherRewrittenNorWritten)
{
    TTempFolder::WriteBytes(Folder.File("news"), "a file in the way");
    std::string page = "<img src=/wog/styles/x.gif>";
    EXPECT_THROW(SavePage(page, 1, 3, Folder.Path(), Map, Base), TFileError);
    EXPECT_EQ(page, "<img src=/wog/styles/x.gif>");
    EXPECT_EQ(Tree(), QStringList{"news"});
}

TEST_F(Archive, FailedWriteLeavesNoPartialFile)
{
    // The target name is taken by a folder: the write must fail whole.
    QDir().mkpath(Folder.File("creo/7.html"));
    std::string page = "page";
    EXPECT_THROW(SavePage(page, 0, 7, Folder.Path(), Map, Base), TFileError);
    EXPECT_EQ(Tree(), (QStringList{"creo", "creo/7.html"}));

    QDir().mkpath(Images() + "/x.gif");
    EXPECT_THROW(Pictures.SavePicture("picture", Base + "/wog/img/x.gif"), TFileError);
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
    Map.Add("/wog/img/b.gif", "../images/b.gif");
    Map.Add("/wog/img/p=1.gif", "../images/p=1.gif");
    const std::string text = "/wog/img/b.gif=../images/b.gif\r\n/wog/img/p=1.gif=../images/p=1.gif\r\n";
    const QString program = Folder.File("program");
    const QString data = Folder.File("share/kelvo32");
    QDir().mkdir(program);

    TTempFolder::WriteBytes(program + "/ImageCache.log", "an older log that is longer than the new one");
    SaveImageCacheLog(Map, program, data);
    EXPECT_EQ(TTempFolder::ReadBytes(program + "/ImageCache.log"), text);
    EXPECT_FALSE(QFileInfo::exists(data));

    // A program folder that cannot take the file: the data folder, made with its parents.
    const QString notAFolder = Folder.File("program.exe");
    TTempFolder::WriteBytes(notAFolder, "");
    SaveImageCacheLog(Map, notAFolder, data);
    EXPECT_EQ(TTempFolder::ReadBytes(data + "/ImageCache.log"), text);

    // Neither can take it: nothing happens, nothing is thrown.
    Map.Clear();
    EXPECT_NO_THROW(SaveImageCacheLog(Map, notAFolder, notAFolder + "/data"));
    SaveImageCacheLog(Map, program, data);
    EXPECT_EQ(TTempFolder::ReadBytes(program + "/ImageCache.log"), "");
}

TEST_F(Archive, AnInstalledProgramWritesImageCacheLogIntoTheDataFolderOnly)
{
    Map.Add("/wog/img/b.gif", "../images/b.gif");
    const std::string text = "/wog/img/b.gif=../images/b.gif\r\n";
    struct Case {
        const char* programFolder;
        bool installed;
    };
    // Every folder here can be written; only a prefix's "bin" folder is left alone.
    for (const Case& c :
         {Case{"usr/bin", true}, Case{"Program Files/kelvo32/Bin", true}, Case{"home/.local/bin/", true},
          Case{"build/src/gui/app", false}, Case{"usr/sbin", false}, Case{"cabin", false}}) {
        SCOPED_TRACE(c.programFolder);
        const QString program = Folder.File(QString::fromUtf8(c.programFolder));
        const QString data = Folder.File(QStringLiteral("data/") + QString::fromUtf8(c.programFolder));
        ASSERT_TRUE(QDir().mkpath(program));
        SaveImageCacheLog(Map, program, data);
        EXPECT_EQ(QFileInfo::exists(program + "/ImageCache.log"), !c.installed);
        EXPECT_EQ(QFileInfo::exists(data + "/ImageCache.log"), c.installed);
        if (c.installed) {
            EXPECT_EQ(TTempFolder::ReadBytes(data + "/ImageCache.log"), text);
        }
    }
}

} // namespace
} // namespace kelvo
