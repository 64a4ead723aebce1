// The folder's record of its articles: what reading takes from a damaged or
// hostile record, and the canonical form it is written in.
#include "library/LibraryRecord.h"

#include <gtest/gtest.h>

using namespace kelvo;

namespace {

TEST(LibraryRecord, ReadingKeepsTheValidLinesAndDropsTheRest)
{
    // The \x01 literal is split before "bytes" because a hex escape takes in the hex digits that
    // follow it, and b is one.
    const std::string text = "site=http://site.example/\r\n"
                             "creo/12\tcreo/13 creo/11 creo/13\tKelvo :: Креативы :: Про кота\r\n"
                             "news/5\t\t\r\n"
                             "creo/12\t\tsecond line for the same article\r\n"
                             "site=http://elsewhere.example\r\n" // only as the first line
                             "sport/01\t\tleading zero\r\n"
                             "sport/0\t\tzero\r\n"
                             "sport/2147483648\t\ttoo large\r\n"
                             "../etc/1\t\tnot a section\r\n"
                             "CREO/1\t\tletter case\r\n"
                             "books/7\tbooks/x\tbad target\r\n"
                             "books/8 no tabs\r\n"
                             "movie/9\tcreo/1\tcontrol\x01"
                             "bytes\tand tab\r\n"
                             "fzr/3\t\tcut short without its line end";
    const TLibraryRecord record = TLibraryRecord::Parse(text);
    EXPECT_EQ(record.SiteAddress, "http://site.example");
    // creo/12, news/5 and movie/9 remain. The later creo/12 line does not replace the first, and
    // fzr/3 is lost since a line counts only once its line end is there.
    ASSERT_EQ(record.Articles.size(), 3u);
    const TLibraryRecord::TEntry& creo = record.Articles.at(TArticle{0, 12});
    EXPECT_EQ(creo.Title, "Kelvo :: Креативы :: Про кота");
    // Targets come back sorted and without repeats: 13, 11, 13 in the text gives 11, 13.
    EXPECT_EQ(creo.Targets, (std::vector<TArticle>{{0, 11}, {0, 13}}));
    EXPECT_TRUE(record.Articles.at(TArticle{1, 5}).Targets.empty());
    // Only the first two tabs part the fields, so a third belongs to the title, where it and the
    // control byte each become a space.
    EXPECT_EQ(record.Articles.at(TArticle{8, 9}).Title, "control bytes and tab");
}

TEST(LibraryRecord, TooManyLinksOrAnUnusableSiteAddressAreNotTaken)
{
    std::string targets;
    // One link past the limit, since the loop runs to MaxTargets + 1. The whole line is then
    // dropped, not cut to the limit.
    for (std::size_t i = 1; i <= TLibraryRecord::MaxTargets + 1; ++i)
        targets += (i > 1 ? " creo/" : "creo/") + std::to_string(i);
    const TLibraryRecord record = TLibraryRecord::Parse("site=ftp://site.example\r\nnews/1\t" + targets
                                                        + "\t\r\nnews/2\t\tok\r\n");
    EXPECT_TRUE(record.SiteAddress.empty());
    EXPECT_EQ(record.Articles.size(), 1u);
    EXPECT_TRUE(record.Articles.contains(TArticle{1, 2}));
}

TEST(LibraryRecord, ItsTextReadsBackAsItself)
{
    TLibraryRecord record;
    record.SiteAddress = "http://127.0.0.1:8080";
    // Entries go in out of order; the text has them by section, then by number as a number: 3
    // before 20, which a comparison as text would turn round.
    record.Articles[TArticle{6, 3}] = {"Третья", {}};
    record.Articles[TArticle{0, 20}] = {"", {{0, 19}, {6, 3}}};
    record.Articles[TArticle{0, 3}] = {"Title", {{0, 20}}};
    const std::string text = record.Text();
    EXPECT_EQ(text,
              "site=http://127.0.0.1:8080\r\n"
              "creo/3\tcreo/20\tTitle\r\n"
              "creo/20\tcreo/19 politsru/3\t\r\n"
              "politsru/3\t\tТретья\r\n");
    EXPECT_EQ(TLibraryRecord::Parse(text).Text(), text);
}

} // namespace
