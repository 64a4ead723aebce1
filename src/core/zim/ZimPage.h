// A page of the copy made fit for the ZIM file: UTF-8 instead of
// Windows-1251, and every reference either leading to an entry of the ZIM
// or out of it on purpose.
//
// The references are the values of the attributes that a browser follows
// (HREF of A and AREA, ACTION and FORMACTION, CITE, LONGDESC) or loads
// (SRC, BACKGROUND, LOWSRC, DYNSRC, POSTER, DATA of OBJECT, HREF of LINK
// and BASE), in every tag that has them:
//   - one that stays on the page ("#top") or leads to an entry stays as
//     written: the entries have the paths of the copy's files, so the
//     reader resolves it to the same file;
//   - a followed one with a scheme or to another host stays too;
//   - a followed one that would lead to no entry (a path from the site's
//     root, a page the copy lacks, a place above the copy) points to the
//     site's address of what it names, as the library points a link to an
//     article the copy lacks: it still works online;
//   - a loaded one that the ZIM cannot serve (from another host, from the
//     site, a picture the copy lacks) is dropped with its attribute: a
//     reader offline could not load it, and a ZIM reaches out to nothing.
// The charset declarations of META tags say "utf-8"; a page without one
// gets <meta charset="utf-8"> after its HEAD (or HTML) start tag, or at its
// start.  Nothing else of the page changes but its encoding.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

struct TZimPageSource {
    std::string_view Page;        // the bytes of the page as the copy holds it, Windows-1251
    std::string_view Path;        // its path from the folder's root, "creo/12.html"
    std::string_view SiteAddress; // without a trailing "/"
    // Whether the ZIM has, or will have, an entry at the path (from the
    // folder's root, percent escapes decoded, UTF-8): asked once for each
    // reference that leads inside the folder.
    std::function<bool(const std::string& path)> IsEntry;
};

std::string ZimPage(const TZimPageSource& source);

// The references of a stylesheet (UTF-8 or ASCII): the values of its
// url(...) and of its @import strings, in order, without their quotes and
// the blanks around them.
std::vector<std::string> StyleSheetReferences(std::string_view styleSheet);

} // namespace kelvo
