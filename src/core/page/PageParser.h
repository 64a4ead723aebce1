// The page scanner: collects the same-site picture references of one page,
// the SRC of every IMG tag and the BACKGROUND of every TD tag, through the
// HTML tokenizer, with thinned progress reports and cancellation.
#pragma once

#include "page/HtmlParser.h"
#include "text/UrlFileName.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kelvo {

class TPageParser {
public:
    using TProgressEvent = std::function<void(TPageParser& Sender)>;

    // masks: the file masks of the enabled picture types ("*.gif", ...);
    // siteBaseAddress: the address that same-site references may begin with.
    TPageParser(std::vector<std::string> masks, std::string siteBaseAddress);

    const std::string* Stream = nullptr;             // the page's bytes; not owned
    std::vector<std::string>* PictureList = nullptr; // receives the references; not owned
    // When set, receives every other spelling (the same reference in other
    // letter case) that the duplicate test dropped, once each, in the order
    // met; emptied by Scan.  Not owned.
    std::vector<std::string>* SpellingList = nullptr;
    std::int32_t Percent = 0;
    TProgressEvent OnProgress;
    // Called while the page is split into elements, before the first
    // report (about every mebibyte of the page), so that the window is
    // served and Cancel can end a long page early.  Percent does not move.
    TProgressEvent OnPump;
    std::string PageName; // a label for progress display

    // Empties PictureList and fills it with the page's accepted references,
    // in the order in which they stand.  The page ends at its first zero
    // byte.  After each element that counts (every element but a tag without
    // parameters) Percent is set, and OnProgress is called when it has risen
    // by 5 or more since the last call, or has reached 100 (once per scan).
    void Scan();
    // Ends the walk of Scan before the next element (called from OnProgress or OnPump).
    void Cancel();

    // Appends one attribute value to PictureList, without its quotes and
    // apostrophes, when it is a same-site picture of an enabled type with no
    // query that the list does not hold yet in any letter case.
    void AddReference(std::string_view value);
    // True when the file name of the reference, in lower case, matches one
    // of the masks of the enabled picture types.
    bool IsPictureName(std::string_view reference) const;

private:
    class TTagCollector;

    // The walk over the elements of a split page: their references and the
    // progress reports.
    void Walk(const TTagCollector& tags);
    // The entry of PictureList equal to the lower-cased reference ignoring
    // letter case, or null.
    const std::string* Listed(const std::string& lowerReference);

    // True when reference lies on the site.
    bool OnSite(std::string_view reference) const;

    std::vector<std::string> FMasks;
    std::string FSiteBaseAddress;
    bool FCancelled = false;

    // The entries of PictureList in lower case with their positions, for
    // the duplicate test; brought up to date whenever the list is not the
    // one they were made for.
    std::unordered_map<std::string, std::size_t> FListed;
    const std::vector<std::string>* FListedFor = nullptr;
    // The spellings given to SpellingList in this scan.
    std::unordered_set<std::string> FSpellings;
};

// "*" matches any run (the empty one too), "?" one character, anything else
// the identical byte.
bool WildcardMatch(std::string_view text, std::string_view pattern);

} // namespace kelvo
