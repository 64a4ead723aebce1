// The library step: makes the copy an offline library.  It points the links
// between the folder's saved articles into the copy (see ArticleLinks.h),
// keeps the folder's record of its articles, their titles and their links
// (LibraryRecord.h), and writes the index pages (IndexPages.h).
//
// It runs after every run, and on its own for a folder from the command
// line.  Its work grows with the pages that changed, not with the folder:
// the pages noted as saved since the last step (LibraryJournal.h), the
// pages the record does not know (saved while the step was switched off,
// or by an older version), and the pages that link to a page that came or
// went; every other page is left unread.  The folder's pages are listed
// once, to know which articles it holds.
//
// Every page is replaced whole (WriteWholeFile), so a stop or a crash in
// the middle leaves each page either as it was or as it should be.  What
// a stopped or failed step leaves undone stays noted, and the next step
// does it; doing it twice changes nothing, so the result depends only on
// the folder's pages and the site address.
#pragma once

#include "library/Article.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kelvo {

// Where a step is: reading the folder's records and listing its pages,
// reading and pointing the pages due (Done of Due pages), and writing the
// search's files (Done of Due shards).
enum class TLibraryStage {
    Listing,
    Pages,
    Search,
};

struct TLibraryProgress {
    TLibraryStage Stage = TLibraryStage::Listing;
    std::size_t Done = 0;
    std::size_t Due = 0;
    friend bool operator==(const TLibraryProgress&, const TLibraryProgress&) = default;
};

struct TLibraryStepOptions {
    QString Folder;
    // The site address that links to articles the folder lacks are written
    // with; empty: the one the folder's record names.
    std::string SiteAddress;
    // Every page of the folder is read and pointed again, whatever the
    // record says (the command line's form for a folder).
    bool AllPages = false;
    // At the start, when the pages due are known and after every one of
    // them, and when the search's files are known and after every one of
    // them.
    std::function<void(const TLibraryProgress& progress)> OnProgress;
    // Asked after every page and every file of the search: true ends the
    // step there, its rest noted.  The record, the index pages and the
    // note are written in any case.
    std::function<bool()> Stopped;
};

struct TLibraryStepResult {
    std::size_t PagesDue = 0;
    std::size_t PagesRead = 0;
    std::size_t PagesChanged = 0;
    std::size_t Articles = 0; // in the folder
    bool Stopped = false;
    // The first file that could not be read or written; empty when every
    // one could.
    QString FailedPath;
    bool Complete() const { return !Stopped && FailedPath.isEmpty(); }
};

TLibraryStepResult RunLibraryStep(const TLibraryStepOptions& options);

// Notes a page that a run is about to save, so that its step is done even
// when the run never gets to it.  Throws TFileError.
void NoteSavedPage(const QString& folder, TArticle article);

// The site address that the folder's record names, or empty.
std::string LibrarySiteAddress(const QString& folder);

} // namespace kelvo
