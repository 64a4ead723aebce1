// The layout of a copy on disk: every name and path of the folder a run
// makes, and the forms in which its pages link to each other.  Nothing else
// in the program spells them; ask here.
//
//   <folder>/<section path>/<number>.html   a saved page: an article
//   <folder>/<section path>/index.html      the section's index
//   <folder>/index.html                     the copy's index
//   <folder>/images/                        the picture folder: the pictures,
//                                           main.css and favicon.ico, and the
//                                           records beside them:
//       kelvo32→index.txt                   the pictures' record
//       kelvo32→library.txt                 the library's record
//       kelvo32→pending.txt                 pages saved since the last library step
//       kelvo32→search.txt                  the search's record
//       <stem>.damaged[-N]<extension>       a record set aside as damaged
//   <folder>/search/                        the search: search.js,
//                                           catalogue.js, w<k>.js, t<k>.js
//   <folder>/.kelvo32.lock                  the lock of the run that holds it
//   .kelvo32-<16 hex digits>.part           a partial file of a save, in any
//                                           of these folders
//
// A page's path below the folder, "<section path>/<number>.html", is also
// its path on the site: a copy keeps the site's paths, so that its links
// point to the same places.  The arrow of the record names is outside
// Windows-1251, so no picture of the site can take such a name.
#pragma once

#include <QString>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo {

// An article of the copy: a section of the section table and a number.
struct TArticle {
    int Section = 0;          // position in SectionPaths
    std::uint32_t Number = 0; // 1..2147483647

    auto operator<=>(
        const TArticle&) const = default; // NOLINT(modernize-use-nullptr): the check misreads the defaulted comparison
    // One number for hashing and sorting: the section first.
    std::uint64_t Key() const { return (static_cast<std::uint64_t>(Section) << 32) | Number; }
};

struct TArticleHash {
    std::size_t operator()(const TArticle& article) const noexcept { return std::hash<std::uint64_t>()(article.Key()); }
};

inline constexpr std::uint32_t LastArticleNumber = 2147483647;

// An article number as text: decimal without leading zeros,
// 1..2147483647; nothing for any other text.
std::optional<std::uint32_t> ArticleNumber(std::string_view digits);

// The section's position of a path segment ("creo"), or -1.
int SectionOfPath(std::string_view segment);
// The section path segment as text: the section folder's name.
std::string SectionPathText(int section);

// The folder as typed (a run's, --update-library's, --search's), without one
// trailing separator ("/" or "\"); a lone separator stays.
QString WithoutTrailingSeparator(QString folder);

// The largest page read back from disk: twice the largest page a run saves,
// so that no page the program wrote is ever refused.
inline constexpr std::size_t MaxPageFileSize = 64u << 20;

// -- Pages --------------------------------------------------------------

// "12.html".
std::string PageFileName(std::uint32_t number);
// The number of such a name; nothing for any other name.
std::optional<std::uint32_t> PageFileNumber(std::string_view fileName);
std::optional<std::uint32_t> PageFileNumber(const QString& fileName);
// "creo/12.html": the page's path below the folder, and below the site's root.
std::string PageRelativePath(TArticle article);

QString SectionFolderPath(const QString& folder, int section);
QString PagePath(const QString& folder, TArticle article);

// The articles whose page the folder holds, sorted: the page files of the
// section folders.  A section folder that is a link is none of the copy's.
std::vector<TArticle> FolderArticles(const QString& folder);

// -- Index pages --------------------------------------------------------

inline constexpr std::string_view IndexPageName = "index.html";
// "creo/index.html".
std::string SectionIndexRelativePath(int section);
QString RootIndexPath(const QString& folder);
QString SectionIndexPath(const QString& folder, int section);

// A link from a page in a section folder (an article or a section's index)
// to a path below the copy's folder: "../" + the path.
std::string LinkFromSectionFolder(std::string_view pathBelowFolder);

// -- The picture folder -------------------------------------------------

inline constexpr std::string_view PictureFolderName = "images";
// The picture folder as the pages in the section folders link to it.
inline constexpr std::string_view PictureFolderLink = "../images";
// The shipped stylesheet and icon in the picture folder.
inline constexpr std::string_view StylesheetFileName = "main.css";
inline constexpr std::string_view IconFileName = "favicon.ico";

QString PictureFolderPath(const QString& folder);

// The records of the picture folder, and their paths in a copy's folder.
extern const QString PictureRecordName; // kelvo32→index.txt
extern const QString LibraryRecordName; // kelvo32→library.txt
extern const QString LibraryNoteName;   // kelvo32→pending.txt
extern const QString SearchRecordName;  // kelvo32→search.txt
QString PictureRecordPath(const QString& folder);
QString LibraryRecordPath(const QString& folder);
QString LibraryNotePath(const QString& folder);
QString SearchRecordPath(const QString& folder);

// The name that a damaged file is set aside under, the numberth tried
// (from 1): <stem>.damaged<extension>, then <stem>.damaged-2<extension>, ...
QString DamagedFileName(const QString& fileName, int number);

// -- The search ---------------------------------------------------------

inline constexpr std::string_view SearchFolderName = "search";
inline constexpr std::string_view SearchScriptName = "search.js";
inline constexpr std::string_view SearchCatalogueName = "catalogue.js";
QString SearchFolderPath(const QString& folder);
// The search script as the copy's index links to it: "search/search.js".
std::string SearchScriptLink();
// A shard file of the search: "w17.js", "t550.js".
QString ShardFileName(char kind, std::uint32_t key);
// The kind and key of such a name; nothing for any other name.
std::optional<std::pair<char, std::uint32_t>> ParseShardFileName(const QString& name);

// -- What stands in the way ---------------------------------------------

// The first of the copy's own entries that is not what the copy needs it to
// be: the picture folder, the search folder or the folder of one of the
// sections given when it is a link (it leads out of the copy), or a record
// of the picture folder when it is there but no plain file (a link, a
// folder, a pipe, a device).  Empty when none is.  Nothing is changed; what
// is missing is made when it is needed.
QString CopyObstacle(const QString& folder, const std::vector<int>& sections);

// The folders of the copy that its partial files may be left in: the
// folder itself, and those of the picture folder, the search folder and the
// section folders that are folders of their own (one that is a link leads
// out of the copy).
std::vector<QString> FoldersOfTheCopy(const QString& folder);

// -- The lock and the partial files -------------------------------------

// The lock file's name: hidden, and apart from every other name of the copy.
extern const QString LockFileName;

// The name of a partial file of a save: ".kelvo32-" + the tag as 16
// lowercase hexadecimal digits + ".part".  A fixed short length, so that
// every name the file system takes can be written through one.
QString PartialFileName(std::uint64_t tag);
// The same names as a wildcard, for a folder listing to narrow them down.
QString PartialFileWildcard();
// Whether a file name is such a name.  The second form takes the name's
// bytes (ASCII as the name is).
bool IsPartialFileName(const QString& name);
bool IsPartialFileName(std::string_view name);

} // namespace kelvo
