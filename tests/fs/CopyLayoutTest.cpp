// The names and paths of a copy, written out: a copy made by an earlier
// version, and the pages, records and links in it, keep meaning what they
// meant.
#include "fs/CopyLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using namespace kelvo;

namespace {

TEST(CopyLayout, EveryNameOfACopyIsTheOneItsFilesAndLinksHave)
{
    const QString folder = QStringLiteral("/c");
    const std::pair<QString, const char*> paths[] = {
        {PagePath(folder, {0, 12}), "/c/creo/12.html"},
        {PagePath(folder, {9, LastArticleNumber}), "/c/fzr/2147483647.html"},
        {SectionFolderPath(folder, 6), "/c/politsru"},
        {RootIndexPath(folder), "/c/index.html"},
        {SectionIndexPath(folder, 1), "/c/news/index.html"},
        {PictureFolderPath(folder), "/c/images"},
        {PictureRecordPath(folder), "/c/images/kelvo32→index.txt"},
        {LibraryRecordPath(folder), "/c/images/kelvo32→library.txt"},
        {LibraryNotePath(folder), "/c/images/kelvo32→pending.txt"},
        {SearchRecordPath(folder), "/c/images/kelvo32→search.txt"},
        {SearchFolderPath(folder), "/c/search"},
        {LockFileName, ".kelvo32.lock"},
        {DamagedFileName(PictureRecordName, 1), "kelvo32→index.damaged.txt"},
        {DamagedFileName(PictureRecordName, 3), "kelvo32→index.damaged-3.txt"},
        {DamagedFileName(QStringLiteral("record"), 2), "record.damaged-2"},
        {PartialFileName(0xab), ".kelvo32-00000000000000ab.part"},
        {PartialFileWildcard(), ".kelvo32-*.part"},
        {ShardFileName('w', 17), "w17.js"},
        {ShardFileName('t', 0), "t0.js"},
    };
    for (const auto& [path, expected] : paths)
        EXPECT_EQ(path, QString::fromUtf8(expected));

    const std::pair<std::string, const char*> links[] = {
        {PageRelativePath({6, 3}), "politsru/3.html"},
        {LinkFromSectionFolder(PageRelativePath({6, 3})), "../politsru/3.html"},
        {LinkFromSectionFolder(SectionIndexRelativePath(2)), "../skazki/index.html"},
        {LinkFromSectionFolder(IndexPageName), "../index.html"},
        {LinkFromSectionFolder(PictureFolderName), "../images"},
        {std::string(PictureFolderLink), "../images"},
        {SearchScriptLink(), "search/search.js"},
        {PageFileName(40), "40.html"},
    };
    for (const auto& [link, expected] : links)
        EXPECT_EQ(link, expected);
}

TEST(CopyLayout, ANameReadsBackAsWhatItNamesAndNoOtherNameDoes)
{
    const std::pair<const char*, std::optional<std::uint32_t>> pages[] = {
        {"12.html", 12},
        {"2147483647.html", LastArticleNumber},
        {"2147483648.html", std::nullopt},
        {"0.html", std::nullopt},
        {"012.html", std::nullopt},
        {"12.htm", std::nullopt},
        {"12.HTML", std::nullopt},
        {".html", std::nullopt},
        {"+1.html", std::nullopt},
        {"1 .html", std::nullopt},
        {"index.html", std::nullopt},
        {"12.html.part", std::nullopt},
        {"１２.html", std::nullopt}, // full-width digits
    };
    for (const auto& [name, number] : pages) {
        EXPECT_EQ(PageFileNumber(QString::fromUtf8(name)), number) << name;
        EXPECT_EQ(PageFileNumber(std::string_view(name)), number) << name;
    }
    for (const std::uint32_t number : {1u, 40u, 999999u, LastArticleNumber})
        EXPECT_EQ(PageFileNumber(PageFileName(number)), number);

    const std::pair<const char*, std::optional<std::pair<char, std::uint32_t>>> shards[] = {
        {"w0.js", std::pair{'w', 0u}}, {"t550.js", std::pair{'t', 550u}},
        {"w01.js", std::nullopt},      {"x1.js", std::nullopt},
        {"w.js", std::nullopt},        {"w1.json", std::nullopt},
    };
    for (const auto& [name, shard] : shards)
        EXPECT_EQ(ParseShardFileName(QString::fromUtf8(name)), shard) << name;

    EXPECT_TRUE(IsPartialFileName(PartialFileName(UINT64_MAX)));
    for (const char* name : {".kelvo32-00000000000000AB.part", ".kelvo32-0000000000000ab.part",
                             ".kelvo32-00000000000000ab.partx", "kelvo32-00000000000000ab.part", ".kelvo32.lock"})
        EXPECT_FALSE(IsPartialFileName(QString::fromUtf8(name))) << name;
}

TEST(CopyLayout, OneTrailingSeparatorOfAFolderAsTypedIsDropped)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/copy/", "/home/u/copy"},
        {"/home/u/copy//", "/home/u/copy/"},
        {"C:\\copy\\", "C:\\copy"},
        {"copy", "copy"},
        {"/", "/"},
        {"\\", "\\"},
        {"", ""},
    };
    for (const auto& [typed, folder] : cases)
        EXPECT_EQ(WithoutTrailingSeparator(QString::fromUtf8(typed)), QString::fromUtf8(folder)) << typed;
}

} // namespace
