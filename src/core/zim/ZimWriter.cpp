#include "zim/ZimWriter.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "library/IndexPages.h"
#include "search/SearchFrame.h"
#include "search/SearchText.h"
#include "search/SearchUpdate.h"
#include "settings/Settings.h"
#include "text/Cp1251.h"
#include "zim/ZimItems.h"
#include "zim/ZimMetadata.h"
#include "zim/ZimPage.h"
#include "zim/ZimReference.h"

#include <zim/writer/creator.h>

#include <QFile>
#include <QFileInfo>

#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace kelvo {
namespace {

// The largest stylesheet whose references are followed.
constexpr std::size_t MaxStyleSheetSize = 16u << 20;
// The size of the ZIM's illustration, in pixels each way.
constexpr unsigned IllustrationSize = 48;

std::string Utf8FromCp1251(std::string_view bytes)
{
    std::string text;
    AppendUtf8FromCp1251(text, bytes);
    return text;
}

// The files of the folder that the ZIM takes, found as the pages name
// them: the articles, known from the listing, and every other file that a
// page (or a stylesheet) leads to, met once each and queued to be packed.
class TZimContent {
public:
    TZimContent(QString folder, const std::vector<TArticle>& articles)
        : FFolder(std::move(folder))
    {
        FArticlePaths.reserve(articles.size());
        for (const TArticle article : articles)
            FArticlePaths.insert(PageRelativePath(article));
    }

    QString FileOf(const std::string& path) const { return JoinPath(FFolder, QString::fromStdString(path)); }

    bool IsEntry(const std::string& path)
    {
        if (FArticlePaths.contains(path))
            return true;
        const auto known = FDecided.find(path);
        if (known != FDecided.end())
            return known->second;
        const bool entry = Admissible(path);
        FDecided.emplace(path, entry);
        if (entry)
            (ZimMimeType(path) == "text/html" ? FPages : FFiles).push_back(path);
        return entry;
    }

    std::optional<std::string> NextPage() { return Next(FPages); }
    std::optional<std::string> NextFile() { return Next(FFiles); }

private:
    static std::optional<std::string> Next(std::deque<std::string>& queue)
    {
        if (queue.empty())
            return std::nullopt;
        std::string path = std::move(queue.front());
        queue.pop_front();
        return path;
    }

    // A regular file of the folder's own (no link on the way), and none of
    // what the folder keeps for itself: its lock file, partial files, the
    // data of the file-system search.
    bool Admissible(const std::string& path) const
    {
        if (path.empty() || path.back() == '/' || path.find('\0') != std::string::npos)
            return false;
        const QString text = QString::fromStdString(path);
        if (text.toStdString() != path)
            return false; // no UTF-8: no file has that name
        const QStringList segments = text.split(QLatin1Char('/'));
        for (const QString& segment : segments)
            if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
                || segment.contains(QLatin1Char('\\')) || segment.contains(QLatin1Char(':')))
                return false; // nothing that could lead out of the folder on any system
        const QString searchFolder = QString::fromLatin1(SearchFolderName.data(),
                                                         static_cast<qsizetype>(SearchFolderName.size()));
        if (segments.size() > 1 && segments.first() == searchFolder)
            return false;
        const QString& name = segments.last();
        if (name == LockFileName || IsPartialFileName(name))
            return false;
        QString at = FFolder;
        for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
            at = JoinPath(at, segments[i]);
            if (!IsFolderOfItsOwn(at))
                return false;
        }
        return FileExists(JoinPath(at, name));
    }

    QString FFolder;
    std::unordered_set<std::string> FArticlePaths;
    std::unordered_map<std::string, bool> FDecided;
    std::deque<std::string> FPages; // other than articles
    std::deque<std::string> FFiles;
};

QByteArray Illustration()
{
    QFile file(QStringLiteral(":/ZIM_ILLUSTRATION_48"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// libzim says on standard output what it does as it finishes a file; the
// program's output is its own.  Silenced while it lives.
class TQuietStandardOutput {
public:
    TQuietStandardOutput()
        : FBuffer(std::cout.rdbuf(nullptr))
    {
    }
    ~TQuietStandardOutput()
    {
        std::cout.rdbuf(FBuffer);
        std::cout.clear();
    }
    TQuietStandardOutput(const TQuietStandardOutput&) = delete;
    TQuietStandardOutput& operator=(const TQuietStandardOutput&) = delete;

private:
    std::streambuf* FBuffer;
};

TZimResult Refused(TZimOutcome outcome, QString path = {}, QString reason = {})
{
    TZimResult result;
    result.Outcome = outcome;
    result.FailedPath = std::move(path);
    result.Reason = std::move(reason);
    return result;
}

// The writing itself, with the folder held and its content known.
class TZimWriting {
public:
    TZimWriting(const TZimOptions& options, const std::vector<TArticle>& articles, TZimContent& content)
        : FOptions(options)
        , FArticles(articles)
        , FContent(content)
    {
    }

    TZimResult Write()
    {
        TPartialFile output(FOptions.File);
        zim::writer::Creator creator;
        creator.configIndexing(true, std::string(ZimLanguage));
        const QByteArray outputPath = QFile::encodeName(output.Path());
        creator.startZimCreation(outputPath.toStdString());
        // The reader's search finds what the folder's search finds: the
        // articles' own text and their comments, not the site's frame.
        FFrame = TSearchUpdate(FOptions.Folder).Frame(FArticles);

        for (std::size_t i = 0; i < FArticles.size(); ++i) {
            if (Stopped())
                return Refused(TZimOutcome::Stopped);
            const TArticle article = FArticles[i];
            const QString file = PagePath(FOptions.Folder, article);
            const std::optional<std::string> page = ReadWholeFile(file, MaxPageFileSize);
            if (!page)
                return Refused(TZimOutcome::CannotRead, file);
            AddPage(creator, PageRelativePath(article), *page, &article);
            if (!AddFiles(creator))
                return Refused(TZimOutcome::CannotRead, FFailedPath);
            if (FOptions.OnProgress)
                FOptions.OnProgress(i + 1, FArticles.size());
        }
        while (const std::optional<std::string> path = FContent.NextPage()) {
            if (Stopped())
                return Refused(TZimOutcome::Stopped);
            const QString file = FContent.FileOf(*path);
            const std::optional<std::string> page = ReadWholeFile(file, MaxPageFileSize);
            if (!page)
                return Refused(TZimOutcome::CannotRead, file);
            AddPage(creator, *path, WithoutFolderSearch(*page), nullptr);
            if (!AddFiles(creator))
                return Refused(TZimOutcome::CannotRead, FFailedPath);
        }

        TZimFacts facts;
        facts.SiteAddress = FOptions.SiteAddress;
        facts.Articles = FArticles.size();
        facts.Pictures = FPictures > 0;
        facts.Date = QDate::currentDate();
        facts.Scraper = FOptions.Scraper;
        for (const auto& [name, value] : ZimMetadata(facts))
            creator.addMetadata(name, value);
        creator.addIllustration(IllustrationSize, Illustration().toStdString());
        creator.setMainPath(std::string(IndexPageName));

        if (FOptions.OnFinishing)
            FOptions.OnFinishing();
        {
            const TQuietStandardOutput quiet;
            creator.finishZimCreation();
        }
        if (Stopped())
            return Refused(TZimOutcome::Stopped);
        output.Commit();

        TZimResult result;
        result.Articles = FArticles.size();
        result.OtherPages = FOtherPages;
        result.Files = FFiles;
        result.Size = static_cast<std::uint64_t>(QFileInfo(FOptions.File).size());
        return result;
    }

private:
    bool Stopped() const { return FOptions.Stopped && FOptions.Stopped(); }

    void AddPage(zim::writer::Creator& creator, const std::string& path, std::string_view page, const TArticle* article)
    {
        const TSearchPage text = SearchPageText(page);
        TZimPageEntry entry;
        entry.Path = path;
        entry.Title = Utf8FromCp1251(text.Title);
        if (entry.Title.empty() && article) {
            const std::string_view section = SectionTitles.at(static_cast<std::size_t>(article->Section));
            entry.Title = std::string(section) + ' ' + std::to_string(article->Number);
        }
        entry.Html = ZimPage({page, path, FOptions.SiteAddress,
                              [this](const std::string& reference) { return FContent.IsEntry(reference); }});
        entry.Front = article != nullptr;
        if (article)
            entry.Index = std::make_shared<const TZimIndexText>(
                TZimIndexText{entry.Title, Utf8FromCp1251(SearchedText(ArticleText(text, FFrame)))});
        else
            ++FOtherPages;
        creator.addItem(ZimPageItem(std::move(entry)));
    }

    // The files that the pages led to so far, and the files their
    // stylesheets lead to; false, with FFailedPath, when a stylesheet
    // cannot be read.
    bool AddFiles(zim::writer::Creator& creator)
    {
        while (const std::optional<std::string> path = FContent.NextFile()) {
            const QString file = FContent.FileOf(*path);
            const std::string type = ZimMimeType(*path);
            if (type == "text/css") {
                const std::optional<std::string> sheet = ReadWholeFile(file, MaxStyleSheetSize);
                if (!sheet) {
                    FFailedPath = file;
                    return false;
                }
                for (const std::string& reference : StyleSheetReferences(*sheet)) {
                    const TZimReference resolved = ResolveZimReference(reference, *path);
                    if (resolved.Kind == TZimReference::TKind::Local)
                        FContent.IsEntry(resolved.Path);
                }
            }
            if (type.starts_with("image/"))
                ++FPictures;
            ++FFiles;
            creator.addItem(ZimFileItem(*path, file));
        }
        return true;
    }

    const TZimOptions& FOptions;
    const std::vector<TArticle>& FArticles;
    TFrame FFrame;
    TZimContent& FContent;
    std::size_t FOtherPages = 0;
    std::size_t FFiles = 0;
    std::size_t FPictures = 0;
    QString FFailedPath;
};

} // namespace

TZimResult WriteZim(const TZimOptions& options)
{
    if (!DirectoryExists(options.Folder))
        return Refused(TZimOutcome::NoFolder, options.Folder);
    // Held as a run holds it.  A folder that cannot hold the lock file
    // cannot be written by a run either: it is read as it is.
    TFolderLock::TFailure failure = TFolderLock::TFailure::CannotWrite;
    const std::unique_ptr<TFolderLock> lock = TFolderLock::Acquire(options.Folder, &failure);
    if (!lock && failure == TFolderLock::TFailure::InUse)
        return Refused(TZimOutcome::FolderInUse, options.Folder);

    const std::vector<TArticle> articles = FolderArticles(options.Folder);
    if (articles.empty())
        return Refused(TZimOutcome::NotACopy, options.Folder);
    TZimContent content(options.Folder, articles);
    if (!content.IsEntry(std::string(IndexPageName)))
        return Refused(TZimOutcome::NoIndex, RootIndexPath(options.Folder));

    try {
        return TZimWriting(options, articles, content).Write();
    } catch (const TFileError& error) {
        return Refused(TZimOutcome::CannotWrite, error.Path(), error.Reason());
    } catch (const std::exception& error) {
        // libzim's failures: the file system's, or its own.
        return Refused(TZimOutcome::CannotWrite, options.File, QString::fromLocal8Bit(error.what()));
    }
}

} // namespace kelvo
