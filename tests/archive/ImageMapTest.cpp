/*
 * Drives TImageMap through its public calls. Pairs go in through Add or AddSpelling and come out
 * as sorted "name=value" lines, by a lookup of a whole name that ignores letter case (Find), or by
 * an exact-byte match at the start of a text (LongestNameAt, with CanBeginName answering for the
 * first byte alone). Names carry raw code page 1251 bytes because both order and equality depend
 * on that page's letter pairs. Two tests compare the map with plain models filled beside it from
 * seeded random names.
 */
#include "archive/ImageMap.h"

#include "text/Cp1251.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kelvo {
namespace {

// Reads the map through Count and Line, so that one comparison checks order and content together;
// an empty map gives an empty vector.
std::vector<std::string> Lines(const TImageMap& map)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < map.Count(); ++i)
        lines.push_back(map.Line(i));
    return lines;
}

TEST(ImageMap, KeepsLinesSortedIgnoringCaseAndRefusesEqualLines)
{
    TImageMap map;
    EXPECT_TRUE(map.Add("/wog/img/b.gif", "../images/b.gif"));
    EXPECT_TRUE(map.Add("http://kelvo.example/wog/img/c.gif", "../images/c.gif"));
    EXPECT_TRUE(map.Add("/WOG/img/A.gif", "../images/A.gif"));
    EXPECT_TRUE(map.Add("/wog/img/\xC1.gif", "../images/\xC1.gif"));  // Б
    EXPECT_TRUE(map.Add("/wog/img/\xE0.gif", "../images/\xE0.gif"));  // а
    EXPECT_FALSE(map.Add("/wog/IMG/a.gif", "../images/a.GIF"));       // same line ignoring case
    EXPECT_FALSE(map.Add("/wog/img/\xE1.gif", "../images/\xE1.gif")); // б: Б's line in lower case

    // Letter case is set aside in the order, so \xE0 (а) comes before \xC1 (Б) though its byte is
    // greater, while each line keeps the spelling it was added with. The http line is last because
    // "/" sorts before "h".
    EXPECT_EQ(Lines(map),
              (std::vector<std::string>{
                  "/WOG/img/A.gif=../images/A.gif",
                  "/wog/img/b.gif=../images/b.gif",
                  "/wog/img/\xE0.gif=../images/\xE0.gif",
                  "/wog/img/\xC1.gif=../images/\xC1.gif",
                  "http://kelvo.example/wog/img/c.gif=../images/c.gif",
              }));
    EXPECT_EQ(map.Text(),
              "/WOG/img/A.gif=../images/A.gif\r\n"
              "/wog/img/b.gif=../images/b.gif\r\n"
              "/wog/img/\xE0.gif=../images/\xE0.gif\r\n"
              "/wog/img/\xC1.gif=../images/\xC1.gif\r\n"
              "http://kelvo.example/wog/img/c.gif=../images/c.gif\r\n");

    // Four names began with "/" until here, so the answers below show that Clear empties the
    // lookups as well as the list.
    map.Clear();
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.Text(), "");
    EXPECT_EQ(map.Find("/wog/img/b.gif"), nullptr);
    std::size_t length = 0;
    EXPECT_EQ(map.LongestNameAt("/wog/img/b.gif", length), nullptr);
    EXPECT_FALSE(map.CanBeginName('/'));
}

TEST(ImageMap, FindsNamesIgnoringCaseAndWhole)
{
    TImageMap map;
    map.Add("/wog/img/Smile.GIF", "../images/Smile.GIF");
    map.Add("/wog/img/\xCA\xEE\xF2.gif", "../images/\xCA\xEE\xF2.gif"); // Кот
    // A line joins name and value with "=", so cutting it at the first "=" would turn
    // "/wog/img/a=b=c.gif" into "/wog/img/a". The cases below expect both such stumps,
    // "/wog/img/p" and "/wog/img/a", to be missing.
    map.Add("/wog/img/p=1.gif", "../images/p=1.gif");
    map.Add("/wog/img/a=b=c.gif", "../images/a=b=c.gif");

    struct TCase {
        const char* Name;
        const char* Value; // null: not found
    };
    const TCase cases[] = {
        {"/wog/img/Smile.GIF", "../images/Smile.GIF"},
        {"/WOG/IMG/smile.gif", "../images/Smile.GIF"},
        {"/wog/img/\xEA\xCE\xD2.gif", "../images/\xCA\xEE\xF2.gif"}, // кОТ
        {"/wog/img/p=1.gif", "../images/p=1.gif"},
        {"/wog/img/P=1.GIF", "../images/p=1.gif"},
        {"/wog/img/a=b=c.gif", "../images/a=b=c.gif"},
        {"/wog/img/p", nullptr},
        {"/wog/img/a", nullptr},
        {"/wog/img/Smile.GIF=../images/Smile.GIF", nullptr},
        {"/wog/img/Smile.GI", nullptr},
        {"", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string* value = map.Find(c.Name);
        if (c.Value) {
            // On null, ASSERT leaves the test before the pointer is read.
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(*value, c.Value);
        } else {
            EXPECT_EQ(value, nullptr);
        }
    }
    EXPECT_EQ(map.Line(1), "/wog/img/p=1.gif=../images/p=1.gif");
}

// Names equal ignoring case but on lines that differ: the first line in the
// map's order answers, whichever was added first.
TEST(ImageMap, FirstEntryInOrderAnswersForNamesEqualIgnoringCase)
{
    // With case aside the two lines are equal up to "=" and part at b and z, so both are kept and
    // the b line sorts first. Trying both add orders shows that the time of adding plays no part.
    for (bool laterFirst : {false, true}) {
        TImageMap map;
        if (laterFirst) {
            map.Add("/a.gif", "../images/z");
            map.Add("/A.GIF", "../images/b");
        } else {
            map.Add("/A.GIF", "../images/b");
            map.Add("/a.gif", "../images/z");
        }
        ASSERT_EQ(map.Count(), 2u);
        ASSERT_NE(map.Find("/a.GIF"), nullptr);
        EXPECT_EQ(*map.Find("/a.GIF"), "../images/b");

        // Exactly the same name bytes twice: the first line in order again.
        map.Add("/a.gif", "../images/a");
        // "/a.gif" now stands on two lines, with values ending in a and z. The a line was added
        // last but sorts first, so an index that stayed with the value it met first would wrongly
        // answer z.
        std::size_t length = 0;
        ASSERT_NE(map.LongestNameAt("/a.gif", length), nullptr);
        EXPECT_EQ(*map.LongestNameAt("/a.gif", length), "../images/a");
        EXPECT_EQ(length, 6u);
    }
}

// The index of exact names against a plain search over all names, with
// names drawn from a tiny alphabet so that they share prefixes, end inside
// one another and arrive in every order.
TEST(ImageMap, LongestNameAtAgreesWithPlainSearch)
{
    std::mt19937 random(20240611);
    // Gives 1 to maxLength letters, never an empty text, so text[0] below is a real byte. No
    // letter of the alphabet occurs in both cases, so Add refuses only exact repeats, and those
    // names are in the model already.
    auto word = [&](std::size_t maxLength) {
        std::uniform_int_distribution<std::size_t> lengthOf(1, maxLength);
        std::uniform_int_distribution<int> letter(0, 2);
        std::string text(lengthOf(random), ' ');
        for (char& c : text)
            c = "/aB"[letter(random)];
        return text;
    };

    // The number of names tried grows from 1 to 118, which covers nearly empty maps as well as
    // crowded ones.
    for (int round = 0; round < 40; ++round) {
        TImageMap map;
        std::vector<std::string> names;
        const int count = 1 + round * 3;
        for (int i = 0; i < count; ++i) {
            const std::string name = word(7);
            if (map.Add(name, "v" + name))
                names.push_back(name);
        }
        for (int probe = 0; probe < 200; ++probe) {
            const std::string text = word(10);
            // Zero can stand for "no match" because no name here is empty. With names "/a" and
            // "/aB/", the text "/aB/a" gives 4.
            std::size_t expectedLength = 0;
            for (const std::string& name : names)
                if (text.starts_with(name) && name.size() > expectedLength)
                    expectedLength = name.size();

            std::size_t length = 0;
            const std::string* value = map.LongestNameAt(text, length);
            SCOPED_TRACE(text);
            if (expectedLength == 0) {
                EXPECT_EQ(value, nullptr);
            } else {
                ASSERT_NE(value, nullptr);
                EXPECT_EQ(length, expectedLength);
                // Each value repeats its own name, so this shows that the right entry answered and
                // not just one of the right length.
                EXPECT_EQ(*value, "v" + text.substr(0, expectedLength));
            }
            // Checked in both directions: a false "no" would hide a name from a caller that asks
            // here first, and a false "yes" is not accepted either.
            EXPECT_EQ(map.CanBeginName(text[0]),
                      std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n[0] == text[0]; }));
        }
    }
}

// Adding and reading in turns: the order stays that of a list sorted at
// every insert, however the adds and the reads interleave.
TEST(ImageMap, OrderHoldsWhileAddsAndReadsInterleave)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> letter(0, 3);
    TImageMap map;
    std::vector<std::string> lines;
    for (int i = 0; i < 600; ++i) {
        std::string name = "/";
        // Four letters out of four give 256 spellings, but B and b count as one, which leaves at
        // most 81 different lines. Most of the 600 adds must therefore be refused, and a refused
        // add must not disturb the order.
        for (int k = 0; k < 4; ++k)
            name += "aBb\xC0"[letter(random)];
        const std::string line = name + "=v";
        const bool fresh = std::none_of(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return SameText1251(l, line); });
        EXPECT_EQ(map.Add(name, "v"), fresh) << name;
        // A fresh line has no equal in the list, so upper_bound finds the one place where it keeps
        // the list sorted.
        if (fresh)
            lines.insert(
                std::upper_bound(lines.begin(), lines.end(), line,
                                 [](const std::string& a, const std::string& b) { return CompareText1251(a, b) < 0; }),
                line);
        // Reading at every 37th step leaves runs of adds between the reads; the last step is
        // included so that the final state is compared too.
        if (i % 37 == 0 || i == 599) {
            ASSERT_EQ(Lines(map), lines) << i;
        }
    }
}

// Add refuses a line that equals a held one ignoring case, while AddSpelling refuses a name whose
// exact bytes are held, whatever its value. That is why "/s/COOL.GIF" fails with the first and
// succeeds with the second.
TEST(ImageMap, SpellingsGetEntriesOfTheirOwn)
{
    TImageMap map;
    ASSERT_TRUE(map.Add("/s/cool.gif", "../images/cool.gif"));
    EXPECT_FALSE(map.Add("/s/COOL.GIF", "../images/cool.gif")); // an equal line ignoring case
    EXPECT_TRUE(map.AddSpelling("/s/COOL.GIF", "../images/cool.gif"));
    EXPECT_TRUE(map.AddSpelling("/s/Cool.gif", "../images/cool.gif"));
    EXPECT_FALSE(map.AddSpelling("/s/COOL.GIF", "../images/other.gif")); // these name bytes are held
    EXPECT_FALSE(map.AddSpelling("/s/cool.gif", "../images/cool.gif"));
    EXPECT_FALSE(map.AddSpelling("", "../images/"));

    // Spellings of one line sort by their bytes.
    EXPECT_EQ(Lines(map),
              (std::vector<std::string>{"/s/COOL.GIF=../images/cool.gif", "/s/Cool.gif=../images/cool.gif",
                                        "/s/cool.gif=../images/cool.gif"}));
    for (const char* spelling : {"/s/cool.gif", "/s/COOL.GIF", "/s/Cool.gif"}) {
        std::size_t length = 0;
        ASSERT_NE(map.LongestNameAt(spelling, length), nullptr) << spelling;
        EXPECT_EQ(*map.LongestNameAt(spelling, length), "../images/cool.gif");
    }
    std::size_t length = 0;
    // No entry has these bytes, and LongestNameAt does not fall back to a spelling that differs in
    // case.
    EXPECT_EQ(map.LongestNameAt("/s/cOOL.GIF", length), nullptr);
}

TEST(ImageMap, EmptyNameIsHeldButNeverMatchesInAPage)
{
    TImageMap map;
    EXPECT_TRUE(map.Add("", "../images/"));
    ASSERT_NE(map.Find(""), nullptr);
    std::size_t length = 0;
    // An empty name is a prefix of every text, and a match of length zero would give a page scan
    // nothing to step over.
    EXPECT_EQ(map.LongestNameAt("/anything", length), nullptr);
    EXPECT_EQ(map.Line(0), "=../images/");
}

} // namespace
} // namespace kelvo
