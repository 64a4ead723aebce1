#include "page/LinkValues.h"

#include "text/Cp1251.h"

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

// The position of the first "</name" (any letter case) at or after from
// that ends the raw text of a SCRIPT, STYLE or TITLE element, or npos.
std::size_t FindEndTag(std::string_view page, std::size_t from, std::string_view lowerName)
{
    for (std::size_t at = page.find("</", from); at != std::string_view::npos; at = page.find("</", at + 2)) {
        const std::size_t nameEnd = at + 2 + lowerName.size();
        if (nameEnd <= page.size() && SameName(page.substr(at + 2, lowerName.size()), lowerName)
            && (nameEnd == page.size() || IsBlank(page[nameEnd]) || page[nameEnd] == '>' || page[nameEnd] == '/'))
            return at;
    }
    return std::string_view::npos;
}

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
        // Elements whose text is no markup: what looks like a tag there is text.
        for (const std::string_view raw : {std::string_view("script"), std::string_view("style"),
                                           std::string_view("title"), std::string_view("textarea")}) {
            if (SameName(tag.Name, raw)) {
                const std::size_t close = FindEndTag(page, at, raw);
                at = close == std::string_view::npos ? page.size() : close;
            }
        }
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
