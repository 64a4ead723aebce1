// Which proxy an address goes through: the scheme's proxy unless no_proxy
// names its host.
#include "net/ProxyChoice.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(ProxyChoiceTest, NoProxyNamesHostsAsCurlAndWgetRead)
{
    struct TCase {
        const char* Host;
        const char* NoProxy;
        bool Bypasses;
    };
    const TCase cases[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "localhost,127.0.0.1", true},
        {"127.0.0.1", " localhost , 127.0.0.1 ", true},
        {"127.0.0.1", "localhost 127.0.0.1", true},
        {"127.0.0.10", "127.0.0.1", false},
        {"127.0.0.1", "", false},
        {"site.example", "*", true},
        {"site.example", "example", true},
        {"site.example", ".example", true},
        {"example", ".example", true},
        {"www.site.example", "site.example", true},
        {"notsite.example", "site.example", false},
        {"site.example.org", "site.example", false},
        {"SITE.Example", "site.EXAMPLE", true},
        {"site.example", "site.example.", true},
        {"10.1.2.3", "10.0.0.0/8", true},
        {"11.1.2.3", "10.0.0.0/8", false},
        {"192.168.7.9", "192.168.7.0/24", true},
        {"192.168.8.9", "192.168.7.0/24", false},
        {"1.2.3.4", "0.0.0.0/0", true},
        {"1.2.3.4", "1.2.3.4/33", false},
        {"name.example", "10.0.0.0/8", false},
        {"1.2.3.4", "3.4", false},
        {"::1", "::1", true},
        {"::1", "[::1]", true},
        {"::1", "::2", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BypassesProxy(c.Host, c.NoProxy), c.Bypasses) << c.Host << " in \"" << c.NoProxy << '"';
}

TEST(ProxyChoiceTest, EachSchemeHasItsProxy)
{
    const TInternetProxy proxy{"http://plain:3128", "http://secure:3129", "direct.example"};
    struct TCase {
        const char* Url;
        const char* Proxy;
    };
    const TCase cases[] = {
        {"http://site.example/creo/1.html", "http://plain:3128"},
        {"HTTP://site.example/creo/1.html", "http://plain:3128"},
        {"https://site.example/creo/1.html", "http://secure:3129"},
        {"http://direct.example/creo/1.html", ""},
        {"https://www.direct.example:8443/x.gif", ""},
        {"http://user:pass@direct.example/", ""},
        {"ftp://site.example/", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ProxyFor(proxy, c.Url), c.Proxy) << c.Url;
    EXPECT_EQ(ProxyFor(TInternetProxy{"http://plain:3128", "", ""}, "https://site.example/"), "");
    EXPECT_TRUE(TInternetProxy().Direct());
}

TEST(ProxyChoiceTest, HostsAndShownProxies)
{
    EXPECT_EQ(AddressHost("http://Site.Example:8080/creo/1.html"), "site.example");
    EXPECT_EQ(AddressHost("http://user:p@ss@host.example/"), "host.example");
    EXPECT_EQ(AddressHost("http://[::1]:8080/"), "::1");
    EXPECT_EQ(AddressHost("http://host.example./a?b#c"), "host.example");
    EXPECT_EQ(AddressHost("no address"), "");

    EXPECT_EQ(ShownProxy("http://user:secret@proxy.example:3128"), "http://proxy.example:3128");
    EXPECT_EQ(ShownProxy("user:secret@proxy.example:3128"), "proxy.example:3128");
    EXPECT_EQ(ShownProxy("http://proxy.example:3128/"), "http://proxy.example:3128/");
}

} // namespace
} // namespace kelvo
