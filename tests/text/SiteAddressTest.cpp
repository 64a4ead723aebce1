/*
 * Checks which site base addresses are accepted, in what form they come back, and that the
 * environment variable wins over the built-in default. A check yields either an address or an
 * error, and the refusal cases expect the address to be empty.
 */
#include "site/SiteAddress.h"

#include <gtest/gtest.h>

using namespace kelvo;

TEST(SiteAddress, AcceptsAbsoluteHttpAddressesAndDropsOneSlash)
{
    const struct {
        const char* given;
        const char* address;
    } cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"https://mirror.example/kelvo/", "https://mirror.example/kelvo"},
    };
    for (const auto& c : cases) {
        const TSiteAddressCheck check = CheckSiteBaseAddress(c.given);
        EXPECT_TRUE(check.Ok()) << c.given << ": " << check.Error.toStdString();
        EXPECT_EQ(check.Address, c.address);
    }
}

TEST(SiteAddress, RefusesEverythingElseWithAReason)
{
    for (const char* given :
         {"", "ftp://host", "file:///etc", "127.0.0.1:80", "http://", "http:///x", "http://host//", "http://ho st",
          "http://host/?q=1", "http://host/#top", "http://user@host", "http://h\xC3\xA9"}) {
        const TSiteAddressCheck check = CheckSiteBaseAddress(given);
        EXPECT_FALSE(check.Ok()) << given;
        EXPECT_TRUE(check.Address.empty()) << given;
    }
}

TEST(SiteAddress, EnvironmentOverridesTheBuiltInDefault)
{
    // The environment belongs to the whole process, so the value found here is kept for the end of
    // the test.
    const QByteArray old = qgetenv("KELVO_SITE_URL");
    qputenv("KELVO_SITE_URL", "http://127.0.0.1:1234/");
    TSiteAddressCheck chosen = ChosenSiteBaseAddress(std::nullopt, std::nullopt);
    EXPECT_EQ(chosen.Address, "http://127.0.0.1:1234");
    EXPECT_TRUE(chosen.Ok());

    // An unusable value is reported as an error; it does not fall back to the default.
    qputenv("KELVO_SITE_URL", "gopher://old.example");
    chosen = ChosenSiteBaseAddress(std::nullopt, std::nullopt);
    EXPECT_EQ(chosen.Address, "");
    EXPECT_FALSE(chosen.Ok());

    qunsetenv("KELVO_SITE_URL");
    EXPECT_EQ(ChosenSiteBaseAddress(std::nullopt, std::nullopt).Address, KELVO_DEFAULT_SITE_URL_FOR_TESTS);
    if (!old.isEmpty())
        qputenv("KELVO_SITE_URL", old);
}
