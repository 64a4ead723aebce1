/*
 * Decides whether a request goes through a proxy, and through which one. ProxyFor picks the
 * setting by the address's scheme, takes the host with AddressHost and asks BypassesProxy, which
 * splits the no_proxy list and hands its entries to Matches until one names the host. Matches
 * compares letters exactly, so BypassesProxy lower-cases both sides first. ShownProxy stands apart
 * and only rewrites a proxy address for display. No state is kept between calls.
 */
#include "net/ProxyChoice.h"

#include "text/Cp1251.h"

#include <array>
#include <cstdint>
#include <optional>

namespace kelvo {
namespace {

// Only text is folded, so prefix must already be in lower case. A text shorter than prefix
// compares unequal.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return AsciiLowerCase(text.substr(0, prefix.size())) == prefix;
}

// A dotted IPv4 address, or nothing.
std::optional<std::uint32_t> Ipv4Address(std::string_view text)
{
    std::uint32_t address = 0;
    int parts = 0;
    while (parts < 4) {
        std::uint32_t part = 0;
        std::size_t digits = 0;
        // At most three digits are read, so part cannot overflow; a fourth digit is left over and
        // fails the dot test or the end test below.
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 3)
            part = part * 10 + static_cast<std::uint32_t>(text[digits++] - '0');
        if (digits == 0 || part > 255)
            return std::nullopt;
        address = (address << 8) | part;
        text.remove_prefix(digits);
        ++parts;
        if (parts < 4) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
    }
    if (!text.empty())
        return std::nullopt;
    return address;
}

// Whether the host is named by one entry of the list.
bool Matches(std::string_view host, std::string_view entry)
{
    if (entry == "*")
        return true;
    if (const std::size_t slash = entry.find('/'); slash != std::string_view::npos) {
        const std::optional<std::uint32_t> network = Ipv4Address(entry.substr(0, slash));
        const std::optional<std::uint32_t> address = Ipv4Address(host);
        const std::string_view bitsText = entry.substr(slash + 1);
        if (!network || !address || bitsText.empty() || bitsText.size() > 2)
            return false;
        int bits = 0;
        for (const char c : bitsText) {
            if (c < '0' || c > '9')
                return false;
            bits = bits * 10 + (c - '0');
        }
        if (bits > 32)
            return false;
        const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
        return (*network & mask) == (*address & mask);
    }
    // AddressHost gives an IPv6 host without brackets, so the entry has to lose its own to compare
    // equal.
    if (entry.size() > 1 && entry.front() == '[' && entry.back() == ']')
        entry = entry.substr(1, entry.size() - 2);
    if (!entry.empty() && entry.front() == '.')
        entry.remove_prefix(1);
    if (!entry.empty() && entry.back() == '.')
        entry.remove_suffix(1);
    // An entry of just "." has become empty here and would otherwise equal an empty host.
    if (entry.empty())
        return false;
    if (host == entry)
        return true;
    // A name under the entry's; never part of an address.
    return host.size() > entry.size() && host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.'
        && !Ipv4Address(host);
}

} // namespace

std::string AddressHost(std::string_view url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::string_view authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // The path is already cut off, so an "@" inside it cannot be taken for the end of the user
    // name.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        host = close == std::string_view::npos ? std::string_view() : authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    std::string lower = AsciiLowerCase(host);
    // Matches drops a final dot from the entry, so the host "example.com." must lose its own too.
    if (!lower.empty() && lower.back() == '.')
        lower.pop_back();
    return lower;
}

std::string ShownProxy(std::string_view proxy)
{
    const std::size_t scheme = proxy.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t end = proxy.find_first_of("/?#", start);
    const std::size_t at = proxy.substr(0, end).rfind('@');
    if (at == std::string_view::npos || at < start)
        return std::string(proxy);
    return std::string(proxy.substr(0, start)) + std::string(proxy.substr(at + 1));
}

bool BypassesProxy(std::string_view host, std::string_view noProxy)
{
    const std::string lowerHost = AsciiLowerCase(host);
    const std::string list = AsciiLowerCase(noProxy);
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of(", \t");
        const std::string_view entry = rest.substr(0, end);
        if (!entry.empty() && Matches(lowerHost, entry))
            return true;
        // npos + 1 wraps to 0, so without this exit the last entry would be tried forever.
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

std::string ProxyFor(const TInternetProxy& proxy, std::string_view url)
{
    const std::string chosen = StartsWithNoCase(url, "https://") ? proxy.Https
        : StartsWithNoCase(url, "http://")                       ? proxy.Http
                                                                 : std::string();
    if (chosen.empty() || BypassesProxy(AddressHost(url), proxy.NoProxy))
        return {};
    return chosen;
}

} // namespace kelvo
