// The pages whose library step is still due: a run notes every page before
// it saves it, and the step takes the note back once the page and the pages
// that link to it are pointed into the copy.  A run stopped, killed or
// crashed before its step ends leaves the note, and the next step does the
// work that was left.
//
// The note is the text file LibraryNoteName in the picture folder: one article per
// line ("creo/12"), each line ended by CR LF.  A line not in that form, or
// cut short, is dropped; a note larger than MaxSize means every page of the
// folder.  No note: nothing is due.
#pragma once

#include "library/Article.h"

#include <QString>

#include <optional>
#include <vector>

namespace kelvo {

class TLibraryJournal {
public:
    static constexpr std::size_t MaxSize = 64u << 20;

    // Adds the article to the folder's note; a note with other names (hard
    // links) becomes a file of its own first.  Throws TFileError.
    static void Note(const QString& folder, TArticle article);

    // The articles noted (sorted, each once); nothing when the note is too
    // large to say (every page is due then).
    static std::optional<std::vector<TArticle>> Read(const QString& folder);

    // Leaves exactly these articles noted: no note at all when there are
    // none.  Throws TFileError.
    static void Replace(const QString& folder, const std::vector<TArticle>& articles);
};

} // namespace kelvo
