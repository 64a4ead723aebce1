// Which place of the site a link names, and how a page's links are pointed
// into the copy: every form a link takes, the markup around it, the bytes
// that stay.
#include "library/ArticleLinks.h"

#include <gtest/gtest.h>

#include <set>

using namespace kelvo;

namespace {

// An article is a section and a number; section 0 is creo and 1 is news. Relative links in the
// tests are resolved from this page.
const TArticle Page{0, 12}; // /creo/12.html
const std::string Site = "http://site.example";
const std::string Earlier = "http://old.example:81";

// The folder holds creo/12, creo/13 and news/5, so the sections creo and news.
const std::set<TArticle> Held = {{0, 12}, {0, 13}, {1, 5}};
// The first function tells whether one article is held, the second whether a section has any. The
// second does not look at Held, so a change to that set may need one here too.
const TFolderHoldings Holdings{[](TArticle a) { return Held.contains(a); },
                               [](int section) { return section == 0 || section == 1; }};
// The first address is the one written into links. The list holds addresses that are recognised as
// the same site but are replaced when a link is rewritten.
const TLinkSite LinkSite{Site, {Earlier}};

// When nothing changed, the page passed in is the result, and the Page field is not looked at.
std::string Pointed(const std::string& page)
{
    TPointedPage pointed = PointArticleLinks(page, Page, Holdings, LinkSite);
    return pointed.Changed ? pointed.Page : page;
}

// Wraps the link in a tag and cuts it out again: 9 characters stand before the link and 7 after
// it. This works because the markup around the link must stay as it is; 13.html comes back as the
// 15 characters of ../creo/13.html.
std::string PointedLink(const std::string& link)
{
    const std::string page = "<a href=\"" + link + "\">x</a>";
    const std::string pointed = Pointed(page);
    return pointed.substr(9, pointed.size() - 9 - 7);
}

TEST(ArticleLinks, EachFormOfALinkPointsWhereTheRulesSay)
{
    struct TCase {
        std::string Link;
        std::string Pointed;
    };
    // Links are resolved first and then written in one form, so 13.html also becomes
    // ../creo/13.html although it would have worked. A path that climbs above the root stays at
    // the root: ../../news/./5.html is /news/5.html. Article numbers start at 1, have no leading
    // zero and end at 2147483647; other numbers leave the link alone, as do a query, another
    // scheme and a section name in capitals.
    const TCase cases[] = {
        // An article the folder holds, in every form, with and without a fragment.
        {"/creo/13.html", "../creo/13.html"},
        {"/creo/13.html#c2", "../creo/13.html#c2"},
        {"http://site.example/creo/13.html", "../creo/13.html"},
        {"HTTP://Site.Example/creo/13.html", "../creo/13.html"},
        {"http://old.example:81/news/5.html", "../news/5.html"},
        {"13.html", "../creo/13.html"},
        {"./13.html#x", "../creo/13.html#x"},
        {"../news/5.html", "../news/5.html"},
        {"../../news/./5.html", "../news/5.html"},
        {"/creo/12.html#top", "../creo/12.html#top"},
        // One it lacks: the site's address, so that it still works online.
        {"/creo/14.html", "http://site.example/creo/14.html"},
        {"14.html#c1", "http://site.example/creo/14.html#c1"},
        {"http://old.example:81/creo/14.html", "http://site.example/creo/14.html"},
        {"http://site.example/creo/14.html", "http://site.example/creo/14.html"},
        // Section pages: local while the copy holds an article of the section.
        {"/creo/", "../creo/index.html"},
        {"/news/index.html", "../news/index.html"},
        {"./", "../creo/index.html"},
        {"../creo/index.html", "../creo/index.html"},
        {"/sport/", "http://site.example/sport/"},
        {"http://site.example/sport/index.html", "http://site.example/sport/"},
        // The home.
        {"/", "../index.html"},
        {"http://site.example", "../index.html"},
        {"http://site.example/", "../index.html"},
        {"/index.html#top", "../index.html#top"},
        {"..", "../index.html"},
        // Never changed.
        {"/creo/13.html?print=1", "/creo/13.html?print=1"},
        {"http://other.example/creo/13.html", "http://other.example/creo/13.html"},
        {"https://site.example/creo/13.html", "https://site.example/creo/13.html"},
        {"//site.example/creo/13.html", "//site.example/creo/13.html"},
        {"#top", "#top"},
        {"", ""},
        {"mailto:kelvo@site.example", "mailto:kelvo@site.example"},
        {"javascript:go('/creo/13.html')", "javascript:go('/creo/13.html')"},
        {"/creo/013.html", "/creo/013.html"},
        {"/creo/0.html", "/creo/0.html"},
        {"/creo/2147483648.html", "/creo/2147483648.html"},
        {"/creo/13.htm", "/creo/13.htm"},
        {"/CREO/13.html", "/CREO/13.html"},
        {"/unknown/13.html", "/unknown/13.html"},
        {"/creo/13.html/x", "/creo/13.html/x"},
        {"/creo", "/creo"},
        {"/wog/img/x.gif", "/wog/img/x.gif"},
        {"../images/x.gif", "../images/x.gif"},
        {"http://site.example.evil/creo/13.html", "http://site.example.evil/creo/13.html"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Link);
        const std::string pointed = PointedLink(c.Link);
        // Local results go back in as relative links and the others as full addresses, so this
        // also covers reading the two forms that the code itself writes.
        EXPECT_EQ(pointed, c.Pointed);
        // The new form names the same place: pointing it again changes nothing.
        EXPECT_EQ(PointedLink(pointed), pointed);
    }
}

TEST(ArticleLinks, OnlyTheHrefOfLinkTagsChangesAndEveryOtherByteStays)
{
    // Text inside a title, a comment or a script is not markup, and link, img and abbr are not the
    // tags meant. Of two href attributes in a tag the first counts. A tag inside a quoted
    // attribute value is plain text, blanks within the quotes stay, and a tag that the page's end
    // cuts off is still handled.
    const std::string page
        = "<HTML><HEAD><TITLE><a href=\"/creo/13.html\"></TITLE>\r\n"
          "<link rel=next href=\"/creo/13.html\"></HEAD><BODY>\r\n"
          "<A HREF=\"/creo/13.html\">1</A> <a href='/creo/13.html'>2</a> <a\r\nhref=/creo/13.html>3</a>\n"
          "<area shape=rect coords=\"0,0,1,1\" HREF=\"/creo/13.html\">\n"
          "<a href = \" /creo/13.html \">4</a>\n"
          "<a name=x href=\"/creo/13.html\" href=\"/creo/14.html\">5</a>\n"
          "<a title=\"<a href=/creo/14.html>\" href=\"/creo/13.html\">6</a>\n"
          "<!-- <a href=\"/creo/13.html\"> -->\n"
          "<script>document.write('<a href=\"/creo/13.html\">')</script>\n"
          "<img src=\"/creo/13.html\"> <abbr href=\"/creo/13.html\"> /creo/13.html\n"
          "<a href=\"/creo/13.html\"";
    const std::string expected
        = "<HTML><HEAD><TITLE><a href=\"/creo/13.html\"></TITLE>\r\n"
          "<link rel=next href=\"/creo/13.html\"></HEAD><BODY>\r\n"
          "<A HREF=\"../creo/13.html\">1</A> <a href='../creo/13.html'>2</a> <a\r\nhref=../creo/13.html>3</a>\n"
          "<area shape=rect coords=\"0,0,1,1\" HREF=\"../creo/13.html\">\n"
          "<a href = \" ../creo/13.html \">4</a>\n"
          "<a name=x href=\"../creo/13.html\" href=\"/creo/14.html\">5</a>\n"
          "<a title=\"<a href=/creo/14.html>\" href=\"../creo/13.html\">6</a>\n"
          "<!-- <a href=\"/creo/13.html\"> -->\n"
          "<script>document.write('<a href=\"/creo/13.html\">')</script>\n"
          "<img src=\"/creo/13.html\"> <abbr href=\"/creo/13.html\"> /creo/13.html\n"
          "<a href=\"../creo/13.html\"";
    const TPointedPage pointed = PointArticleLinks(page, Page, Holdings, LinkSite);
    EXPECT_TRUE(pointed.Changed);
    EXPECT_EQ(pointed.Page, expected);
    // Eight of the links that change name article 13, yet it is listed once. Article 14 is missing
    // because it stands only in a second href and inside a title attribute.
    EXPECT_EQ(pointed.Targets, (std::vector<TArticle>{{0, 13}}));
    // The finished page must report no change, so pointing a copy again leaves it alone.
    EXPECT_FALSE(PointArticleLinks(expected, Page, Holdings, LinkSite).Changed);
}

// What looks like a link in the text of an element that a browser reads as
// no markup is text: it stays as it is (in XMP and PLAINTEXT it shows on
// the page), and a link after the element is pointed as ever.  In a
// script, "<!--" and then "<script" make a browser read past the next
// "</script" too.
TEST(ArticleLinks, LinkLikeTextInAnElementOfNoMarkupStays)
{
    const std::string inside = "<a href=\"/creo/13.html\">x</a>";
    const std::string after = "<a href=\"/creo/13.html\">y</a>";
    const std::string afterPointed = "<a href=\"../creo/13.html\">y</a>";
    struct TCase {
        std::string Page;
        std::string Expected;
    } cases[] = {
        {"<xmp>" + inside + "</xmp>" + after, "<xmp>" + inside + "</xmp>" + afterPointed},
        {"<XMP class=x>" + inside + "</Xmp >" + after, "<XMP class=x>" + inside + "</Xmp >" + afterPointed},
        {"<iframe src=\"/x\">" + inside + "</iframe>" + after,
         "<iframe src=\"/x\">" + inside + "</iframe>" + afterPointed},
        {"<noembed>" + inside + "</noembed>" + after, "<noembed>" + inside + "</noembed>" + afterPointed},
        {"<noframes>" + inside + "</noframes>" + after, "<noframes>" + inside + "</noframes>" + afterPointed},
        {"<noscript>" + inside + "</noscript>" + after, "<noscript>" + inside + "</noscript>" + afterPointed},
        {"<plaintext>" + inside + "</plaintext>" + after, "<plaintext>" + inside + "</plaintext>" + after},
        {"<script><!--<script></script>" + inside + "</script>" + after,
         "<script><!--<script></script>" + inside + "</script>" + afterPointed},
        {"<script><!--<SCRIPT>--></script>" + after, "<script><!--<SCRIPT>--></script>" + afterPointed},
        {"<script><!--</script>" + after, "<script><!--</script>" + afterPointed},
        {"<script><!--><script></script>" + after, "<script><!--><script></script>" + afterPointed},
        {"<script><!--<script>" + inside, "<script><!--<script>" + inside},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Page);
        EXPECT_EQ(Pointed(c.Page), c.Expected);
    }
}

TEST(ArticleLinks, ThePagesOtherArticlesAreItsTargetsWhateverTheFolderHolds)
{
    const std::string page = "<a href=/creo/14.html></a><a href=13.html></a><a href=/creo/12.html></a>"
                             "<a href=\"../news/5.html#c\"></a><a href=/creo/14.html?print=1></a><a href=/creo/></a>";
    // The targets come sorted by section and number, not in the page's order: 14 is met first but
    // listed after 13. Article 14 counts although the folder lacks it. The page itself, a link
    // with a query and a section page do not count.
    EXPECT_EQ(PointArticleLinks(page, Page, Holdings, LinkSite).Targets,
              (std::vector<TArticle>{{0, 13}, {0, 14}, {1, 5}}));
}

TEST(ArticleLinks, ASiteAddressThatWouldBreakTheMarkupIsWrittenEncoded)
{
    // The address holds both kinds of quote, angle brackets and an ampersand. Written as they are,
    // they could end the attribute or the tag, so each appears as its percent code, a double quote
    // as %22 for example.
    const TLinkSite odd{"http://a\"b'c<d>e&f.example", {}};
    const TPointedPage pointed = PointArticleLinks("<a href=\"/creo/14.html\">", Page, Holdings, odd);
    EXPECT_EQ(pointed.Page, "<a href=\"http://a%22b%27c%3Cd%3Ee%26f.example/creo/14.html\">");
}

} // namespace
