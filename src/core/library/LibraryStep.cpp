#include "library/LibraryStep.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "library/ArticleLinks.h"
#include "library/IndexPages.h"
#include "library/LibraryJournal.h"
#include "library/LibraryRecord.h"
#include "page/PageTitle.h"
#include "search/SearchUpdate.h"
#include "settings/Settings.h"

#include <algorithm>
#include <array>
#include <exception>
#include <iterator>
#include <set>
#include <unordered_set>

namespace kelvo {
namespace {

using TArticleSet = std::unordered_set<TArticle, TArticleHash>;

class TLibraryStep {
public:
    explicit TLibraryStep(const TLibraryStepOptions& options)
        : FOptions(options)
        , FRecord(TLibraryRecord::Read(options.Folder))
        , FSearch(options.Folder)
    {
    }

    TLibraryStepResult Run();

private:
    // The articles whose page the folder holds.
    void ListPages();
    // The pages to read: noted, unknown, or linking to a page that came or went.
    std::vector<TArticle> DuePages();
    // Reads one page, points its links and keeps what the record needs of it.
    bool VisitPage(TArticle article);
    void WriteIndex();
    void Fail(const QString& path);

    const TLibraryStepOptions& FOptions;
    TLibraryRecord FRecord;
    TSearchUpdate FSearch;
    TArticleSet FHeld;
    std::array<bool, SectionCount> FHeldSections{};
    TLinkSite FSite;
    TLibraryStepResult FResult;
};

void TLibraryStep::Fail(const QString& path)
{
    if (FResult.FailedPath.isEmpty())
        FResult.FailedPath = path;
}

void TLibraryStep::ListPages()
{
    for (const TArticle article : FolderArticles(FOptions.Folder)) {
        FHeld.insert(article);
        FHeldSections[static_cast<std::size_t>(article.Section)] = true;
    }
}

std::vector<TArticle> TLibraryStep::DuePages()
{
    std::set<TArticle> due;
    const std::optional<std::vector<TArticle>> noted = TLibraryJournal::Read(FOptions.Folder);
    // A section that came or went changes the section links, which every
    // page may have: every page is due then.
    std::array<bool, SectionCount> recordSections{};
    for (const auto& [article, entry] : FRecord.Articles)
        recordSections[static_cast<std::size_t>(article.Section)] = true;
    if (FOptions.AllPages || !noted || recordSections != FHeldSections) {
        due.insert(FHeld.begin(), FHeld.end());
        return {due.begin(), due.end()};
    }
    for (const TArticle article : *noted)
        if (FHeld.contains(article))
            due.insert(article);

    // The pages that came (unknown to the record) and went (gone from the folder).
    TArticleSet changed;
    for (const TArticle article : FHeld) {
        if (!FRecord.Articles.contains(article)) {
            changed.insert(article);
            due.insert(article);
        }
    }
    for (const auto& [article, entry] : FRecord.Articles)
        if (!FHeld.contains(article))
            changed.insert(article);

    // The pages that link to one of them, and after a change of the site
    // address every page that still links to the site.
    const bool siteChanged = !FSite.EarlierAddresses.empty();
    for (const auto& [article, entry] : FRecord.Articles) {
        if (!FHeld.contains(article) || due.contains(article))
            continue;
        for (const TArticle target : entry.Targets) {
            if (changed.contains(target) || (siteChanged && !FHeld.contains(target))) {
                due.insert(article);
                break;
            }
        }
    }
    return {due.begin(), due.end()};
}

bool TLibraryStep::VisitPage(TArticle article)
{
    const QString path = PagePath(FOptions.Folder, article);
    const std::optional<std::string> page = ReadWholeFile(path, MaxPageFileSize);
    if (!page) {
        Fail(path);
        return false;
    }
    ++FResult.PagesRead;
    FSearch.Add(article, *page);
    const TFolderHoldings held{[this](TArticle target) { return FHeld.contains(target); },
                               [this](int section) { return FHeldSections[static_cast<std::size_t>(section)]; }};
    TPointedPage pointed = PointArticleLinks(*page, article, held, FSite);
    if (pointed.Changed) {
        try {
            WriteWholeFile(path, pointed.Page);
        } catch (const TFileError& error) {
            Fail(error.Path());
            return false;
        }
        ++FResult.PagesChanged;
    }
    // What the record keeps of a page.  (More work on each page that changed,
    // with its bytes, belongs here.)
    if (pointed.Targets.size() > TLibraryRecord::MaxTargets)
        pointed.Targets.resize(TLibraryRecord::MaxTargets);
    FRecord.Articles[article] = TLibraryRecord::TEntry{PageTitle(*page), std::move(pointed.Targets)};
    return true;
}

void TLibraryStep::WriteIndex()
{
    const auto writeIfChanged = [](const QString& path, const std::string& bytes) {
        if (const std::optional<std::string> present = ReadWholeFile(path, bytes.size()); present && *present == bytes)
            return;
        WriteWholeFile(path, bytes);
    };
    // A section folder gets its index while it holds an article; the index
    // of a section that went goes with it.
    for (int section = 0; section < SectionCount; ++section) {
        if (!IsFolderOfItsOwn(SectionFolderPath(FOptions.Folder, section)))
            continue;
        try {
            const QString path = SectionIndexPath(FOptions.Folder, section);
            if (FHeldSections[static_cast<std::size_t>(section)])
                writeIfChanged(path, SectionIndexPage(FRecord, section));
            else if (FileExists(path))
                RemoveFile(path);
        } catch (const TFileError& error) {
            Fail(error.Path());
        }
    }
    try {
        writeIfChanged(RootIndexPath(FOptions.Folder), RootIndexPage(FRecord));
    } catch (const TFileError& error) {
        Fail(error.Path());
    }
}

TLibraryStepResult TLibraryStep::Run()
{
    FSite.Address = FOptions.SiteAddress.empty() ? FRecord.SiteAddress : FOptions.SiteAddress;
    if (!FRecord.SiteAddress.empty() && FRecord.SiteAddress != FSite.Address)
        FSite.EarlierAddresses.push_back(FRecord.SiteAddress);

    const auto report = [this](TLibraryStage stage, std::size_t done, std::size_t due) {
        if (FOptions.OnProgress)
            FOptions.OnProgress(TLibraryProgress{stage, done, due});
    };
    const auto stopped = [this] {
        if (!FResult.Stopped && FOptions.Stopped && FOptions.Stopped())
            FResult.Stopped = true;
        return FResult.Stopped;
    };
    report(TLibraryStage::Listing, 0, 0);
    ListPages();
    std::vector<TArticle> due = DuePages();
    {
        std::vector<TArticle> held(FHeld.begin(), FHeld.end());
        std::sort(held.begin(), held.end());
        const std::vector<TArticle> forSearch = FSearch.PagesDue(held, due);
        std::vector<TArticle> all;
        all.reserve(due.size() + forSearch.size());
        std::set_union(due.begin(), due.end(), forSearch.begin(), forSearch.end(), std::back_inserter(all));
        due = std::move(all);
    }
    // In the search's order, so that it writes each of its files as soon
    // as their pages are read.
    std::sort(due.begin(), due.end(), TSearchUpdate::InShardOrder);
    FResult.PagesDue = due.size();
    report(TLibraryStage::Pages, 0, due.size());
    std::vector<TArticle> left; // noted for the next step
    for (std::size_t i = 0; i < due.size(); ++i) {
        if (FResult.Stopped) {
            left.push_back(due[i]);
            continue;
        }
        if (!VisitPage(due[i]))
            left.push_back(due[i]);
        report(TLibraryStage::Pages, i + 1, due.size());
        stopped();
    }
    std::erase_if(FRecord.Articles, [this](const auto& item) { return !FHeld.contains(item.first); });
    // Until every page that linked to the earlier site address is pointed
    // anew, the record keeps that address, so that the next step reads
    // their links.
    if (left.empty() && !FSite.Address.empty())
        FRecord.SiteAddress = FSite.Address;
    FResult.Articles = FRecord.Articles.size();

    try {
        FRecord.Write(FOptions.Folder);
    } catch (const TFileError& error) {
        Fail(error.Path());
        left = due; // without the record the next step cannot tell what this one did
    }
    WriteIndex();
    {
        std::set<TArticle> stillDue(left.begin(), left.end());
        const auto onFile = [&](std::size_t done, std::size_t files) {
            report(TLibraryStage::Search, done, files);
            return !stopped();
        };
        for (const TArticle article : FSearch.Write([this](const QString& path) { Fail(path); }, onFile))
            stillDue.insert(article);
        left.assign(stillDue.begin(), stillDue.end());
    }
    try {
        TLibraryJournal::Replace(FOptions.Folder, left);
    } catch (const TFileError& error) {
        Fail(error.Path());
    }
    return FResult;
}

} // namespace

TLibraryStepResult RunLibraryStep(const TLibraryStepOptions& options)
{
    return TLibraryStep(options).Run();
}

void NoteSavedPage(const QString& folder, TArticle article)
{
    TLibraryJournal::Note(folder, article);
}

std::string LibrarySiteAddress(const QString& folder)
{
    return TLibraryRecord::Read(folder).SiteAddress;
}

} // namespace kelvo
