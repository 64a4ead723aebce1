// The title of a saved page as the library keeps it: its text on one
// line, bounded, and the part of it that names the article.
#include "page/PageTitle.h"

#include <gtest/gtest.h>

#include <string>

using namespace kelvo;

namespace {

TEST(PageTitle, IsTheTitleTextOnOneLineAndBounded)
{
    struct TCase {
        std::string Page;
        std::string Title;
    };
    const TCase cases[] = {
        {"<html><head><TITLE>Kelvo :: Креативы :: Про кота</TITLE></head>", "Kelvo :: Креативы :: Про кота"},
        {"<title>\r\n  Two\tlines\r\n  here </title>", "Two lines here"},
        {"<title>&quot;Кот&quot; <b>жирный</b></title>", "&quot;Кот&quot; <b>жирный</b>"},
        {"<!-- <title>no</title> --><title>yes</title><title>second</title>", "yes"},
        {"<title>left open", "left open"},
        {"<html><body>no title</body></html>", ""},
        {"<title>" + std::string(400, 'x') + "</title>", std::string(MaxTitleSize, 'x')},
        {"<title>" + std::string(MaxTitleSize - 3, 'x') + " &quot;cut</title>", std::string(MaxTitleSize - 3, 'x')},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PageTitle(c.Page), c.Title) << c.Page;
    EXPECT_EQ(ArticleTitle("Kelvo :: Креативы :: Про кота"), "Про кота");
    EXPECT_EQ(ArticleTitle("Про кота"), "Про кота");
    EXPECT_EQ(ArticleTitle("Про кота :: "), "Про кота :: ");
}

} // namespace
