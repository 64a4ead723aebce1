/*
 * Checks that sizes below 1024 show as bytes and larger ones as kilobytes rounded down.
 */
#include "text/SizeText.h"

#include <gtest/gtest.h>

using namespace kelvo;

TEST(SizeText, BytesThenWholeKilobytes)
{
    // 2500 / 1024 is 2.44, shown as 2; the last size exceeds 32 bits.
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 б"}, {1023, "1023 б"}, {1024, "1 Кб"}, {2047, "1 Кб"}, {2500, "2 Кб"}, {5368709120ull, "5242880 Кб"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}
