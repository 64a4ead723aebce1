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
    const QByteArray old = qgetenv("KELVO_SITE_URL");
    qputenv("KELVO_SITE_URL", "http://127.0.0.1:1234/");
    ReloadSiteBaseAddress();
    EXPECT_EQ(SiteBaseAddress(), "http://127.0.0.1:1234");
    EXPECT_TRUE(SiteBaseAddressError().isEmpty());

    qputenv("KELVO_SITE_URL", "gopher://old.example");
    ReloadSiteBaseAddress();
    EXPECT_EQ(SiteBaseAddress(), "");
    EXPECT_FALSE(SiteBaseAddressError().isEmpty());

    qunsetenv("KELVO_SITE_URL");
    ReloadSiteBaseAddress();
    EXPECT_EQ(SiteBaseAddress(), KELVO_DEFAULT_SITE_URL_FOR_TESTS);
    if (!old.isEmpty())
        qputenv("KELVO_SITE_URL", old);
    ReloadSiteBaseAddress();
}
