// A page of the copy made fit for the ZIM file: where its references lead,
// what becomes of those that lead nowhere in the ZIM, and its encoding.
#include "zim/ZimPage.h"
#include "text/Cp1251.h"
#include "zim/ZimReference.h"

#include <QString>

#include <gtest/gtest.h>

#include <set>

using namespace kelvo;

namespace {

using TKind = TZimReference::TKind;

struct TResolveCase {
    const char* Reference;
    TKind Kind;
    const char* Path; // Local only
};

TEST(ZimReference, LeadsWhereABrowserResolvesItFromThePagesFile)
{
    const TResolveCase cases[] = {
        {"", TKind::Here, ""},
        {"#c1", TKind::Here, ""},
        {"?print=1", TKind::Here, ""},
        {"http://other.example/x.gif", TKind::Away, ""},
        {"HTTPS://site/creo/1.html", TKind::Away, ""},
        {"mailto:author@kelvo.example", TKind::Away, ""},
        {"javascript:void(0)", TKind::Away, ""},
        {"//counter.example/hit.gif", TKind::Away, ""},
        {"/creo/6.html?print=1", TKind::Site, ""},
        {"13.html", TKind::Local, "creo/13.html"},
        {"13.html?print=1#c2", TKind::Local, "creo/13.html"},
        {"../images/a%20b%3F.gif", TKind::Local, "images/a b?.gif"},
        {"./x/../../index.html", TKind::Local, "index.html"},
        {"../images/%D0%BA%D0%BE%D1%82.gif", TKind::Local, "images/кот.gif"},
        {"img/spacer.gif", TKind::Local, "creo/img/spacer.gif"},
        {"../", TKind::Local, ""},
        {"../../etc/passwd", TKind::Outside, ""},
        {"%2e%2e/%2E%2E/x.gif", TKind::Outside, ""},
        // Escapes that decode to a separator or a zero byte name no file.
        {"..%2F..%2F..%2Fetc%2Fpasswd", TKind::Outside, ""},
        {"..%5C..%5Csecret.txt", TKind::Outside, ""},
        {"x%00.gif", TKind::Outside, ""},
        {"..//x.html", TKind::Outside, ""},
        {"a:b/c", TKind::Away, ""},
        {"1:2.html", TKind::Local, "creo/1:2.html"}, // a scheme begins with a letter
    };
    for (const TResolveCase& c : cases) {
        SCOPED_TRACE(c.Reference);
        const TZimReference resolved = ResolveZimReference(c.Reference, "creo/6.html");
        EXPECT_EQ(resolved.Kind, c.Kind);
        EXPECT_EQ(resolved.Path, c.Path);
    }
}

TEST(ZimReference, NamesTheSitesAddressOfWhatTheCopyLacks)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/creo/6.html?print=1", "http://kelvo.example/creo/6.html?print=1"},
        {"img/spacer.gif", "http://kelvo.example/creo/img/spacer.gif"},
        {"../../../x.html#top", "http://kelvo.example/x.html#top"},
        {"../news/", "http://kelvo.example/news/"},
    };
    for (const auto& [reference, address] : cases)
        EXPECT_EQ(SiteAddressOfReference(reference, "creo/6.html", "http://kelvo.example"), address) << reference;
}

std::string Cp1251(const char* utf8)
{
    return ToCp1251(QString::fromUtf8(utf8));
}

// The page with references of every kind; the copy holds creo/7.html,
// images/cat.gif and images/main.css.
std::string ZimPageOf(const std::string& page, std::set<std::string>* asked = nullptr)
{
    const std::set<std::string> entries{"creo/7.html", "images/cat.gif", "images/main.css", "index.html"};
    return ZimPage({page, "creo/6.html", "http://kelvo.example", [&](const std::string& path) {
                        if (asked)
                            asked->insert(path);
                        return entries.contains(path);
                    }});
}

TEST(ZimPage, KeepsWhatLeadsToAnEntryPointsLinksToTheSiteAndDropsWhatItCannotLoad)
{
    const std::string page = Cp1251(
        "<HTML><HEAD><meta charset=windows-1251>\r\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">\r\n"
        "<TITLE>Кельво :: Про кота</TITLE><link rel=stylesheet href=\"../images/main.css\"></HEAD>\r\n"
        "<BODY BACKGROUND=\"/wog/img/bg.gif\"><A HREF=\"7.html#c1\">дальше</A> <A HREF='8.html'>нету</A>\r\n"
        "<a href=\"/creo/6.html?print=1&amp;x=1\">печать</a> <a href=\"http://other.example/\">там</a>\r\n"
        "<IMG SRC=\"../images/cat.gif\" WIDTH=10> <IMG SRC=\"http://banners.example/b.gif\" WIDTH=468>\r\n"
        "<img src=img/spacer.gif width=1><img src=\"data:image/gif;base64,R0lGOD\"><A HREF=\"#top\">вверх</A>\r\n"
        "<!-- <img src=\"http://in.comment/x.gif\"> --><SCRIPT>var s = '<img src=\"http://x/y.gif\">';</SCRIPT>\r\n"
        "<FORM ACTION=\"/cgi-bin/comment.cgi\"></FORM><A HREF=\"../../../up.html\">выше</A></BODY></HTML>\r\n");
    std::set<std::string> asked;
    const std::string expected
        = "<HTML><HEAD><meta charset=utf-8>\r\n"
          "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">\r\n"
          "<TITLE>Кельво :: Про кота</TITLE><link rel=stylesheet href=\"../images/main.css\"></HEAD>\r\n"
          "<BODY ><A HREF=\"7.html#c1\">дальше</A> <A HREF=\"http://kelvo.example/creo/8.html\">нету</A>\r\n"
          "<a href=\"http://kelvo.example/creo/6.html?print=1&amp;x=1\">печать</a> <a "
          "href=\"http://other.example/\">там</a>\r\n"
          "<IMG SRC=\"../images/cat.gif\" WIDTH=10> <IMG  WIDTH=468>\r\n"
          "<img  width=1><img src=\"data:image/gif;base64,R0lGOD\"><A HREF=\"#top\">вверх</A>\r\n"
          "<!-- <img src=\"http://in.comment/x.gif\"> --><SCRIPT>var s = '<img src=\"http://x/y.gif\">';</SCRIPT>\r\n"
          "<FORM ACTION=\"http://kelvo.example/cgi-bin/comment.cgi\"></FORM><A "
          "HREF=\"http://kelvo.example/up.html\">выше</A></BODY></HTML>\r\n";
    EXPECT_EQ(ZimPageOf(page, &asked), expected);
    EXPECT_EQ(asked,
              (std::set<std::string>{"creo/7.html", "creo/8.html", "images/cat.gif", "images/main.css",
                                     "creo/img/spacer.gif"}));
}

TEST(ZimPage, DeclaresUtf8WhereThePageDeclaresNoCharset)
{
    const std::pair<std::string, std::string> cases[] = {
        {Cp1251("<html><head><title>Кот</title></head></html>"),
         "<html><head><meta charset=\"utf-8\"><title>Кот</title></head></html>"},
        {Cp1251("<HTML><BODY>Кот</BODY></HTML>"), "<HTML><meta charset=\"utf-8\"><BODY>Кот</BODY></HTML>"},
        {Cp1251("Кот"), "<meta charset=\"utf-8\">Кот"},
        {Cp1251("<meta http-equiv=content-type content='text/html;charset=cp1251'>Ё"),
         "<meta http-equiv=content-type content='text/html;charset=utf-8'>Ё"},
    };
    for (const auto& [page, expected] : cases)
        EXPECT_EQ(ZimPageOf(page), expected);
}

TEST(ZimPage, ReadsTheReferencesOfAStyleSheet)
{
    EXPECT_EQ(StyleSheetReferences("@import \"more.css\";\n.a { background: url(../images/grad0.gif) }\n"
                                   ".b { background: URL( 'line v1.gif' ) } .c { background: url(\"x.png\")}"),
              (std::vector<std::string>{"more.css", "../images/grad0.gif", "line v1.gif", "x.png"}));
}

} // namespace
