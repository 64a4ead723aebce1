// The rule of the demo site and the pages it serves.
#include "DemoSite.h"

#include "DemoRandom.h"
#include "DemoText.h"

#include "settings/Settings.h"
#include "text/Cp1251.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace kelvo::demo {
namespace {

// r = Mix32(n) % 100 picks the section: below the first bound absent
// everywhere, then one band per section.
struct TBand {
    // Exclusive upper bound on r. The first band whose Upper exceeds r wins, so the bounds must
    // rise from row to row. For r = 86 the bounds 20, 50, 70 and 85 are passed over and 87
    // matches, which gives section 2.
    std::uint32_t Upper;
    int Section;
};
// A section's share of the numbers is the gap to the row before: 30 in 100 for section 0, 2 in 100
// for section 2, 3 in 100 for section 9. The last bound must stay 100 so that every remainder
// finds a band. HelpText states the same bounds in prose, and moving one changes which pages
// exist.
constexpr std::array<TBand, 11> Bands = {{
    {20, TDemoSite::NoSection},
    {50, 0},
    {70, 1},
    {85, 6},
    {87, 2},
    {89, 3},
    {91, 4},
    {93, 5},
    {95, 7},
    {97, 8},
    {100, 9},
}};

std::string Decimal(std::uint64_t value)
{
    // The largest 64-bit value has 20 digits, so the conversion always fits and its error code
    // needs no check. std::to_chars writes no terminating zero; result.ptr marks the end of the
    // digits.
    char buffer[24];
    auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    return std::string(buffer, result.ptr);
}

// Keeps just the last two decimal digits, padded with a zero: 7 gives "07" and 123 gives "23". The
// value must not be negative, or the characters computed from it are no digits.
std::string TwoDigits(int value)
{
    std::string s(2, '0');
    s[0] = static_cast<char>('0' + value / 10 % 10);
    s[1] = static_cast<char>('0' + value % 10);
    return s;
}

// The shared pictures of the site.
constexpr std::array<std::string_view, 10> Smileys = {
    "Smile.GIF", "wink.gif",  "biggrin.gif", "lol.gif",  "sad.gif",
    "cool.gif",  "angry.gif", "beer.gif",    "rofl.gif", "shock.gif",
};
// Runs parallel to Smileys: one index serves both arrays, so an entry added or moved in one must
// be added or moved in the other.
constexpr std::array<std::string_view, 10> SmileyAlts = {
    ":)", ";)", ":D", ":-)))", ":(", "8)", ":-E", "[_]", ":-))))", ":-O",
};

// WriteComment casts a random number below 3 to this type, so the values must stay 0, 1 and 2
// without a gap.
enum class TQuote { Double, Single, None };

// Nothing is escaped. A value must not contain the quote it is wrapped in, and with None it must
// also be free of spaces and '>', which would end the attribute early.
std::string Quoted(std::string_view value, TQuote quote)
{
    switch (quote) {
    case TQuote::Double:
        return '"' + std::string(value) + '"';
    case TQuote::Single:
        return '\'' + std::string(value) + '\'';
    case TQuote::None:
        break;
    }
    return std::string(value);
}

// Appends page text and keeps the list of picture references written.
class TPageWriter {
public:
    // The writer holds references only and owns nothing, so both the text and the list must
    // outlive it. WritePage uses two writers at once, each with its own pair.
    TPageWriter(std::string& out, std::vector<TPictureReference>& refs)
        : Out(out)
        , Refs(refs)
    {
    }

    TPageWriter& operator<<(std::string_view text)
    {
        Out += text;
        return *this;
    }
    // A single char would also convert to this overload and come out as its numeric code, so
    // punctuation is passed as a string even when it is one character long.
    TPageWriter& operator<<(std::uint64_t number)
    {
        Out += Decimal(number);
        return *this;
    }

    // open + raw + rest, where open ends with "SRC=" of an IMG tag or
    // "BACKGROUND=" of a TD tag in whatever letter case.
    void Ref(std::string_view tag, std::string_view open, const std::string& raw, std::string_view rest)
    {
        // The three parts go out exactly as given, and the same raw value is then recorded, so the
        // list cannot drift from the text. Accepted is left alone here because it depends on the
        // other references of the page; MarkAccepted settles it at the end.
        Out += open;
        Out += raw;
        Out += rest;
        TPictureReference r;
        r.Tag = std::string(tag);
        r.Raw = raw;
        // Raw keeps the quotes as they stand in the page, Reference drops them. That way "/a.gif"
        // in double quotes, in single quotes or in none yields the same Reference.
        for (char c : raw)
            if (c != '"' && c != '\'')
                r.Reference += c;
        // References are kept in the order they are written. MarkAccepted relies on it, since of
        // several equal ones the first is taken.
        Refs.push_back(std::move(r));
    }
    void Img(std::string_view open, const std::string& raw, std::string_view rest) { Ref("IMG", open, raw, rest); }
    void Td(std::string_view open, const std::string& raw, std::string_view rest) { Ref("TD", open, raw, rest); }

    std::size_t Size() const { return Out.size(); }

private:
    std::string& Out;
    std::vector<TPictureReference>& Refs;
};

// What a page scanner with all three picture types enabled takes.
void MarkAccepted(std::vector<TPictureReference>& refs, std::string_view base)
{
    // These pointers lead into the Reference strings of refs itself, which stay valid because the
    // loop neither adds nor removes elements.
    std::vector<const std::string*> taken;
    for (TPictureReference& r : refs) {
        const std::string& s = r.Reference;
        r.Accepted = false;
        if (s.empty())
            continue;
        // Compared with accepted references only. One that was turned down earlier is not in the
        // list and so cannot block a later one.
        if (std::any_of(taken.begin(), taken.end(), [&](const std::string* t) { return SameText1251(*t, s); }))
            continue;
        const bool absolute = !base.empty() && s.size() > base.size() && s.compare(0, base.size(), base) == 0
            && s[base.size()] == '/';
        // Turns down references relative to the page, such as img/spacer.gif, and absolute ones to
        // other hosts, such as the banner.
        if (s[0] != '/' && !absolute)
            continue;
        // This drops the count.gif and rate.png references, whose names would otherwise pass once
        // the query was cut off.
        if (s.find('?') != std::string::npos)
            continue;
        const std::size_t slash = s.rfind('/');
        // Lower-casing the name lets "Smile.GIF" and "_Photo.JPG" through the masks below. The
        // .jpeg picture still fails, since ".jpeg" does not end with ".jpg".
        const std::string name = AsciiLowerCase(slash == std::string::npos ? s : s.substr(slash + 1));
        auto endsWith = [&](std::string_view tail) {
            return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        };
        if (endsWith(".gif") || endsWith(".jpg") || endsWith(".png")) {
            r.Accepted = true;
            taken.push_back(&s);
        }
    }
}

// PlanPage sorts the chosen kinds by these values, so the order of declaration is the order in
// which the pictures stand in the article.
enum class TArt { Jpg, Png, Gif, Photo, Cyrillic };

// Holds the layout decisions of a page before any text is written. They are made together because
// the limit on same-site pictures can only be kept when all of them are known.
struct TPagePlan {
    bool Bare = false; // the print version: no same-site pictures
    int Grad = 0;      // grad<0..2>.gif
    int LineH = 0;     // line_h<1..2>.gif behind the banner, 0 for none
    int LineV = 0;     // line_v<1..2>.gif behind the menu, 0 for none
    bool Dots = false; // pnt1x9.gif between the menu items
    bool Up = false;   // the up button at the foot
    // Indexes into the Smileys array, without duplicates. The first one has a special part: it
    // closes the article and returns in capitals in the first comment.
    std::vector<int> Smileys;
    std::vector<TArt> Art;
    bool Jpeg = false;      // a .jpeg picture, which matches no mask
    bool RateQuery = false; // an absolute reference with a query
    // The size in bytes up to which WritePage adds comments. It is a goal and no limit: a long
    // article may pass it before the first comment, and the last comment may overshoot it.
    std::size_t Target = 0;
    int Paragraphs = 0;
};

// Each draw advances the one generator of the page, so adding, removing or reordering a draw here
// changes everything drawn later, the title and the text included. The same number gives the same
// page only as long as this order stands.
TPagePlan PlanPage(TRandom& rnd)
{
    TPagePlan plan;
    plan.Bare = rnd.Percent(8);
    plan.Grad = rnd.Between(0, 2);
    plan.LineH = rnd.Percent(60) ? rnd.Between(1, 2) : 0;
    plan.LineV = rnd.Percent(60) ? rnd.Between(1, 2) : 0;
    plan.Dots = rnd.Percent(30);
    plan.Up = rnd.Percent(50);
    const int smileys = rnd.Between(1, 2);
    // An index drawn a second time is thrown away and drawn again, so the loop ends with one or
    // two different smileys.
    while (static_cast<int>(plan.Smileys.size()) < smileys) {
        const int s = static_cast<int>(rnd.Below(Smileys.size()));
        if (std::find(plan.Smileys.begin(), plan.Smileys.end(), s) == plan.Smileys.end())
            plan.Smileys.push_back(s);
    }
    const std::uint32_t artRoll = rnd.Below(100);
    // The roll gives no picture in 20 of 100 cases, one in 35, two in 30 and three in 15.
    const int artCount = artRoll < 20 ? 0 : artRoll < 55 ? 1 : artRoll < 85 ? 2 : 3;
    // Four kinds are there at the least, so taking up to three from the front below stays inside
    // the vector.
    std::vector<TArt> kinds = {TArt::Jpg, TArt::Png, TArt::Gif, TArt::Photo};
    if (rnd.Percent(12))
        kinds.push_back(TArt::Cyrillic);
    // A shuffle from the back: each place is swapped with a random one at or before it. The loop
    // stops at index 1, which also keeps the unsigned index from running below zero.
    for (std::size_t i = kinds.size() - 1; i > 0; --i)
        std::swap(kinds[i], kinds[rnd.Below(static_cast<std::uint32_t>(i + 1))]);
    plan.Art.assign(kinds.begin(), kinds.begin() + artCount);
    std::sort(plan.Art.begin(), plan.Art.end());
    plan.Jpeg = rnd.Percent(15);
    plan.RateQuery = rnd.Percent(30);
    const double u = rnd.Unit();
    // Squaring the draw favours small pages. A draw of 0.5 adds 50 * 1024 * 0.25 = 12800 bytes to
    // the minimum, a quarter of the range instead of half.
    plan.Target = TDemoSite::MinPageSize + static_cast<std::size_t>(50.0 * 1024 * u * u);
    plan.Paragraphs = rnd.Between(3, 10);
    // At most eight same-site pictures on a page: the logo and the header's
    // background, the other backgrounds, the button, the dots, the smileys
    // and the article's own.
    auto count = [&] {
        // The .jpeg picture and the one with a query are left out, since MarkAccepted turns both
        // down. The fullest plan counts 2 + 1 + 1 + 1 + 1 + 2 + 3 = 11; giving up the dots, the
        // button and the second smiley in turn brings it to 8.
        return 2 + (plan.LineH > 0) + (plan.LineV > 0) + plan.Up + plan.Dots + plan.Smileys.size() + plan.Art.size();
    };
    if (count() > 8)
        plan.Dots = false;
    if (count() > 8)
        plan.Up = false;
    // Shortening to one keeps the first smiley, the one that WriteArticle and the first comment
    // use.
    if (count() > 8)
        plan.Smileys.resize(1);
    if (count() > 8)
        plan.LineH = 0;
    // Applied after all draws, so a bare page uses up as many random numbers in this function as
    // it would with pictures. Up, LineH and LineV keep their values, which is why the writers must
    // test Bare beside them.
    if (plan.Bare) {
        plan.Smileys.clear();
        plan.Art.clear();
        plan.Jpeg = false;
        plan.Dots = false;
    }
    return plan;
}

// The suffix differs for each kind, so the pictures of one article never share a path, and the
// page number keeps those of different articles apart.
std::string ArtPath(std::uint32_t number, TArt art)
{
    const std::string n = Decimal(number);
    switch (art) {
    case TArt::Jpg:
        return "/wog/img/art/" + n + "_1.jpg";
    case TArt::Png:
        return "/wog/img/art/" + n + "_2.png";
    case TArt::Gif:
        return "/wog/img/art/" + n + "_3.gif";
    case TArt::Photo:
        return "/wog/img/art/" + n + "_Photo.JPG";
    case TArt::Cyrillic:
        return "/wog/img/art/" + n + "_" + DemoTexts().CatWord + ".jpg";
    }
    return {};
}

// Keeps the letter case of the table, so index 0 gives a name with a capital S and the extension
// GIF.
std::string SmileyPath(int index)
{
    return "/wog/img/smiles/" + std::string(Smileys[static_cast<std::size_t>(index)]);
}

// Sentences are drawn independently, so the same one may come twice in a paragraph. A count of
// zero or less gives an empty string and draws nothing.
std::string Paragraph(TRandom& rnd, int sentences)
{
    const TDemoTexts& t = DemoTexts();
    std::string p;
    for (int i = 0; i < sentences; ++i) {
        if (i > 0)
            p += ' ';
        p += t.Sentences[rnd.Below(static_cast<std::uint32_t>(t.Sentences.size()))];
    }
    return p;
}

void WriteHead(TPageWriter& w, std::uint32_t number, int section, const std::string& title)
{
    const TDemoTexts& t = DemoTexts();
    w << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
      << "<HTML>\r\n<HEAD>\r\n<meta charset=windows-1251>\r\n"
      << "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">\r\n"
      << "<TITLE>" << t.SiteName << " :: " << t.SectionTitles[static_cast<std::size_t>(section)] << " :: " << title
      << "</TITLE>\r\n"
      << "<link rel=stylesheet href=\"/wog/styles/main.css\">\r\n"
      << "<SCRIPT LANGUAGE=\"JavaScript\">var page = " << number << ";</SCRIPT>\r\n"
      << "</HEAD>\r\n"
      << "<BODY BGCOLOR=#FFFFFF LEFTMARGIN=0 TOPMARGIN=0 MARGINWIDTH=0 MARGINHEIGHT=0>\r\n"
      << "<A NAME=top></A>\r\n";
}

void WriteTop(TPageWriter& w, const TPagePlan& plan, std::uint32_t number, TRandom& rnd)
{
    const TDemoTexts& t = DemoTexts();
    // Drawn once and used both in the link and in the picture's address, so the two agree. It is
    // drawn for bare pages too, which keep the banner.
    const std::uint64_t banner = rnd.Below(40) + 1;
    w << "<TABLE WIDTH=\"100%\" BORDER=0 CELLPADDING=0 CELLSPACING=0>\r\n<TR>\r\n";
    if (plan.Bare) {
        w << "<TD WIDTH=200 HEIGHT=60 class=logo><A HREF=\"/\">" << t.SiteName << "</A></TD>\r\n";
    } else {
        w.Td("<TD WIDTH=200 HEIGHT=60 BACKGROUND=",
             Quoted("/wog/img/grad" + Decimal(static_cast<std::uint64_t>(plan.Grad)) + ".gif", TQuote::Double), ">");
        w.Img("<A HREF=\"/\"><IMG SRC=", Quoted("/wog/img/logo.gif", TQuote::Double),
              " WIDTH=200 HEIGHT=60 BORDER=0 ALT=\"" + t.HomeAlt + "\"></A></TD>\r\n");
    }
    // The backgrounds are written in different ways: this one in lower case with single quotes,
    // the logo's cell in capitals with double quotes, the menu's with none. The recorded Reference
    // has the same form for all three.
    if (plan.Bare || plan.LineH == 0)
        w << "<TD ALIGN=center>";
    else
        w.Td("<TD ALIGN=center background=",
             Quoted("/wog/img/line_h" + Decimal(static_cast<std::uint64_t>(plan.LineH)) + ".gif", TQuote::Single), ">");
    w << "<A HREF=\"http://banners.example/click?id=" << banner << "&amp;from=" << number << "\">";
    w.Img("<IMG SRC=", Quoted("http://banners.example/468x60/b" + Decimal(banner) + ".gif", TQuote::Double),
          " WIDTH=468 HEIGHT=60 BORDER=0></A></TD>\r\n");
    w << "</TR>\r\n</TABLE>\r\n";

    // The menu of the sections.
    w << "<TABLE WIDTH=\"100%\" BORDER=0 CELLPADDING=3 CELLSPACING=0>\r\n<TR>\r\n";
    if (plan.Bare || plan.LineV == 0)
        w << "<TD class=menu NOWRAP>\r\n";
    else
        w.Td("<TD class=menu BACKGROUND=",
             Quoted("/wog/img/line_v" + Decimal(static_cast<std::uint64_t>(plan.LineV)) + ".gif", TQuote::None),
             " NOWRAP>\r\n");
    // The dots picture is written again in every gap of the menu and recorded each time;
    // MarkAccepted takes just the first of these equal references.
    for (int s = 0; s < SectionCount; ++s) {
        if (s > 0) {
            if (plan.Dots)
                w.Img("<IMG SRC=", Quoted("/wog/img/pnt1x9.gif", TQuote::None), " WIDTH=1 HEIGHT=9 HSPACE=4>");
            else
                w << " | ";
        }
        w << "<A HREF=\"/" << SectionPaths[static_cast<std::size_t>(s)] << "/\">"
          << t.SectionTitles[static_cast<std::size_t>(s)] << "</A>";
        if (s == 4)
            w << "\r\n";
    }
    w << "\r\n</TD>\r\n</TR>\r\n</TABLE>\r\n";
}

// Writes one picture of the article and records it. The kind decides the path and also the way the
// tag is written: absolute address, line break inside the tag, single quotes, no quotes or SRC as
// the last attribute.
void WriteArtPicture(TPageWriter& w, std::string_view base, std::uint32_t number, TArt art, TRandom& rnd)
{
    const TDemoTexts& t = DemoTexts();
    const std::string path = ArtPath(number, art);
    // Both sizes are drawn before the kind is looked at, though two of the kinds do not write
    // them, so the number of draws is the same for every picture.
    const std::string size = " WIDTH=" + Decimal(static_cast<std::uint64_t>(rnd.Between(200, 480)))
        + " HEIGHT=" + Decimal(static_cast<std::uint64_t>(rnd.Between(150, 360)));
    w << "<P ALIGN=center>";
    switch (art) {
    case TArt::Jpg: // absolute, on the site
        w.Img("<IMG SRC=", Quoted(std::string(base) + path, TQuote::Double),
              size + " BORDER=0 ALT=\"" + t.PictureAlt + "\">");
        break;
    case TArt::Png: // a tag over two lines
        w.Img("<IMG SRC=", Quoted(path, TQuote::Double), size + " \r\nBORDER=0 ALT=\"" + t.PictureAlt + "\">");
        break;
    case TArt::Gif:
        w.Img("<img src=", Quoted(path, TQuote::Single), " border=0>");
        break;
    case TArt::Photo:
        w.Img("<IMG SRC=", Quoted(path, TQuote::None), size + ">");
        break;
    case TArt::Cyrillic:
        w.Img("<img border=0 src=", Quoted(path, TQuote::Double), ">");
        break;
    }
    w << "</P>\r\n";
}

// The nearest number before (direction -1) or after (+1) the given one that
// is present in the section, looked for over at most NeighbourReach
// numbers; 0 when there is none.
constexpr std::uint32_t NeighbourReach = 2000;

std::uint32_t NeighbourInSection(std::uint32_t number, int section, int direction)
{
    std::uint32_t candidate = number;
    for (std::uint32_t step = 0; step < NeighbourReach; ++step) {
        // Tested before the step, so the candidate never drops to 0 and never goes above
        // LastNumber.
        if (direction < 0 ? candidate <= 1 : candidate >= TDemoSite::LastNumber)
            return 0;
        candidate = direction < 0 ? candidate - 1 : candidate + 1;
        // A section with 2 of 100 numbers has about 40 pages within the reach of 2000, so a
        // neighbour is normally found after some 50 steps. Pages near either end of the range may
        // have none on that side, and WriteArticle then leaves the link out.
        if (TDemoSite::PageSection(candidate) == section)
            return candidate;
    }
    return 0;
}

void WriteArticle(TPageWriter& w, const TPagePlan& plan, std::string_view base, std::uint32_t number, int section,
                  const std::string& title, TRandom& rnd)
{
    const TDemoTexts& t = DemoTexts();
    const std::string& author = t.Authors[rnd.Below(static_cast<std::uint32_t>(t.Authors.size()))];
    // The date comes from the number and not from the generator. Number 1000 gives 1000 % 8 = 0,
    // so 2002; 125 % 12 = 5, so June; 10 % 28 = 10, so the 11th: "11.06.2002". Days stop at 28,
    // which every month has.
    const int year = 2002 + static_cast<int>(number % 8);
    const int month = 1 + static_cast<int>(number / 8 % 12);
    const int day = 1 + static_cast<int>(number / 96 % 28);
    const std::string_view sectionPath = SectionPaths[static_cast<std::size_t>(section)];

    w << "<TABLE WIDTH=\"100%\" BORDER=0 CELLPADDING=8 CELLSPACING=0>\r\n<TR>\r\n"
      << "<TD VALIGN=top class=text>\r\n"
      << "<H1>" << title << "</H1>\r\n"
      << "<DIV class=author>" << t.Author << "&nbsp;<B>" << author << "</B>, " << TwoDigits(day) << "."
      << TwoDigits(month) << "." << static_cast<std::uint64_t>(year) << "</DIV>\r\n";

    // Picture k of A, counted from 1, is due after paragraph k * P / (A + 1) in whole numbers.
    // With 7 paragraphs and 2 pictures that is 7 / 3 = 2 and 14 / 3 = 4, so they follow the second
    // and the fourth paragraph.
    std::size_t nextArt = 0;
    for (int p = 0; p < plan.Paragraphs; ++p) {
        w << "<P>" << Paragraph(rnd, rnd.Between(2, 7));
        if (p == plan.Paragraphs - 1 && !plan.Smileys.empty()) {
            const int s = plan.Smileys.front();
            w.Img(" <IMG SRC=", Quoted(SmileyPath(s), TQuote::Double),
                  " WIDTH=20 HEIGHT=20 ALT=\"" + std::string(SmileyAlts[static_cast<std::size_t>(s)]) + "\">");
        }
        w << "</P>\r\n";
        // The pictures stand between the paragraphs, spread over the text.
        if (nextArt < plan.Art.size()
            && p + 1
                >= static_cast<int>((nextArt + 1) * static_cast<std::size_t>(plan.Paragraphs) / (plan.Art.size() + 1)))
            WriteArtPicture(w, base, number, plan.Art[nextArt++], rnd);
    }
    // The loop above places at most one picture per paragraph. Should there be more pictures than
    // paragraphs, the rest follow here, so every planned picture is written.
    while (nextArt < plan.Art.size())
        WriteArtPicture(w, base, number, plan.Art[nextArt++], rnd);
    if (plan.Jpeg) {
        w.Img("<P ALIGN=center><img src=", Quoted("/wog/img/art/" + Decimal(number) + "_big.jpeg", TQuote::Double),
              " width=640 height=480></P>\r\n");
    }
    // The absolute address of this reference would pass the test for the site; it is the query
    // that makes MarkAccepted refuse it. The rating is drawn only when the picture is written.
    if (plan.RateQuery) {
        const std::uint64_t rate = rnd.Below(5) + 1;
        w.Img("<DIV class=small><IMG SRC=",
              Quoted(std::string(base) + "/wog/img/rate.png?v=" + Decimal(rate), TQuote::Double),
              " WIDTH=50 HEIGHT=10></DIV>\r\n");
    }
    w << "<DIV class=small><A HREF=\"/" << sectionPath << "/" << number << ".html?print=1\">" << t.Print << "</A>";
    // The previous and the next article of the same section.
    if (const std::uint32_t previous = NeighbourInSection(number, section, -1); previous != 0)
        w << " | <A HREF=\"/" << sectionPath << "/" << previous << ".html\">&laquo;</A>";
    if (const std::uint32_t next = NeighbourInSection(number, section, +1); next != 0)
        w << " | <A HREF=\"/" << sectionPath << "/" << next << ".html\">&raquo;</A>";
    w << "</DIV>\r\n</TD>\r\n</TR>\r\n</TABLE>\r\n";
}

// Index counts from 1 and names the anchor, c1 for the first comment. Unlike the footer, a comment
// draws from the generator, so how many are written decides how far the sequence runs.
void WriteComment(TPageWriter& w, const TPagePlan& plan, std::uint32_t number, int index, bool caseVariant,
                  TRandom& rnd)
{
    const TDemoTexts& t = DemoTexts();
    const std::string& author = t.Authors[rnd.Below(static_cast<std::uint32_t>(t.Authors.size()))];
    const int hour = rnd.Between(0, 23);
    const int minute = rnd.Between(0, 59);
    // The day and month follow from the number, the time from the draws above. For number 1000 and
    // index 1, 1001 % 28 = 21 and 1000 % 12 = 4 give "22.05".
    w << "<TR><TD class=cmt><A NAME=c" << static_cast<std::uint64_t>(index) << "></A><B>" << author
      << "</B> <SPAN class=date>" << TwoDigits(1 + static_cast<int>((number + static_cast<std::uint32_t>(index)) % 28))
      << "." << TwoDigits(1 + static_cast<int>(number % 12)) << " " << TwoDigits(hour) << ":" << TwoDigits(minute)
      << "</SPAN></TD></TR>\n<TR><TD class=text>";
    const int lines = rnd.Between(1, 3);
    for (int i = 0; i < lines; ++i) {
        if (i > 0)
            w << (rnd.Percent(50) ? "<BR>\n" : " ");
        if (rnd.Percent(25))
            w << t.Sentences[rnd.Below(static_cast<std::uint32_t>(t.Sentences.size()))];
        else
            w << t.Comments[rnd.Below(static_cast<std::uint32_t>(t.Comments.size()))];
    }
    // The article has already written this smiley with the letter case of the table, so the list
    // gets two references that differ in case alone. A bare page has no smileys and takes neither
    // branch.
    if (caseVariant && !plan.Smileys.empty()) {
        // The first smiley of the page once more, its name in capitals.
        const int s = plan.Smileys.front();
        w.Img(" <img src=",
              Quoted("/wog/img/smiles/" + AsciiUpperCase(Smileys[static_cast<std::size_t>(s)]), TQuote::Double), ">");
    } else if (!plan.Smileys.empty() && rnd.Percent(35)) {
        const int s = plan.Smileys[rnd.Below(static_cast<std::uint32_t>(plan.Smileys.size()))];
        // The quoting is drawn as a number from 0 to 2, the values of TQuote, so the same smiley
        // may stand in a page in several notations.
        const TQuote quote = static_cast<TQuote>(rnd.Below(3));
        w.Img(rnd.Percent(50) ? " <IMG SRC=" : " <img src=", Quoted(SmileyPath(s), quote), " width=20 height=20>");
    }
    w << "</TD></TR>\r\n";
}

// Takes no generator, so it can be written before the comments without shifting what they draw.
// Its bytes depend only on the plan, the base, the number and the section.
void WriteFooter(TPageWriter& w, const TPagePlan& plan, std::string_view base, std::uint32_t number, int section)
{
    const TDemoTexts& t = DemoTexts();
    w << "</TABLE>\r\n"
      << "<FORM ACTION=\"/cgi-bin/comment.cgi\" METHOD=post>\r\n"
      << "<INPUT TYPE=hidden NAME=id VALUE=" << number << ">\r\n"
      << "<B>" << t.Write << "</B><BR>\r\n"
      << "<TEXTAREA NAME=text ROWS=5 COLS=60></TEXTAREA><BR>\r\n"
      << "<INPUT TYPE=submit VALUE=\"" << t.Send << "\">\r\n</FORM>\r\n"
      << "<TABLE WIDTH=\"100%\" BORDER=0 CELLPADDING=4 CELLSPACING=0>\r\n<TR>\r\n<TD ALIGN=center class=small>\r\n";
    // Bare has to be tested here because PlanPage leaves Up set on a bare page.
    if (plan.Up && !plan.Bare)
        w.Img("<A HREF=\"#top\"><IMG SRC=", Quoted(std::string(base) + "/wog/img/up.gif", TQuote::Double),
              " WIDTH=88 HEIGHT=31 BORDER=0 ALT=\"" + t.Up + "\"></A><BR>\r\n");
    w << "&copy;&nbsp;2001&#150;2009 " << t.SiteName << ".\r\n";
    // This picture and the two after it are recorded but not accepted on a site with its own base
    // address: this one has a query, the spacer is relative and the last belongs to another host.
    // The "&amp;" stays undecoded in the recorded reference.
    w.Img("<IMG SRC=",
          Quoted("/wog/img/count.gif?n=" + Decimal(number)
                     + "&amp;s=" + std::string(SectionPaths[static_cast<std::size_t>(section)]),
                 TQuote::Double),
          " WIDTH=1 HEIGHT=1>\r\n");
    w.Img("<img src=", Quoted("img/spacer.gif", TQuote::Double), " width=1 height=1>\r\n");
    w.Img("<img src=", Quoted("http://counter.example/hit.gif?site=" + Decimal(number % 97), TQuote::None),
          " width=88 height=31>\r\n");
    w << "</TD>\r\n</TR>\r\n</TABLE>\r\n</BODY>\r\n</HTML>\r\n";
}

// Expects an empty out, since its whole size is compared with the target and the page limit. All
// writers share one generator, so the order of the calls below is part of what makes a page
// repeatable.
void WritePage(std::string& out, std::vector<TPictureReference>& refs, std::uint32_t number, int section,
               std::string_view base)
{
    const TDemoTexts& t = DemoTexts();
    // The number itself fills the low half of the seed and a hash of it the high half. Different
    // numbers therefore never share a seed, and neighbouring ones still start far apart.
    TRandom rnd((static_cast<std::uint64_t>(Mix32(number ^ 0x5bd1e995U)) << 32) | number);
    const TPagePlan plan = PlanPage(rnd);
    const std::string& title = t.Titles[rnd.Below(static_cast<std::uint32_t>(t.Titles.size()))];

    out.reserve(plan.Target + 2048);
    TPageWriter w(out, refs);
    WriteHead(w, number, section, title);
    WriteTop(w, plan, number, rnd);
    WriteArticle(w, plan, base, number, section, title, rnd);

    w << "<TABLE WIDTH=\"100%\" BORDER=0 CELLPADDING=4 CELLSPACING=1 class=comments>\r\n<TR>";
    if (plan.Bare)
        w << "<TD class=cmthead>";
    else
        w.Td("<td class=cmthead background=",
             Quoted("/wog/img/grad" + Decimal(static_cast<std::uint64_t>(plan.Grad)) + ".gif", TQuote::Double), ">");
    w << "<B>" << t.CommentsHead << "</B></TD></TR>\r\n";

    // The footer goes last; its size is known before the comments fill the
    // page up to the size planned for it.
    std::string footer;
    // Kept apart until the comments are written, because refs must list the references in page
    // order and the footer's come last.
    std::vector<TPictureReference> footerRefs;
    TPageWriter fw(footer, footerRefs);
    WriteFooter(fw, plan, base, number, section);

    constexpr std::size_t LongestComment = 1200;
    int index = 0;
    // Adds comments until the target is reached, or until one more of up to LongestComment bytes
    // could pass the largest page size. If article and footer already fill the target, the page
    // gets none.
    while (out.size() + footer.size() < plan.Target
           && out.size() + footer.size() + LongestComment < TDemoSite::MaxPageSize) {
        // Only the first comment, index 0 here, is asked for the smiley in capitals.
        WriteComment(w, plan, number, index + 1, index == 0, rnd);
        ++index;
    }
    out += footer;
    refs.insert(refs.end(), std::make_move_iterator(footerRefs.begin()), std::make_move_iterator(footerRefs.end()));
    // Runs once the list is complete, since a reference can be judged a duplicate only against
    // those before it.
    MarkAccepted(refs, base);
}

} // namespace

int TDemoSite::PageSection(std::uint32_t number)
{
    if (number < 1 || number > LastNumber)
        return NoSection;
    // The remainder is at most 99 and the last bound is 100, so the loop always returns for a
    // number in range. The result depends on the number alone, which lets NeighbourInSection and
    // IndexPage look for pages without building them.
    const std::uint32_t r = Mix32(number) % 100;
    for (const TBand& band : Bands)
        if (r < band.Upper)
            return band.Section;
    return NoSection;
}

bool TDemoSite::IsPresent(int section, std::uint32_t number)
{
    return section != NoSection && PageSection(number) == section;
}

std::string TDemoSite::PagePath(int section, std::uint32_t number)
{
    // Only the section is checked. The path of a number that is absent or lies in another section
    // is built all the same, so a caller that needs an existing page asks IsPresent first.
    if (section < 0 || section >= SectionCount)
        return {};
    return "/" + std::string(SectionPaths[static_cast<std::size_t>(section)]) + "/" + Decimal(number) + ".html";
}

// The base address must have no slash at its end, since paths starting with one are appended to
// it. It is part of the page's text, so bases of different length change the size and may change
// the number of comments.
std::string TDemoSite::PageBytes(std::uint32_t number, std::string_view baseAddress)
{
    const int section = PageSection(number);
    if (section == NoSection)
        return AbsentPage();
    std::string out;
    std::vector<TPictureReference> refs;
    WritePage(out, refs, number, section, baseAddress);
    return out;
}

// Writes the whole page and throws the text away, so it costs as much as PageBytes. The two agree
// only when both are given the same base address.
std::vector<TPictureReference> TDemoSite::PageReferences(std::uint32_t number, std::string_view baseAddress)
{
    const int section = PageSection(number);
    std::vector<TPictureReference> refs;
    if (section == NoSection)
        return refs;
    std::string out;
    WritePage(out, refs, number, section, baseAddress);
    return refs;
}

std::vector<std::string> TDemoSite::AcceptedReferences(std::uint32_t number, std::string_view baseAddress)
{
    std::vector<std::string> accepted;
    // The list returned by PageReferences lives until the loop ends and belongs to nobody else, so
    // the strings can be moved out of it. They come in page order, without quotes and without
    // duplicates.
    for (TPictureReference& r : PageReferences(number, baseAddress))
        if (r.Accepted)
            accepted.push_back(std::move(r.Reference));
    return accepted;
}

// The title and the heading both give the sequence ">404 ", which HelpText names as the mark of an
// absent page, so a change to this markup must keep it.
std::string TDemoSite::AbsentPage()
{
    const TDemoTexts& t = DemoTexts();
    std::string page;
    page += "<HTML>\r\n<HEAD>\r\n<meta charset=windows-1251>\r\n<TITLE>404 ";
    page += t.NotFoundHead;
    page += "</TITLE>\r\n</HEAD>\r\n<BODY BGCOLOR=#FFFFFF>\r\n<h1>404 ";
    page += t.NotFoundHead;
    page += "</h1>\r\n<P>";
    page += t.NotFoundText;
    page += "</P>\r\n<P><A HREF=\"/\">";
    page += t.NotFoundBack;
    page += "</A></P>\r\n</BODY>\r\n</HTML>\r\n";
    return page;
}

// The pictures named in these rules are not part of PageReferences, which lists only what the
// page's own tags refer to.
std::string TDemoSite::StyleSheet()
{
    return "body { margin: 0; padding: 0; background: #FFFFFF; }\r\n"
           "body, td { font-family: Tahoma, Verdana, sans-serif; font-size: 12px; color: #000000; }\r\n"
           "a { color: #FF4407; font-weight: bold; text-decoration: none; }\r\n"
           "a:hover { text-decoration: underline; }\r\n"
           "img { border: 0; }\r\n"
           "h1 { font-size: 18px; color: #FF4407; margin: 4px 0 8px 0; }\r\n"
           ".small { font-size: 10px; color: #666666; }\r\n"
           ".date { font-size: 10px; color: #999999; }\r\n"
           ".author { font-size: 11px; color: #333333; margin-bottom: 8px; }\r\n"
           ".text { font-size: 12px; line-height: 150%; }\r\n"
           ".logo { font-size: 28px; font-weight: bold; color: #FF4407; }\r\n"
           ".menu { background: url(/wog/img/line_v1.gif) repeat-y; padding: 4px; }\r\n"
           ".menu2 { background: url(/wog/img/line_v2.gif) repeat-y; padding: 4px; }\r\n"
           ".head0 { background: url(/wog/img/grad0.gif) repeat-x; }\r\n"
           ".head1 { background: url(/wog/img/grad1.gif) repeat-x; }\r\n"
           ".head2 { background: url(/wog/img/grad2.gif) repeat-x; }\r\n"
           ".line1 { background: url(/wog/img/line_h1.gif) repeat-x; }\r\n"
           ".line2 { background: url(/wog/img/line_h2.gif) repeat-x; }\r\n"
           ".dots { background: url(/wog/img/pnt1x9.gif) repeat-y; }\r\n"
           ".comments td { border-bottom: 1px solid #EEEEEE; }\r\n"
           ".cmthead { font-size: 14px; padding: 4px; }\r\n"
           ".cmt { background: #F7F7F7; }\r\n"
           "input, textarea { font-family: Tahoma, sans-serif; font-size: 12px; border: 1px solid #999999; }\r\n";
}

// The front page: the first few articles of every section.
std::string IndexPage()
{
    const TDemoTexts& t = DemoTexts();
    std::string page = "<HTML>\r\n<HEAD>\r\n<meta charset=windows-1251>\r\n<TITLE>" + t.IndexHead
        + "</TITLE>\r\n<link rel=stylesheet href=\"/wog/styles/main.css\">\r\n</HEAD>\r\n<BODY>\r\n<H1>" + t.IndexHead
        + "</H1>\r\n<P>" + t.IndexText + "</P>\r\n<UL>\r\n";
    for (int s = 0; s < SectionCount; ++s) {
        page += "<LI><B>" + t.SectionTitles[static_cast<std::size_t>(s)] + "</B>:";
        int found = 0;
        // Each section searches again from 1 and stops at its fifth page. The upper bound ends the
        // search even if a section had fewer, so the page can always be built.
        for (std::uint32_t n = 1; found < 5 && n < 100000; ++n) {
            if (TDemoSite::PageSection(n) != s)
                continue;
            const std::string path = TDemoSite::PagePath(s, n);
            page += " <A HREF=\"" + path + "\">" + Decimal(n) + "</A>";
            ++found;
        }
        page += "</LI>\r\n";
    }
    page += "</UL>\r\n</BODY>\r\n</HTML>\r\n";
    return page;
}

std::string TDemoSite::HelpText()
{
    std::string text = "Usage: kelvo-demo-site [--port N] [--newest N] [--help]\n"
                       "\n"
                       "Serves a deterministic sample of the site on http://127.0.0.1:N (N = 0 or\n"
                       "no --port: a free port).  The first line on stdout is the base address;\n"
                       "it serves until interrupted (Ctrl+C, SIGTERM) and then exits with 0.\n"
                       "--newest N makes N the newest article: every page above it is absent.\n"
                       "\n"
                       "Pages:    /<section>/<n>.html for n = 1..2147483647 in the sections\n"
                       "          0 creo, 1 news, 2 skazki, 3 polemika, 4 sport, 5 ask,\n"
                       "          6 politsru, 7 books, 8 movie, 9 fzr.\n"
                       "Rule:     h = n as unsigned 32-bit; h ^= h >> 16; h *= 0x7feb352d;\n"
                       "          h ^= h >> 15; h *= 0x846ca68b; h ^= h >> 16; r = h % 100.\n"
                       "          r < 20: n is absent everywhere; otherwise n is present in exactly\n"
                       "          one section: 0 if r < 50, 1 if r < 70, 6 if r < 85, then 2, 3, 4,\n"
                       "          5, 7, 8, 9 for r < 87, 89, 91, 93, 95, 97, 100.\n"
                       "          A present page: 200, Windows-1251, 5 to 60 KB; its \"&laquo;\" and\n"
                       "          \"&raquo;\" lead to the previous and the next article of its section.\n"
                       "          Every other page\n"
                       "          address: 404 with a small page that contains \">404 \".\n"
                       "Pictures: any path under /wog/img/ whose name ends in .gif, .jpg, .jpeg or\n"
                       "          .png (any letter case): a GIF, JPEG or PNG of 1 to 200 KB, the\n"
                       "          same bytes for the same path.  Other paths there: 404.\n"
                       "Other:    /wog/styles/main.css (the stylesheet), / (the first articles of\n"
                       "          every section); anything else: 404 with the page above.\n";
    return text;
}

} // namespace kelvo::demo
