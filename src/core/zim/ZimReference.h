// Where a reference of a page of the copy leads once the copy is one ZIM
// file: the entries of the ZIM are the copy's files under their paths
// relative to the folder ("creo/12.html", "images/a b.gif"), so a relative
// reference that leads to a file of the copy in the folder leads to its
// entry in the ZIM as well, and a reader resolves it as a browser does
// from the file system.
#pragma once

#include <string>
#include <string_view>

namespace kelvo {

struct TZimReference {
    enum class TKind {
        Here,    // empty, or only a "#fragment" or a "?query": the page itself
        Away,    // with a scheme ("http:", "mailto:", ...) or a network path ("//host/...")
        Site,    // a path from the site's root ("/creo/12.html"): no file of the copy
        Local,   // relative, inside the folder: Path names the file it leads to
        Outside, // relative, but no file of the folder: above its root, an empty
                 // segment, or one whose escapes decode to a separator or a zero byte
    };
    TKind Kind = TKind::Here;
    // Local: the path from the folder's root, percent escapes decoded (the
    // bytes a reader looks the entry up by), dot segments resolved: none
    // left, no segment with "\\" or a zero byte, not from the root.
    std::string Path;
};

// The reference (an attribute's value with its character references
// decoded, the blanks around it dropped) as seen from the page at pagePath,
// a path from the folder's root.
TZimReference ResolveZimReference(std::string_view reference, std::string_view pagePath);

// The site's address of what the reference names, taken from the site's
// page at the same path as the page: siteAddress (no trailing "/") + the
// path resolved from "/" + pagePath, with its query and fragment as
// written.  For a Site, Local or Outside reference.
std::string SiteAddressOfReference(std::string_view reference, std::string_view pagePath, std::string_view siteAddress);

} // namespace kelvo
