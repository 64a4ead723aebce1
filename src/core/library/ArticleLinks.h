// The links between the articles of the copy: which article, section page
// or home page of the site a link names, and a page with those links
// pointed into the copy.
//
// A link names a place of the site when it is written as a path from the
// site's root ("/creo/12.html"), as an address that begins with a site
// address ("http://site/creo/12.html", scheme and host in any letter case),
// or relative to the page's own address /<section path>/<number>.html
// ("13.html", "../news/5.html"); dot segments are resolved, a "#fragment"
// is kept as written.  The places:
//
//   /<section path>/<number>.html          an article (number 1..2147483647, no leading zeros)
//   /<section path>/, .../index.html       the section's page
//   /, /index.html, the bare site address  the site's home
//
// A link with a query ("?print=1"), to another host or scheme, a network
// path ("//host/..."), an anchor of the page itself ("#top"), an empty one
// and every other link names none of them and is never changed.
//
// In the copy an article link points to "../<section path>/<number>.html"
// when the folder holds that page and to the site address of the article
// when it does not (so that it still works online); a section link to
// "../<section path>/index.html" when the folder holds an article of the
// section, and to the section's site address when it holds none; a home
// link to "../index.html".  Each of
// these forms names the same place again when read back, so pointing a
// page's links anew is idempotent, and a link's new form depends only on
// the place it names, its fragment, the folder's pages and the site address.
#pragma once

#include "library/Article.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

enum class TLinkKind {
    Other,   // not a place of the site that the copy can hold
    Article, // Article
    Section, // Article.Section
    Home,
};

struct TLinkTarget {
    TLinkKind Kind = TLinkKind::Other;
    TArticle Article;
    std::string_view Fragment; // "#..." as written, or empty
};

// The place that the link (an HREF value without the blanks around it)
// names, seen from the article's page.  sites: the site addresses (without
// a trailing "/") whose absolute links count as the site's.
TLinkTarget LinkTarget(std::string_view link, TArticle page, std::span<const std::string> sites);

// The site as the links of the copy see it.
struct TLinkSite {
    // Written into a link to an article the folder does not hold.
    std::string Address;
    // Read as the site besides Address: where the folder's earlier links
    // to the site were written to.
    std::vector<std::string> EarlierAddresses;
};

struct TPointedPage {
    std::string Page;              // the page with its links pointed into the copy; empty unless Changed
    bool Changed = false;          // whether any byte changed
    std::vector<TArticle> Targets; // the other articles it links to, sorted, each once
};

// What the folder holds: an article's page, an article of a section.
struct TFolderHoldings {
    std::function<bool(TArticle)> Article;
    std::function<bool(int section)> Section;
};

// The page's A and AREA links to articles, section pages and the home
// pointed as above; every other byte stays as it is.
TPointedPage PointArticleLinks(std::string_view page, TArticle self, const TFolderHoldings& held,
                               const TLinkSite& site);

// The link to an article as the copy writes it.
std::string LocalArticleLink(TArticle article);
std::string SiteArticleLink(TArticle article, std::string_view siteAddress);
std::string LocalSectionLink(int section);
std::string SiteSectionLink(int section, std::string_view siteAddress);

} // namespace kelvo
