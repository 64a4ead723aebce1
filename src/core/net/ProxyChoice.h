// Which proxy a request goes through: the proxy of its address's scheme,
// unless its host is one of those that the no_proxy list names (the rules of
// curl and wget: a name matches itself and every name under it, a leading
// dot changes nothing, "*" matches every host, an IPv4 address may be given
// with a prefix length, "10.0.0.0/8").
#pragma once

#include <string>
#include <string_view>

namespace kelvo {

struct TInternetProxy {
    std::string Http;    // for http:// addresses; empty: a direct connection
    std::string Https;   // for https:// addresses
    std::string NoProxy; // hosts reached directly, separated by commas or blanks

    bool Direct() const { return Http.empty() && Https.empty(); }
};

// The proxy for the address, empty when it goes direct.
std::string ProxyFor(const TInternetProxy& proxy, std::string_view url);

// Whether the host (a name, an IPv4 address or an IPv6 address without its
// brackets) is one that the no_proxy list names.
bool BypassesProxy(std::string_view host, std::string_view noProxy);

// The proxy address as messages show it: without a user name and password.
std::string ShownProxy(std::string_view proxy);

// The host of an absolute address, in lower case, without the brackets of
// an IPv6 address; empty when it has none.
std::string AddressHost(std::string_view url);

} // namespace kelvo
