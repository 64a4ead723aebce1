#include "fs/CopyLayout.h"

#include "fs/FileSystem.h"
#include "settings/Settings.h"

#include <QFileInfo>

#include <algorithm>

namespace kelvo {
namespace {

constexpr std::string_view PageExtension = ".html";
const QLatin1String PartialPrefix(".kelvo32-");
const QLatin1String PartialSuffix(".part");
constexpr int PartialTagLength = 16;

QString Latin1(std::string_view name)
{
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

bool IsTagDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

static_assert(PictureFolderLink.starts_with("../") && PictureFolderLink.substr(3) == PictureFolderName);

const QString PictureRecordName = QStringLiteral("kelvo32→index.txt");
const QString LibraryRecordName = QStringLiteral("kelvo32→library.txt");
const QString LibraryNoteName = QStringLiteral("kelvo32→pending.txt");
const QString SearchRecordName = QStringLiteral("kelvo32→search.txt");
const QString LockFileName = QStringLiteral(".kelvo32.lock");

std::optional<std::uint32_t> ArticleNumber(std::string_view digits)
{
    if (digits.empty() || digits.size() > 10 || digits.front() == '0')
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > LastArticleNumber)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

int SectionOfPath(std::string_view segment)
{
    for (std::size_t i = 0; i < SectionPaths.size(); ++i)
        if (SectionPaths[i] == segment)
            return static_cast<int>(i);
    return -1;
}

std::string SectionPathText(int section)
{
    return std::string(SectionPaths.at(static_cast<std::size_t>(section)));
}

QString WithoutTrailingSeparator(QString folder)
{
    if (folder.size() > 1 && (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))))
        folder.chop(1);
    return folder;
}

std::string PageFileName(std::uint32_t number)
{
    return std::to_string(number) + std::string(PageExtension);
}

std::optional<std::uint32_t> PageFileNumber(std::string_view fileName)
{
    if (!fileName.ends_with(PageExtension))
        return std::nullopt;
    return ArticleNumber(fileName.substr(0, fileName.size() - PageExtension.size()));
}

std::optional<std::uint32_t> PageFileNumber(const QString& fileName)
{
    // The longest such name: ten digits and the extension.
    if (fileName.size() > 10 + static_cast<qsizetype>(PageExtension.size()))
        return std::nullopt;
    const QByteArray bytes = fileName.toLatin1();
    return PageFileNumber(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string PageRelativePath(TArticle article)
{
    return SectionPathText(article.Section) + '/' + PageFileName(article.Number);
}

QString SectionFolderPath(const QString& folder, int section)
{
    return JoinPath(folder, Latin1(SectionPaths.at(static_cast<std::size_t>(section))));
}

QString PagePath(const QString& folder, TArticle article)
{
    return JoinPath(SectionFolderPath(folder, article.Section), Latin1(PageFileName(article.Number)));
}

std::vector<TArticle> FolderArticles(const QString& folder)
{
    std::vector<TArticle> articles;
    for (int section = 0; section < SectionCount; ++section) {
        const QString sectionFolder = SectionFolderPath(folder, section);
        if (!IsFolderOfItsOwn(sectionFolder))
            continue; // a section folder that is a link is none of the copy's
        for (const QString& name : FileNamesIn(sectionFolder))
            if (const std::optional<std::uint32_t> number = PageFileNumber(name))
                articles.push_back(TArticle{section, *number});
    }
    std::sort(articles.begin(), articles.end());
    return articles;
}

std::string SectionIndexRelativePath(int section)
{
    return SectionPathText(section) + '/' + std::string(IndexPageName);
}

QString RootIndexPath(const QString& folder)
{
    return JoinPath(folder, Latin1(IndexPageName));
}

QString SectionIndexPath(const QString& folder, int section)
{
    return JoinPath(SectionFolderPath(folder, section), Latin1(IndexPageName));
}

std::string LinkFromSectionFolder(std::string_view pathBelowFolder)
{
    return "../" + std::string(pathBelowFolder);
}

QString PictureFolderPath(const QString& folder)
{
    return JoinPath(folder, Latin1(PictureFolderName));
}

QString PictureRecordPath(const QString& folder)
{
    return JoinPath(PictureFolderPath(folder), PictureRecordName);
}

QString LibraryRecordPath(const QString& folder)
{
    return JoinPath(PictureFolderPath(folder), LibraryRecordName);
}

QString LibraryNotePath(const QString& folder)
{
    return JoinPath(PictureFolderPath(folder), LibraryNoteName);
}

QString SearchRecordPath(const QString& folder)
{
    return JoinPath(PictureFolderPath(folder), SearchRecordName);
}

QString DamagedFileName(const QString& fileName, int number)
{
    const QString extension = QFileInfo(fileName).suffix();
    const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    return fileName.chopped(suffix.size()) + QStringLiteral(".damaged")
        + (number > 1 ? QLatin1Char('-') + QString::number(number) : QString()) + suffix;
}

QString SearchFolderPath(const QString& folder)
{
    return JoinPath(folder, Latin1(SearchFolderName));
}

std::string SearchScriptLink()
{
    return std::string(SearchFolderName) + '/' + std::string(SearchScriptName);
}

QString ShardFileName(char kind, std::uint32_t key)
{
    return QLatin1Char(kind) + QString::number(key) + QStringLiteral(".js");
}

std::optional<std::pair<char, std::uint32_t>> ParseShardFileName(const QString& name)
{
    if (name.size() < 5 || !name.endsWith(QLatin1String(".js"))
        || (name[0] != QLatin1Char('w') && name[0] != QLatin1Char('t')))
        return std::nullopt;
    const QByteArray digits = name.mid(1, name.size() - 4).toLatin1();
    const std::string_view text(digits.constData(), static_cast<std::size_t>(digits.size()));
    const std::optional<std::uint32_t> key = text == "0" ? std::optional<std::uint32_t>(0) : ArticleNumber(text);
    if (!key)
        return std::nullopt;
    return std::pair{static_cast<char>(name[0].unicode()), *key};
}

QString CopyObstacle(const QString& folder, const std::vector<int>& sections)
{
    std::vector<QString> folders{PictureFolderPath(folder), SearchFolderPath(folder)};
    for (const int section : sections)
        folders.push_back(SectionFolderPath(folder, section));
    // (A file where a folder goes is refused when the folder is made.)
    for (const QString& path : folders)
        if (PathKind(path) == TPathKind::Link)
            return path;
    for (const QString& path :
         {PictureRecordPath(folder), LibraryRecordPath(folder), LibraryNotePath(folder), SearchRecordPath(folder)})
        if (const TPathKind kind = PathKind(path); kind != TPathKind::Missing && kind != TPathKind::PlainFile)
            return path;
    return {};
}

std::vector<QString> FoldersOfTheCopy(const QString& folder)
{
    std::vector<QString> folders{folder};
    std::vector<QString> inside{PictureFolderPath(folder), SearchFolderPath(folder)};
    for (int section = 0; section < SectionCount; ++section)
        inside.push_back(SectionFolderPath(folder, section));
    for (QString& path : inside)
        if (IsFolderOfItsOwn(path))
            folders.push_back(std::move(path));
    return folders;
}

QString PartialFileName(std::uint64_t tag)
{
    return PartialPrefix + QStringLiteral("%1").arg(tag, PartialTagLength, 16, QLatin1Char('0')) + PartialSuffix;
}

QString PartialFileWildcard()
{
    return PartialPrefix + QLatin1Char('*') + PartialSuffix;
}

bool IsPartialFileName(std::string_view name)
{
    const std::string_view prefix(PartialPrefix.data(), static_cast<std::size_t>(PartialPrefix.size()));
    const std::string_view suffix(PartialSuffix.data(), static_cast<std::size_t>(PartialSuffix.size()));
    if (name.size() != prefix.size() + PartialTagLength + suffix.size() || !name.starts_with(prefix)
        || !name.ends_with(suffix))
        return false;
    const std::string_view tag = name.substr(prefix.size(), PartialTagLength);
    return std::all_of(tag.begin(), tag.end(), IsTagDigit);
}

bool IsPartialFileName(const QString& name)
{
    // Such a name is ASCII; any other character rules it out.
    if (name.size() != PartialPrefix.size() + PartialTagLength + PartialSuffix.size())
        return false;
    std::string bytes;
    for (const QChar c : name) {
        if (c.unicode() >= 0x80)
            return false;
        bytes.push_back(static_cast<char>(c.unicode()));
    }
    return IsPartialFileName(std::string_view(bytes));
}

} // namespace kelvo
