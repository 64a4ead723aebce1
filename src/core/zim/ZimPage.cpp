#include "zim/ZimPage.h"

#include "page/LinkValues.h"
#include "text/Cp1251.h"
#include "text/Numbers.h"
#include "zim/ZimReference.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kelvo {
namespace {

constexpr std::string_view Utf8Charset = "utf-8";

bool SameName(std::string_view name, std::string_view lowerName)
{
    return name.size() == lowerName.size()
        && std::equal(name.begin(), name.end(), lowerName.begin(), [](char a, char b) { return AsciiLower(a) == b; });
}

enum class TUse {
    None,
    Followed, // a link: the reader goes there when asked
    Loaded,   // a part of the page: the reader fetches it with the page
};

TUse UseOf(std::string_view tag, std::string_view attribute)
{
    if (SameName(attribute, "href")) {
        if (SameName(tag, "a") || SameName(tag, "area"))
            return TUse::Followed;
        return SameName(tag, "link") || SameName(tag, "base") ? TUse::Loaded : TUse::None;
    }
    for (const std::string_view followed : {"action", "formaction", "cite", "longdesc"})
        if (SameName(attribute, followed))
            return TUse::Followed;
    for (const std::string_view loaded : {"src", "background", "lowsrc", "dynsrc", "poster"})
        if (SameName(attribute, loaded))
            return TUse::Loaded;
    if (SameName(attribute, "data") && SameName(tag, "object"))
        return TUse::Loaded;
    return TUse::None;
}

void AppendCodePoint(std::string& out, std::uint32_t code)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// An attribute's value (UTF-8) with the character references that an
// address may hold decoded: the markup characters by name, and every
// character by number.  Another "&" stays as it is.
std::string WithReferencesDecoded(std::string_view value)
{
    static constexpr std::array<std::pair<std::string_view, char>, 5> Named{
        {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}}};
    std::string decoded;
    decoded.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '&') {
            decoded += value[i];
            continue;
        }
        const std::string_view rest = value.substr(i + 1);
        bool done = false;
        for (const auto& [name, character] : Named) {
            if (rest.size() >= name.size() && SameName(rest.substr(0, name.size()), name)) {
                decoded += character;
                i += name.size();
                done = true;
                break;
            }
        }
        if (done || !rest.starts_with('#')) {
            if (!done)
                decoded += '&';
            continue;
        }
        const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
        std::size_t j = hex ? 2 : 1;
        std::uint32_t code = 0;
        const std::size_t first = j;
        for (; j < rest.size() && j < first + 8; ++j) {
            const int digit = hex ? HexDigitValue(rest[j]) : (rest[j] >= '0' && rest[j] <= '9' ? rest[j] - '0' : -1);
            if (digit < 0)
                break;
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        if (j == first) {
            decoded += '&';
            continue;
        }
        AppendCodePoint(decoded, code);
        i += j + (j < rest.size() && rest[j] == ';' ? 1 : 0);
    }
    return decoded;
}

std::string_view WithoutBlanks(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// An address as a double-quoted attribute value.
std::string QuotedValue(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '&':
            quoted += "&amp;";
            break;
        case '"':
            quoted += "&quot;";
            break;
        case '<':
            quoted += "&lt;";
            break;
        case '>':
            quoted += "&gt;";
            break;
        default:
            quoted += c;
        }
    }
    return quoted + '"';
}

// Where "charset=" ends in a META tag's CONTENT, letter case aside, and how
// long the name after it is; npos when it holds none.
std::pair<std::size_t, std::size_t> CharsetInContent(std::string_view content)
{
    constexpr std::string_view Key = "charset=";
    for (std::size_t at = 0; at + Key.size() <= content.size(); ++at) {
        if (!SameName(content.substr(at, Key.size()), Key))
            continue;
        const std::size_t begin = at + Key.size();
        std::size_t end = begin;
        while (end < content.size() && content[end] != ';' && content[end] != ' ' && content[end] != '\t'
               && content[end] != '"' && content[end] != '\'')
            ++end;
        return {begin, end - begin};
    }
    return {std::string_view::npos, 0};
}

// One change of the page: the bytes [Begin, End) become Text (UTF-8).
struct TEdit {
    std::size_t Begin;
    std::size_t End;
    std::string Text;
};

} // namespace

std::string ZimPage(const TZimPageSource& source)
{
    const std::string_view page = source.Page;
    std::vector<TEdit> edits;
    bool declared = false;
    std::size_t declarationAt = 0; // where a declaration goes when the page has none
    bool afterHead = false;

    ForEachStartTag(page, [&](const TStartTag& tag) {
        if (SameName(tag.Name, "meta")) {
            for (const TTagAttribute& attribute : tag.Attributes) {
                const std::string_view value = page.substr(attribute.Value.Begin,
                                                           attribute.Value.End - attribute.Value.Begin);
                if (SameName(attribute.Name, "charset")) {
                    edits.push_back({attribute.Value.Begin, attribute.Value.End, std::string(Utf8Charset)});
                    declared = true;
                } else if (SameName(attribute.Name, "content")) {
                    const auto [begin, size] = CharsetInContent(value);
                    if (begin != std::string_view::npos) {
                        edits.push_back({attribute.Value.Begin + begin, attribute.Value.Begin + begin + size,
                                         std::string(Utf8Charset)});
                        declared = true;
                    }
                }
            }
            return;
        }
        if (!afterHead && (SameName(tag.Name, "head") || SameName(tag.Name, "html"))) {
            declarationAt = tag.End;
            afterHead = SameName(tag.Name, "head");
        }
        for (const TTagAttribute& attribute : tag.Attributes) {
            const TUse use = UseOf(tag.Name, attribute.Name);
            if (use == TUse::None)
                continue;
            std::string utf8;
            AppendUtf8FromCp1251(utf8, page.substr(attribute.Value.Begin, attribute.Value.End - attribute.Value.Begin));
            const std::string decoded = WithReferencesDecoded(utf8);
            const std::string_view reference = WithoutBlanks(decoded);
            const TZimReference resolved = ResolveZimReference(reference, source.Path);
            using TKind = TZimReference::TKind;
            if (resolved.Kind == TKind::Here || (resolved.Kind == TKind::Local && source.IsEntry(resolved.Path)))
                continue;
            if (resolved.Kind == TKind::Away) {
                // An inline picture ("data:") needs nothing from outside.
                if (use == TUse::Loaded && !SameName(reference.substr(0, 5), "data:"))
                    edits.push_back({attribute.Begin, attribute.End, {}});
                continue;
            }
            if (use == TUse::Loaded) {
                edits.push_back({attribute.Begin, attribute.End, {}});
                continue;
            }
            std::string name;
            AppendUtf8FromCp1251(name, attribute.Name);
            edits.push_back(
                {attribute.Begin, attribute.End,
                 name + '=' + QuotedValue(SiteAddressOfReference(reference, source.Path, source.SiteAddress))});
        }
    });
    if (!declared)
        edits.push_back({declarationAt, declarationAt, "<meta charset=\"utf-8\">"});
    std::stable_sort(edits.begin(), edits.end(), [](const TEdit& a, const TEdit& b) { return a.Begin < b.Begin; });

    std::string out;
    out.reserve(page.size() * 2);
    std::size_t at = 0;
    for (const TEdit& edit : edits) {
        AppendUtf8FromCp1251(out, page.substr(at, edit.Begin - at));
        out += edit.Text;
        at = edit.End;
    }
    AppendUtf8FromCp1251(out, page.substr(at));
    return out;
}

std::vector<std::string> StyleSheetReferences(std::string_view styleSheet)
{
    std::vector<std::string> references;
    const auto quoted = [&](std::size_t at, std::size_t end) {
        std::string_view value = WithoutBlanks(styleSheet.substr(at, end - at));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        references.emplace_back(WithoutBlanks(value));
    };
    for (std::size_t at = 0; at < styleSheet.size(); ++at) {
        const std::string_view rest = styleSheet.substr(at);
        if (rest.size() > 4 && SameName(rest.substr(0, 4), "url(")) {
            const std::size_t close = styleSheet.find(')', at + 4);
            if (close == std::string_view::npos)
                break;
            quoted(at + 4, close);
            at = close;
        } else if (rest.size() > 7 && SameName(rest.substr(0, 7), "@import")) {
            std::size_t begin = at + 7;
            while (begin < styleSheet.size() && (styleSheet[begin] == ' ' || styleSheet[begin] == '\t'))
                ++begin;
            if (begin >= styleSheet.size() || (styleSheet[begin] != '"' && styleSheet[begin] != '\''))
                continue; // @import url(...) is read as a url(
            const std::size_t close = styleSheet.find(styleSheet[begin], begin + 1);
            if (close == std::string_view::npos)
                break;
            quoted(begin, close + 1);
            at = close;
        }
    }
    return references;
}

} // namespace kelvo
