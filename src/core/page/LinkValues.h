// Where the links of a page stand: the HREF values of its A and AREA tags,
// found as a browser reads the markup (attribute values in double quotes,
// single quotes or none, tag and attribute names in any letter case, only
// the first HREF of a tag), outside comments and outside the elements whose
// text a browser reads as no markup: SCRIPT (with its escaped and doubly
// escaped parts, "<!--" and "<script" inside it), STYLE, TITLE, TEXTAREA,
// XMP, IFRAME, NOEMBED, NOFRAMES, NOSCRIPT, and PLAINTEXT, whose text runs
// to the page's end; and, read the same way, every start tag with its
// attributes.  The page's bytes are only looked at, never changed or
// converted.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace kelvo {

// The bytes [Begin, End) of one HREF value, without its quotes.
struct TLinkValue {
    std::size_t Begin = 0;
    std::size_t End = 0;
};

// One attribute of a start tag that has a value: the bytes [Begin, End)
// from its name to the end of its value (its closing quote included), and
// the value without its quotes.
struct TTagAttribute {
    std::string_view Name; // as written
    std::size_t Begin = 0;
    std::size_t End = 0;
    TLinkValue Value;
};

// A start tag: its name as written, the bytes [Begin, End) from its "<" to
// after its ">" (or the page's end), and its attributes with a value in
// the order written.
struct TStartTag {
    std::string_view Name;
    std::size_t Begin = 0;
    std::size_t End = 0;
    std::vector<TTagAttribute> Attributes;
};

// Calls onTag for every start tag of the page, in page order; the tag is
// valid during the call only.
void ForEachStartTag(std::string_view page, const std::function<void(const TStartTag&)>& onTag);

// The HREF values of the page's A and AREA tags, in page order.
std::vector<TLinkValue> FindLinkValues(std::string_view page);

// The bytes [Begin, End) of the text of the page's first TITLE element, or
// an empty span at 0 when it has none.  A TITLE left open ends the text at
// the page's end.
TLinkValue FindTitleText(std::string_view page);

} // namespace kelvo
