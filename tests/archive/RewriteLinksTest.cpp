/*
 * Checks RewrittenLinks, which turns a page's picture references and two fixed prefixes into
 * ../images links in one pass. Fill builds a map from each case's names, and tables hold the
 * expected pages. Where nothing overlaps, EntryByEntry serves as a slow model: it makes one
 * whole-text pass for each map entry, and random pages must come out the same from both.
 * Overlapping names have a table of their own, because there later passes would change what
 * earlier ones inserted.
 */
#include "archive/Archive.h"
#include "archive/ImageMap.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kelvo {
namespace {

using namespace std::string_literals;

const std::string Base = "http://kelvo.example";

// Every occurrence of what, from the left, without searching inserted text.
std::string ReplaceAll(const std::string& text, const std::string& what, const std::string& by)
{
    // An empty string is found at every place and would not move from forward, so the loop below
    // would not end.
    if (what.empty())
        return text;
    std::string result;
    std::size_t from = 0;
    // Positions refer to the original text and the output grows apart from it. Replacing "ab" by
    // "b" in "aab" gives "ab", and that new "ab" is left alone.
    for (std::size_t at; (at = text.find(what, from)) != std::string::npos; from = at + what.size())
        result += text.substr(from, at - from) + by;
    return result + text.substr(from);
}

// The rewrite as a sequence of whole-text passes: each map entry in the
// map's order, then the two fixed replacements.  The names here hold no "=".
std::string EntryByEntry(std::string page, const TImageMap& map, const std::string& base)
{
    // Each pass also searches what earlier passes inserted. With the names "/wog/img/a/x.gif" and
    // "/x.gif", the first picture becomes "../images/x.gif" and then "../images../images/x.gif",
    // so this model fits only names that do not overlap.
    for (std::size_t i = 0; i < map.Count(); ++i) {
        const std::string line = map.Line(i);
        const std::size_t equals = line.find('=');
        page = ReplaceAll(page, line.substr(0, equals), line.substr(equals + 1));
    }
    // The fixed replacements must follow the entries. Run first, the second one would turn an
    // absolute reference ending in "/wog/img/c/y.gif" into "../images/c/y.gif", and its entry
    // would no longer be found.
    page = ReplaceAll(page, "/wog/styles", "../images");
    return ReplaceAll(page, base + "/wog/img", "../images");
}

// The value is what follows the last "/", or the whole name if there is none, since npos + 1 wraps
// to 0. Names from different folders may thus share one value; nothing here numbers them apart.
void Fill(TImageMap& map, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        map.Add(name, "../images/" + name.substr(name.rfind('/') + 1));
}

struct TRewriteCase {
    const char* Title;
    std::vector<std::string> Names;
    std::string Page;
    std::string Expected;
};

// Pages where names overlap one another, a value or an absolute form: the
// one-pass rewrite replaces each reference whole.
TEST(RewriteLinks, ReplacesEachReferenceWholeWhereNamesOverlap)
{
    // At one place the longest name wins, and scanning goes on behind it. In "/x/q.gif/r.gif" the
    // first name takes 8 bytes, so "/q.gif/r.gif", which begins at byte 2, is not tried. A
    // registered path also takes the site address before it along: the fixed replacement alone
    // would leave "../images/a/x.gif".
    const TRewriteCase cases[] = {
        {"a later entry inside an earlier value",
         {"/wog/img/a/x.gif", "/x.gif"},
         "<img src=\"/wog/img/a/x.gif\"><img src=\"/x.gif\">",
         "<img src=\"../images/x.gif\"><img src=\"../images/x.gif\">"},
        {"a path inside its own absolute form",
         {"/wog/img/a/x.gif", Base + "/wog/img/a/x.gif"},
         "<img src=\"" + Base + "/wog/img/a/x.gif\"> <img src=\"/wog/img/a/x.gif\">",
         "<img src=\"../images/x.gif\"> <img src=\"../images/x.gif\">"},
        {"the absolute form of a registered path",
         {"/wog/img/a/x.gif"},
         "<td background=" + Base + "/wog/img/a/x.gif>",
         "<td background=../images/x.gif>"},
        {"the longest name beginning at a place",
         {"/a.gif", "/a.gifz/c.gif"},
         "/a.gifz/c.gif /a.gif /a.gifz",
         "../images/c.gif ../images/a.gif ../images/a.gifz"},
        {"a name beginning inside an earlier one",
         {"/x/q.gif", "/q.gif/r.gif"},
         "/x/q.gif/r.gif",
         "../images/q.gif/r.gif"},
        {"text inserted by a fixed replacement is not searched again",
         {"/images/x.gif"},
         "/wog/styles/x.gif " + Base + "/wog/img/x.gif",
         "../images/x.gif ../images/x.gif"},
    };
    for (const TRewriteCase& c : cases) {
        SCOPED_TRACE(c.Title);
        TImageMap map;
        Fill(map, c.Names);
        EXPECT_EQ(RewrittenLinks(c.Page, map, Base), c.Expected);
    }
}

// Where no name overlaps another name, a value or a fixed replacement, the
// one-pass rewrite gives exactly what the entry-by-entry passes give.
TEST(RewriteLinks, EqualsEntryByEntryPassesWhereNothingOverlaps)
{
    const std::vector<std::string> twoPictures = {"/wog/img/a/x.gif", "/wog/img/b/x.gif"};
    // Names match by exact bytes here, unlike in Find: "/wog/img/smile.gif" stays, and its
    // absolute form is changed by the fixed replacement only. The page with a zero byte needs the
    // s suffix, since a plain literal would end after its first six bytes.
    const TRewriteCase cases[] = {
        {"two pictures with one file name", twoPictures,
         "<img src=\"/wog/img/a/x.gif\"><img src='/wog/img/b/x.gif'>/wog/img/a/x.gif",
         "<img src=\"../images/x.gif\"><img src='../images/x.gif'>../images/x.gif"},
        {"a reference differing only in letter case",
         {"/wog/img/Smile.GIF"},
         "/wog/img/smile.gif /WOG/IMG/Smile.GIF /wog/img/Smile.GIF " + Base + "/wog/img/smile.gif",
         "/wog/img/smile.gif /WOG/IMG/Smile.GIF ../images/Smile.GIF ../images/smile.gif"},
        {"an absolute reference without its path form",
         {Base + "/wog/img/c/y.gif"},
         "<img src=" + Base + "/wog/img/c/y.gif>",
         "<img src=../images/y.gif>"},
        {"an empty map: the fixed replacements only",
         {},
         "<link href=/wog/styles/main.css><td background=" + Base
             + "/wog/img/f.gif>"
               "<img src=/wog/img/g.gif><a href="
             + Base + "/creo/1.html>",
         "<link href=../images/main.css><td background=../images/f.gif>"
         "<img src=/wog/img/g.gif><a href="
             + Base + "/creo/1.html>"},
        {"the site address in capitals",
         {},
         "HTTP://KELVO.EXAMPLE/wog/img/f.gif /WOG/STYLES/x.css",
         "HTTP://KELVO.EXAMPLE/wog/img/f.gif /WOG/STYLES/x.css"},
        {"bytes outside the replacements untouched",
         {"/wog/img/\xCA\xEE\xF2.gif"},
         "\xCF\xF0\xE8\xE2\xE5\xF2\0<img src=/wog/img/\xCA\xEE\xF2.gif>\r\n\xFF"s,
         "\xCF\xF0\xE8\xE2\xE5\xF2\0<img src=../images/\xCA\xEE\xF2.gif>\r\n\xFF"s},
        {"a page without references", {"/wog/img/a/x.gif"}, "", ""},
        {"nearly a reference",
         {"/wog/img/a/x.gif"},
         "/wog/img/a/x.gi /wog/styl h http://kelvo.exampl/wog/img /wog/img/a/x.gi",
         "/wog/img/a/x.gi /wog/styl h http://kelvo.exampl/wog/img /wog/img/a/x.gi"},
    };
    for (const TRewriteCase& c : cases) {
        SCOPED_TRACE(c.Title);
        TImageMap map;
        Fill(map, c.Names);
        // The model is held to the handwritten result too, so that the random pages below can rely
        // on it.
        EXPECT_EQ(EntryByEntry(c.Page, map, Base), c.Expected);
        EXPECT_EQ(RewrittenLinks(c.Page, map, Base), c.Expected);
    }

    // Long pages assembled at random from references and filler that never
    // put a name against the site address.
    std::mt19937 random(7);
    TImageMap map;
    std::vector<std::string> names;
    // The "/" after the folder number keeps d1 from being a prefix of d10, so no name lies inside
    // another. The absolute names use e folders, whose path forms are not registered.
    for (int k = 0; k < 60; ++k) {
        names.push_back("/wog/img/d" + std::to_string(k) + "/n" + std::to_string(k) + "z.gif");
        if (k % 5 == 0)
            names.push_back(Base + "/wog/img/e" + std::to_string(k) + "/abs" + std::to_string(k) + ".gif");
    }
    names.push_back("/wog/img/\xCA\xEE\xF2.gif");
    Fill(map, names);
    // Many pieces are near misses: an address cut short, a name without its last letter, a name in
    // capitals. The zero byte is built by count because a literal would give an empty string.
    const std::vector<std::string> filler = {
        "<img src=\"",
        "\">",
        "<td background='",
        "'>",
        "</td></tr>",
        " \xC0\xE1\xE2\xE3 ",
        std::string(1, '\0'),
        "/",
        "h",
        "http://kelvo.exa",
        "/wog/img/",
        "=",
        "../images/",
        "/wog/styles/main.css",
        Base + "/wog/img/zz.gif",
        "/WOG/IMG/D1/N1Z.GIF",
        "/wog/img/d1/n1z.gi",
    };
    for (int round = 0; round < 50; ++round) {
        std::string page;
        std::uniform_int_distribution<std::size_t> pickName(0, names.size() - 1);
        std::uniform_int_distribution<std::size_t> pickFiller(0, filler.size() - 1);
        // About one piece in three is a name. Pieces join with nothing between them, so a cut
        // piece often runs straight into a whole reference.
        for (int piece = 0; piece < 300; ++piece)
            page += (random() % 3 == 0) ? names[pickName(random)] : filler[pickFiller(random)];
        // ASSERT stops at the first page that differs and prints it whole.
        ASSERT_EQ(RewrittenLinks(page, map, Base), EntryByEntry(page, map, Base)) << page;
    }
}

TEST(RewriteLinks, WithoutASiteAddressOnlyPathsAreReplaced)
{
    TImageMap map;
    Fill(map, {"/wog/img/a/x.gif"});
    // With an empty address the second fixed replacement shrinks to "/wog/img", so
    // "/wog/img/b.gif" is rewritten though it is not in the map. With an address given, such a
    // path stays as it is.
    EXPECT_EQ(RewrittenLinks("/wog/img/a/x.gif /wog/styles/s.css /wog/img/b.gif", map, ""),
              "../images/x.gif ../images/s.css ../images/b.gif");
}

} // namespace
} // namespace kelvo
