// The proxy of a run from the command line: the options before the
// environment, lower case before upper case, empty values as none, and the
// refusal of an address that cannot be a proxy, naming where it came from.
#include "cli/ProxyEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

using namespace kelvo::cli;

namespace {

TEST(ProxyEnvironment, OptionsBeforeTheEnvironmentLowerCaseBeforeUpperCase)
{
    // Error holds the expected beginning of the refusal, and an empty one means that the choice
    // must succeed. HttpOrigin is the option or variable that the http proxy was taken from.
    struct TCase {
        const char* Name;
        std::map<std::string, QString> Environment;
        std::optional<QString> Option;
        bool NoProxy;
        std::string Http, Https, Exceptions;
        QString HttpOrigin;
        QString Error; // the beginning of it
    };
    const TCase cases[] = {
        {"nothing", {}, {}, false, "", "", "", {}, {}},
        {"both schemes",
         {{"http_proxy", "http://a:1"}, {"https_proxy", "http://b:2"}, {"no_proxy", "localhost"}},
         {},
         false,
         "http://a:1",
         "http://b:2",
         "localhost",
         "http_proxy",
         {}},
        {"an empty lower-case value counts as none",
         {{"http_proxy", " "}, {"HTTP_PROXY", "a:1"}, {"NO_PROXY", "*"}},
         {},
         false,
         "a:1",
         "",
         "*",
         "HTTP_PROXY",
         {}},
        {"--proxy for both schemes, no exceptions",
         {{"http_proxy", "http://a:1"}, {"no_proxy", "*"}},
         "socks5h://c:3",
         false,
         "socks5h://c:3",
         "socks5h://c:3",
         "",
         "--proxy",
         {}},
        {"--no-proxy even over an unusable variable", {{"http_proxy", "ftp://x"}}, {}, true, "", "", "", {}, {}},
        {"a variable of another scheme",
         {{"https_proxy", "ftp://x:21"}},
         {},
         false,
         "",
         "",
         "",
         {},
         "прокси «ftp://x:21» из https_proxy не годится: прокси бывают http"},
        {"a proxy with a path", {}, "http://c:3/path", false, "", "", "", {}, "--proxy: «http://c:3/path» не годится"},
        {"a proxy with a query", {}, "http://c:3/?q", false, "", "", "", {}, "--proxy: «http://c:3/?q» не годится"},
        {"no host", {}, "http://:3", false, "", "", "", {}, "--proxy: «http://:3» не годится"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The lookup reads the case's map, so proxy variables set on the machine that runs the
        // test cannot change the result. A name that is not in the map gives a null QString.
        const TRunProxy chosen = ChooseProxy(c.Option, c.NoProxy, [&](const char* name) {
            const auto it = c.Environment.find(name);
            return it == c.Environment.end() ? QString() : it->second;
        });
        // An empty beginning fits any string, so this check alone would pass an unexpected error;
        // the comparison of the two isEmpty() results catches it.
        EXPECT_TRUE(chosen.Error.startsWith(c.Error)) << chosen.Error.toStdString();
        EXPECT_EQ(chosen.Error.isEmpty(), c.Error.isEmpty()) << chosen.Error.toStdString();
        // A refused choice is judged by its message alone, so the proxy fields of those rows are
        // not compared.
        if (!c.Error.isEmpty())
            continue;
        EXPECT_EQ(chosen.Proxy.Http, c.Http);
        EXPECT_EQ(chosen.Proxy.Https, c.Https);
        EXPECT_EQ(chosen.Proxy.NoProxy, c.Exceptions);
        EXPECT_EQ(chosen.HttpOrigin, c.HttpOrigin);
    }
}

} // namespace
