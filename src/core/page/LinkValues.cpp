#include "page/LinkValues.h"

#include "text/Cp1251.h"

#include <string>

namespace kelvo {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool SameName(std::string_view name, std::string_view lowerName)
{
    if (name.size() != lowerName.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (AsciiLower(name[i]) != lowerName[i])
            return false;
    return true;
}

// Whether page[at] begins "<name" or "</name" (lowerName with its "/",
// any letter case) followed by a blank, "/", ">" or the page's end.
bool IsTagOf(std::string_view page, std::size_t at, std::string_view lowerName)
{
    const std::size_t nameEnd = at + 1 + lowerName.size();
    return nameEnd <= page.size() && page[at] == '<' && SameName(page.substr(at + 1, lowerName.size()), lowerName)
        && (nameEnd == page.size() || IsBlank(page[nameEnd]) || page[nameEnd] == '>' || page[nameEnd] == '/');
}

// The position of the first "</name" (any letter case) at or after from
// that ends the raw text of an element such as STYLE or TITLE, or npos.
std::size_t FindEndTag(std::string_view page, std::size_t from, std::string_view lowerName)
{
    const std::string endName = "/" + std::string(lowerName);
    for (std::size_t at = page.find("</", from); at != std::string_view::npos; at = page.find("</", at + 2))
        if (IsTagOf(page, at, endName))
            return at;
    return std::string_view::npos;
}

// The same for the text of a SCRIPT element, read as a browser reads it:
// "<!--" opens an escaped part, which "-->" ends; in it, "<script" opens a
// doubly escaped part, in which "</script" ends only that part and "-->"
// both.  Only a "</script" outside a doubly escaped part ends the element.
std::size_t FindScriptEnd(std::string_view page, std::size_t from)
{
    enum class TPart { Plain, Escaped, DoublyEscaped } part = TPart::Plain;
    std::size_t dashes = 0; // the "-" just before, in an escaped part
    for (std::size_t at = from; at < page.size(); ++at) {
        const char c = page[at];
        if (c == '-') {
            ++dashes;
            continue;
        }
        if (c == '>' && dashes >= 2)
            part = TPart::Plain;
        dashes = 0;
        if (c != '<')
            continue;
        if (part == TPart::Plain && page.substr(at, 4) == "<!--") {
            part = TPart::Escaped;
            dashes = 2; // "<!-->" ends the part at once
            at += 3;
        } else if (IsTagOf(page, at, "/script")) {
            if (part != TPart::DoublyEscaped)
                return at;
            part = TPart::Escaped;
        } else if (part == TPart::Escaped && IsTagOf(page, at, "script")) {
            part = TPart::DoublyEscaped;
        }
    }
    return std::string_view::npos;
}

// The elements whose text is no markup, whose end is the first end tag of
// their name.
constexpr std::string_view RawTextElements[] = {"style",  "title",   "textarea", "xmp",
                                                "iframe", "noembed", "noframes", "noscript"};

// Reads the start tag at its "<" into tag: its name, where it ends (after
// its ">", or the page's end) and its attributes with a value.
void ReadStartTag(std::string_view page, std::size_t at, TStartTag& tag)
{
    tag.Attributes.clear();
    tag.Begin = at;
    std::size_t i = at + 1;
    const std::size_t nameBegin = i;
    while (i < page.size() && !IsBlank(page[i]) && page[i] != '/' && page[i] != '>')
        ++i;
    tag.Name = page.substr(nameBegin, i - nameBegin);
    while (i < page.size()) {
        while (i < page.size() && (IsBlank(page[i]) || page[i] == '/'))
            ++i;
        if (i >= page.size())
            break;
        if (page[i] == '>') {
            ++i;
            break;
        }
        // An attribute name runs to a blank, "/", ">" or "="; a leading "=" belongs to it.
        const std::size_t attributeBegin = i;
        ++i;
        while (i < page.size() && !IsBlank(page[i]) && page[i] != '/' && page[i] != '>' && page[i] != '=')
            ++i;
        const std::string_view attribute = page.substr(attributeBegin, i - attributeBegin);
        std::size_t j = i;
        while (j < page.size() && IsBlank(page[j]))
            ++j;
        if (j >= page.size() || page[j] != '=')
            continue; // an attribute without a value
        ++j;
        while (j < page.size() && IsBlank(page[j]))
            ++j;
        TLinkValue value;
        if (j < page.size() && (page[j] == '"' || page[j] == '\'')) {
            const std::size_t close = page.find(page[j], j + 1);
            value.Begin = j + 1;
            value.End = close == std::string_view::npos ? page.size() : close;
            i = close == std::string_view::npos ? page.size() : close + 1;
        } else {
            value.Begin = j;
            while (j < page.size() && !IsBlank(page[j]) && page[j] != '>')
                ++j;
            value.End = j;
            i = j;
        }
        tag.Attributes.push_back(TTagAttribute{attribute, attributeBegin, i, value});
    }
    tag.End = i;
}

// Walks the page's markup, calling onTag for every start tag; onTag
// answers false to end the walk.
template <typename OnTag>
void WalkStartTags(std::string_view page, OnTag onTag)
{
    TStartTag tag; // one for every tag, so that its attributes keep their room
    std::size_t at = 0;
    while ((at = page.find('<', at)) != std::string_view::npos) {
        if (page.substr(at).starts_with("<!--")) {
            const std::size_t close = page.find("-->", at + 4);
            at = close == std::string_view::npos ? page.size() : close + 3;
            continue;
        }
        if (at + 1 >= page.size() || !IsLetter(page[at + 1])) {
            // An end tag, a declaration or a lone "<": to its ">" (a lone "<" is text).
            if (at + 1 < page.size() && (page[at + 1] == '/' || page[at + 1] == '!' || page[at + 1] == '?')) {
                const std::size_t close = page.find('>', at + 1);
                at = close == std::string_view::npos ? page.size() : close + 1;
            } else {
                ++at;
            }
            continue;
        }
        ReadStartTag(page, at, tag);
        if (!onTag(tag))
            return;
        at = tag.End;
        // Elements whose text is no markup: what looks like a tag there is
        // text.  After PLAINTEXT everything is.
        std::size_t close = at;
        if (SameName(tag.Name, "script"))
            close = FindScriptEnd(page, at);
        else if (SameName(tag.Name, "plaintext"))
            close = std::string_view::npos;
        for (const std::string_view raw : RawTextElements)
            if (SameName(tag.Name, raw))
                close = FindEndTag(page, at, raw);
        at = close == std::string_view::npos ? page.size() : close;
    }
}

} // namespace

void ForEachStartTag(std::string_view page, const std::function<void(const TStartTag&)>& onTag)
{
    WalkStartTags(page, [&](const TStartTag& tag) {
        onTag(tag);
        return true;
    });
}

std::vector<TLinkValue> FindLinkValues(std::string_view page)
{
    std::vector<TLinkValue> values;
    WalkStartTags(page, [&](const TStartTag& tag) {
        if (!SameName(tag.Name, "a") && !SameName(tag.Name, "area"))
            return true;
        for (const TTagAttribute& attribute : tag.Attributes) {
            if (SameName(attribute.Name, "href")) {
                values.push_back(attribute.Value);
                break;
            }
        }
        return true;
    });
    return values;
}

TLinkValue FindTitleText(std::string_view page)
{
    TLinkValue title;
    WalkStartTags(page, [&](const TStartTag& tag) {
        if (!SameName(tag.Name, "title"))
            return true;
        const std::size_t close = FindEndTag(page, tag.End, "title");
        title.Begin = tag.End;
        title.End = close == std::string_view::npos ? page.size() : close;
        return false;
    });
    return title;
}

} // namespace kelvo
