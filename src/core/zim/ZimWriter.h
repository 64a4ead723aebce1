// The copy as one ZIM file, the offline readers' format (Kiwix on phones
// and desktops), with full-text and title indexes: every article page of
// the folder, the index pages, and the pictures, stylesheets and other
// files that those pages use.
//
// Entries have the paths of the copy's files from the folder's root
// ("creo/12.html", "images/x.gif"), so the pages' relative links lead from
// entry to entry as they lead from file to file (see ZimPage.h for how the
// pages are converted and what happens to references that lead nowhere).
// The articles are the front articles, titled as the index shows them, and
// the only pages in the full-text index (their text as the folder's search
// reads it); the root index page is the main page.  The index pages go in
// without the file-system search, which the reader's own search replaces.  Nothing else
// of the folder goes in (the records, the search data, the lock file).
//
// The folder is held as a run holds it (TFolderLock) from the first read to
// the end of the writing, so that no run changes it meanwhile; the ZIM is
// made under a partial name beside the file and takes the file's name only
// once it is complete, so a stop or a failure leaves no part of it under
// that name (and the file as it was).
//
// Memory: the page at hand and its text, the paths met (for the files that
// pages share), and what libzim holds: its packs of entries until they are
// compressed, its entries' directory and its indexes' buffers.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kelvo {

struct TZimOptions {
    QString Folder; // the copy, without a trailing separator
    QString File;   // the ZIM file to write
    // Where links that lead to no entry go, and what the metadata name as
    // the site ("http://kelvo.example").
    std::string SiteAddress;
    std::string Scraper; // the program and its version, for the metadata
    // After every article: how many are packed of how many.
    std::function<void(std::size_t done, std::size_t due)> OnProgress;
    // Once the pages are in, before libzim finishes the file (compression
    // and indexes, which cannot be stopped).
    std::function<void()> OnFinishing;
    // Asked before every page and once the file is finished: true ends the
    // writing there, with no file.
    std::function<bool()> Stopped;
};

enum class TZimOutcome {
    Written,
    NoFolder,    // the folder is not there
    NotACopy,    // it holds no article page
    NoIndex,     // it holds articles but no index page (copied without the library)
    FolderInUse, // a run holds it
    CannotRead,  // a page of it cannot be read (FailedPath)
    CannotWrite, // the ZIM cannot be written (FailedPath, Reason)
    Stopped,
};

struct TZimResult {
    TZimOutcome Outcome = TZimOutcome::Written;
    QString FailedPath;
    QString Reason;
    std::size_t Articles = 0;   // packed
    std::size_t OtherPages = 0; // the index pages, and other pages that pages link to
    std::size_t Files = 0;      // pictures, stylesheets and the like
    std::uint64_t Size = 0;     // of the ZIM file written
};

TZimResult WriteZim(const TZimOptions& options);

} // namespace kelvo
