#include "zim/ZimReference.h"

#include "text/Numbers.h"

#include <optional>
#include <vector>

namespace kelvo {
namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether the reference begins with a scheme: a letter, then letters,
// digits, "+", "-" or ".", then ":".
bool HasScheme(std::string_view reference)
{
    if (reference.empty() || !IsAsciiLetter(reference[0]))
        return false;
    for (std::size_t i = 1; i < reference.size(); ++i) {
        const char c = reference[i];
        if (c == ':')
            return true;
        if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// A segment's bytes with its percent escapes decoded; nothing when they
// decode to what no file name of a segment holds (a separator, a zero byte).
std::optional<std::string> PercentDecoded(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0
            && HexDigitValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    if (decoded.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
        return std::nullopt;
    return decoded;
}

// The path of the reference merged with the page's folder, its dot
// segments resolved: each segment through decode (the identity, or the
// percent decoding), "." and ".." as they come out of it.  above is set
// when a ".." leads past the root (where it is then dropped, as a browser
// drops it at a site's root), or when a segment is one that no file name
// can be (empty, or what decode refuses).
template <typename Decode>
std::string MergedPath(std::string_view pagePath, std::string_view path, Decode decode, bool& above)
{
    std::string whole;
    if (!path.starts_with('/'))
        whole.assign(pagePath.substr(0, pagePath.rfind('/') + 1));
    whole.append(path.starts_with('/') ? path.substr(1) : path);

    std::vector<std::string> segments;
    bool endsInFolder = false;
    std::size_t begin = 0;
    while (true) {
        const std::size_t slash = whole.find('/', begin);
        const std::optional<std::string> decoded = decode(std::string_view(whole).substr(begin, slash - begin));
        if (!decoded)
            above = true;
        const std::string segment = decoded.value_or(std::string());
        const bool last = slash == std::string::npos;
        if (segment.empty() && !last)
            above = true; // "a//b": no entry has an empty segment
        // ".", ".." and an empty last segment (a path ending with "/")
        // leave the path at a folder.
        endsInFolder = segment == "." || segment == ".." || (last && segment.empty());
        if (segment == "..") {
            if (segments.empty())
                above = true;
            else
                segments.pop_back();
        } else if (!endsInFolder) {
            segments.push_back(segment);
        }
        if (last)
            break;
        begin = slash + 1;
    }
    std::string merged;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            merged += '/';
        merged += segments[i];
    }
    if (endsInFolder && !merged.empty())
        merged += '/';
    return merged;
}

} // namespace

TZimReference ResolveZimReference(std::string_view reference, std::string_view pagePath)
{
    TZimReference resolved;
    const std::string_view path = reference.substr(0, reference.find_first_of("?#"));
    if (path.empty())
        return resolved; // Here
    if (HasScheme(reference) || reference.starts_with("//")) {
        resolved.Kind = TZimReference::TKind::Away;
        return resolved;
    }
    if (reference.starts_with('/')) {
        resolved.Kind = TZimReference::TKind::Site;
        return resolved;
    }
    bool above = false;
    resolved.Path = MergedPath(pagePath, path, PercentDecoded, above);
    resolved.Kind = above ? TZimReference::TKind::Outside : TZimReference::TKind::Local;
    if (above)
        resolved.Path.clear();
    return resolved;
}

std::string SiteAddressOfReference(std::string_view reference, std::string_view pagePath, std::string_view siteAddress)
{
    const std::size_t pathEnd = std::min(reference.find_first_of("?#"), reference.size());
    bool above = false;
    const std::string path = MergedPath(
        pagePath, reference.substr(0, pathEnd),
        [](std::string_view segment) { return std::optional<std::string>(segment); }, above);
    return std::string(siteAddress) + '/' + path + std::string(reference.substr(pathEnd));
}

} // namespace kelvo
