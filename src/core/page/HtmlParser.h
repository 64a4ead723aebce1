// The HTML tokenizer: splits the text of one page into a flat list of
// elements in document order, tags (a name and its parameters) and texts
// (the text between tags with its character references decoded).
//
// It is a lexical splitter, not a validating parser: it knows nothing of
// nesting, closing tags, comments, scripts or single quotes, and every input
// yields a list of elements.  Texts are 8-bit strings in the page's own code
// page; nothing is converted between character sets, and upper-casing changes
// only the ASCII letters.
//
// One split, in one pass over the marks of the text, serves two readers:
// THTMLParser, which makes every element of the lines it is given, and
// SplitTags, for a reader of a page that wants only its tags (the page
// scanner), which costs no text and no element.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory_resource>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace kelvo {

// Storage for the texts and parameter lists of elements, freed all at once.
// A tokenizer keeps the elements of its page in one of these, so that a page
// of many small elements costs no allocation of its own per text.
class THTMLStorage {
public:
    THTMLStorage() = default;
    THTMLStorage(const THTMLStorage&) = delete;
    THTMLStorage& operator=(const THTMLStorage&) = delete;

    // A copy of text that lives as long as the storage.
    std::string_view Copy(std::string_view text);
    // text with "a".."z" made "A".."Z": text itself when it has none of
    // them, otherwise a copy in the storage.
    std::string_view Upper(std::string_view text);
    // Room for size bytes.
    char* Allocate(std::size_t size);
    // Room for count default-made objects of a trivially destructible type.
    template <typename T>
    std::span<T> AllocateArray(std::size_t count);
    // Frees everything handed out so far.
    void Release() { FMemory.release(); }

private:
    std::pmr::monotonic_buffer_resource FMemory{16 * 1024};
};

// The element texts below are views: they view the raw text given to
// ParseText and the storage given with it, and are valid as long as both
// live.  The elements of a THTMLParser are valid as long as the parser.

// One parameter of a tag, as in  src="a b.gif".
class THTMLParam {
public:
    std::string_view RawText; // as it stood, quotes included
    std::string_view Name;    // the part before the first "=" (all of it without one), upper-cased
    std::string_view Value;   // the part after the first "=", one pair of enclosing double quotes removed

    void ParseText(std::string_view raw, THTMLStorage& storage);
};

// A tag element: everything between a "<" and its ">".
class THTMLTag {
public:
    std::string_view Name;    // up to the first blank, upper-cased
    std::string_view RawText; // as it stood between "<" and ">"
    std::span<const THTMLParam> Params;

    void ParseText(std::string_view raw, THTMLStorage& storage);
};

// A text element: the text between two tags.
class THTMLText {
public:
    std::string_view Text;    // line feeds made blanks, blank runs collapsed, references decoded
    std::string_view RawText; // as collected, with a line feed at each line end inside it

    void ParseText(std::string_view raw, THTMLStorage& storage);
};

using THTMLElement = std::variant<THTMLTag, THTMLText>;

class THTMLParser {
public:
    THTMLParser() = default;
    THTMLParser(const THTMLParser&) = delete;
    THTMLParser& operator=(const THTMLParser&) = delete;

    // The input, one entry per line without its line break; filled by the
    // caller.  The texts that the entries view need to live only until Parse
    // returns: the elements keep copies.
    std::vector<std::string_view> Lines;

    // Called after about every mebibyte of input that Parse has split, so
    // that a long page does not keep the caller from its window; answering
    // false ends Parse there.
    std::function<bool()> OnWhileParsing;

    // Appends the elements of Lines to Elements.
    void Parse();
    // Empties Elements and frees their texts.
    void Clear();

private:
    class TElementMaker;

    // Declared before Elements, which view it.
    THTMLStorage FStorage;
    // The lines of the last Parse joined, each ended by a line feed, in
    // FStorage.
    std::string_view FText;

public:
    // The output in document order.
    std::vector<THTMLElement> Elements;
};

// The split for a consumer that reads only the tags of a page, without the
// cost of the texts: the elements that THTMLParser makes of the page's
// lines, the page cut at its first zero byte and split into lines at each
// CR LF, CR and LF (a break at the very end adds no empty line).
class THTMLTagReader {
public:
    virtual ~THTMLTagReader() = default;
    // One tag: its raw text (valid during the call) and its place among
    // all the elements, texts included, counting from 0.
    virtual void Tag(std::size_t index, std::string_view raw) = 0;
    // Called after about every mebibyte of the page split; false ends the
    // split there.
    virtual bool WhileSplitting() { return true; }
};

// Splits the page for the reader; the number of elements, or nothing when
// WhileSplitting ended the split.
std::optional<std::size_t> SplitTags(std::string_view page, THTMLTagReader& reader);

// One parameter's text as THTMLParam reads it, its name not upper-cased:
// the part before the first "=" (all of it without one), and the part after
// it with one pair of enclosing double quotes removed.
struct THTMLParamText {
    std::string_view Name;
    std::string_view Value;
};
THTMLParamText SplitParam(std::string_view raw) noexcept;

// Calls onParam with the raw text of each parameter of a tag's raw text, in
// order: after the name (up to the first blank), at blanks outside double
// quotes; runs of blanks give no empty parameters.
template <typename OnParam>
void ForEachParam(std::string_view raw, OnParam&& onParam);

// Whether the name upper-cased ("a".."z" made "A".."Z") is upper.
constexpr bool IsUpperName(std::string_view name, std::string_view upper) noexcept
{
    if (name.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i])
            return false;
    }
    return true;
}

template <typename OnParam>
void ForEachParam(std::string_view raw, OnParam&& onParam)
{
    const std::size_t size = raw.size();
    std::size_t i = 0;
    while (i < size && raw[i] != ' ')
        ++i;
    ++i; // past the blank after the name
    while (i < size) {
        const std::size_t start = i;
        bool quoted = false;
        for (; i < size && (quoted || raw[i] != ' '); ++i)
            if (raw[i] == '"')
                quoted = !quoted;
        const std::size_t stop = i;
        if (i < size)
            ++i; // the one blank that ended the parameter
        if (stop > start)
            onParam(raw.substr(start, stop - start));
    }
}

template <typename T>
std::span<T> THTMLStorage::AllocateArray(std::size_t count)
{
    static_assert(std::is_trivially_destructible_v<T>);
    if (count == 0)
        return {};
    T* first = static_cast<T*>(FMemory.allocate(count * sizeof(T), alignof(T)));
    for (std::size_t i = 0; i < count; ++i)
        new (first + i) T();
    return {first, count};
}

struct TNamedEntity {
    std::string_view Name;    // "&amp;"
    std::string_view Numeric; // "&#38;"
};

// The named references and their numeric forms: the four markup characters,
// then the ISO 8859-1 names of the codes 160 to 255 in ascending order.
inline constexpr std::array<TNamedEntity, 100> NamedEntityTable = {{
    {"&quot;", "&#34;"},    {"&amp;", "&#38;"},     {"&lt;", "&#60;"},      {"&gt;", "&#62;"},
    {"&nbsp;", "&#160;"},   {"&iexcl;", "&#161;"},  {"&cent;", "&#162;"},   {"&pound;", "&#163;"},
    {"&curren;", "&#164;"}, {"&yen;", "&#165;"},    {"&brvbar;", "&#166;"}, {"&sect;", "&#167;"},
    {"&uml;", "&#168;"},    {"&copy;", "&#169;"},   {"&ordf;", "&#170;"},   {"&laquo;", "&#171;"},
    {"&not;", "&#172;"},    {"&shy;", "&#173;"},    {"&reg;", "&#174;"},    {"&macr;", "&#175;"},
    {"&deg;", "&#176;"},    {"&plusmn;", "&#177;"}, {"&sup2;", "&#178;"},   {"&sup3;", "&#179;"},
    {"&acute;", "&#180;"},  {"&micro;", "&#181;"},  {"&para;", "&#182;"},   {"&middot;", "&#183;"},
    {"&cedil;", "&#184;"},  {"&sup1;", "&#185;"},   {"&ordm;", "&#186;"},   {"&raquo;", "&#187;"},
    {"&frac14;", "&#188;"}, {"&frac12;", "&#189;"}, {"&frac34;", "&#190;"}, {"&iquest;", "&#191;"},
    {"&Agrave;", "&#192;"}, {"&Aacute;", "&#193;"}, {"&Acirc;", "&#194;"},  {"&Atilde;", "&#195;"},
    {"&Auml;", "&#196;"},   {"&Aring;", "&#197;"},  {"&AElig;", "&#198;"},  {"&Ccedil;", "&#199;"},
    {"&Egrave;", "&#200;"}, {"&Eacute;", "&#201;"}, {"&Ecirc;", "&#202;"},  {"&Euml;", "&#203;"},
    {"&Igrave;", "&#204;"}, {"&Iacute;", "&#205;"}, {"&Icirc;", "&#206;"},  {"&Iuml;", "&#207;"},
    {"&ETH;", "&#208;"},    {"&Ntilde;", "&#209;"}, {"&Ograve;", "&#210;"}, {"&Oacute;", "&#211;"},
    {"&Ocirc;", "&#212;"},  {"&Otilde;", "&#213;"}, {"&Ouml;", "&#214;"},   {"&times;", "&#215;"},
    {"&Oslash;", "&#216;"}, {"&Ugrave;", "&#217;"}, {"&Uacute;", "&#218;"}, {"&Ucirc;", "&#219;"},
    {"&Uuml;", "&#220;"},   {"&Yacute;", "&#221;"}, {"&THORN;", "&#222;"},  {"&szlig;", "&#223;"},
    {"&agrave;", "&#224;"}, {"&aacute;", "&#225;"}, {"&acirc;", "&#226;"},  {"&atilde;", "&#227;"},
    {"&auml;", "&#228;"},   {"&aring;", "&#229;"},  {"&aelig;", "&#230;"},  {"&ccedil;", "&#231;"},
    {"&egrave;", "&#232;"}, {"&eacute;", "&#233;"}, {"&ecirc;", "&#234;"},  {"&euml;", "&#235;"},
    {"&igrave;", "&#236;"}, {"&iacute;", "&#237;"}, {"&icirc;", "&#238;"},  {"&iuml;", "&#239;"},
    {"&eth;", "&#240;"},    {"&ntilde;", "&#241;"}, {"&ograve;", "&#242;"}, {"&oacute;", "&#243;"},
    {"&ocirc;", "&#244;"},  {"&otilde;", "&#245;"}, {"&ouml;", "&#246;"},   {"&divide;", "&#247;"},
    {"&oslash;", "&#248;"}, {"&ugrave;", "&#249;"}, {"&uacute;", "&#250;"}, {"&ucirc;", "&#251;"},
    {"&uuml;", "&#252;"},   {"&yacute;", "&#253;"}, {"&thorn;", "&#254;"},  {"&yuml;", "&#255;"},
}};

namespace detail {
constexpr std::array<char, 256> MakeCharCodeTable()
{
    std::array<char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = (i < 32 || i == 160) ? ' ' : static_cast<char>(static_cast<unsigned char>(i));
    return table;
}
} // namespace detail

// The character that a numeric reference with the value i stands for: a
// blank for the control codes 0..31 and the no-break space 160, otherwise the
// byte i itself.
inline constexpr std::array<char, 256> CharCodeTable = detail::MakeCharCodeTable();

// Reads the part of a numeric reference after "&#" (an "x" or "X" in front
// already made "$") as an integer: an optional sign, then decimal digits or
// hexadecimal digits after "$", "x", "X", "0x" or "0X", all of it consumed.
// False for an empty part or one that does not read so.
bool ReadReferenceNumber(std::string_view digits, int& value) noexcept;

} // namespace kelvo
