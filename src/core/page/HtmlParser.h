// The HTML tokenizer: splits the text of one page into a flat list of
// elements in document order, tags (a name and its parameters) and texts
// (the text between tags with its character references decoded).
//
// It is a lexical splitter, not a validating parser: it knows nothing of
// nesting, closing tags, comments, scripts or single quotes, and every input
// yields a list of elements.  Texts are 8-bit strings in the page's own code
// page; nothing is converted between character sets, and upper-casing changes
// only the ASCII letters.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelvo {

// One parameter of a tag, as in  src="a b.gif".
class THTMLParam {
public:
    std::string RawText; // as it stood, quotes included
    std::string Name;    // the part before the first "=" (all of it without one), upper-cased
    std::string Value;   // the part after the first "=", one pair of enclosing double quotes removed

    void ParseText(std::string_view raw);
};

// A tag element: everything between a "<" and its ">".
class THTMLTag {
public:
    std::string Name;    // up to the first blank, upper-cased
    std::string RawText; // as it stood between "<" and ">"
    std::vector<THTMLParam> Params;

    void ParseText(std::string_view raw);
};

// A text element: the text between two tags.
class THTMLText {
public:
    std::string Text;    // line feeds made blanks, blank runs collapsed, references decoded
    std::string RawText; // as collected, with a line feed at each line end inside it

    void ParseText(std::string_view raw);
};

using THTMLElement = std::variant<THTMLTag, THTMLText>;

class THTMLParser {
public:
    // The input, one entry per line without its line break; filled by the caller.
    std::vector<std::string> Lines;
    // The output in document order; Parse appends to it.
    std::vector<THTMLElement> Elements;

    void Parse();

private:
    void FlushText();
    void FlushTag();

    std::string FPendingText;
    std::string FPendingTag;
    bool FInTag = false;
};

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
