/*
 * Checks the Windows-1251 helpers on raw bytes: changing case, comparing without case, and
 * converting to and from QString.
 */
#include "text/Cp1251.h"

#include <gtest/gtest.h>

using namespace kelvo;

TEST(Cp1251, AsciiCaseChangesOnlyAsciiLetters)
{
    // C0 and E0 are the two cases of one Cyrillic letter, yet both stay as they are.
    EXPECT_EQ(AsciiUpperCase("img src=\xC0\xE0/z"), "IMG SRC=\xC0\xE0/Z");
    EXPECT_EQ(AsciiLowerCase("PHOTO.JPG\xC0"), "photo.jpg\xC0");
}

TEST(Cp1251, SameTextIgnoresLatinAndCyrillicCase)
{
    // "/wog/img/КОТ.gif" against "/WOG/IMG/кот.GIF", and Ё against ё.
    EXPECT_TRUE(SameText1251("/wog/img/\xCA\xCE\xD2.gif", "/WOG/IMG/\xEA\xEE\xF2.GIF"));
    EXPECT_TRUE(SameText1251("\xA8", "\xB8"));
    // These pairs lie 1, 16 and 16 apart, not 32 like the main alphabet, so one fixed offset would
    // fail.
    EXPECT_TRUE(SameText1251("\xB2\xAF\xAA", "\xB3\xBF\xBA")); // І Ї Є
    EXPECT_FALSE(SameText1251("/a.gif", "/b.gif"));
    EXPECT_FALSE(SameText1251("/a.gif", "/a.gif2"));
}

TEST(Cp1251, CompareTextOrdersByLowerCaseBytes)
{
    EXPECT_EQ(CompareText1251("ABC", "abc"), 0);
    EXPECT_LT(CompareText1251("/x.gif", "http://site/x.gif"), 0); // "/" before letters
    EXPECT_LT(CompareText1251("a", "ab"), 0);
    // C1 lowers to E1, above E0; the raw bytes would order the other way.
    EXPECT_GT(CompareText1251("\xC1", "\xE0"), 0); // Б after а
}

TEST(Cp1251, UnicodeRoundTrip)
{
    const std::string bytes = "\xCF\xF0\xE5\xE2\xE5\xE4 \xA8\xB8 \xB9 abc";
    const QString text = FromCp1251(bytes);
    EXPECT_EQ(text, QStringLiteral("Превед Ёё № abc"));
    EXPECT_EQ(ToCp1251(text), bytes);
    // A character without a 1251 code becomes a question mark.
    EXPECT_EQ(ToCp1251(QStringLiteral("中")), "?");
}
