#include "page/HtmlParser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kelvo {
namespace {

struct TParamOf {
    std::string RawText, Name, Value;
    friend bool operator==(const TParamOf&, const TParamOf&) = default;
};

// One element as the tests write it: a tag ("T": Name, RawText, Params) or a
// text ("X": Text, RawText).
struct TElementOf {
    char Kind;
    std::string NameOrText;
    std::string RawText;
    std::vector<TParamOf> Params = {};
    friend bool operator==(const TElementOf&, const TElementOf&) = default;
};

void PrintTo(const TElementOf& e, std::ostream* os)
{
    *os << e.Kind << "{" << testing::PrintToString(e.NameOrText) << ", raw " << testing::PrintToString(e.RawText);
    for (const TParamOf& p : e.Params)
        *os << ", [" << testing::PrintToString(p.RawText) << " " << testing::PrintToString(p.Name) << " = "
            << testing::PrintToString(p.Value) << "]";
    *os << "}";
}

std::vector<TElementOf> Describe(const std::vector<THTMLElement>& elements)
{
    std::vector<TElementOf> result;
    for (const THTMLElement& element : elements) {
        if (const auto* tag = std::get_if<THTMLTag>(&element)) {
            TElementOf e{'T', std::string(tag->Name), std::string(tag->RawText)};
            for (const THTMLParam& p : tag->Params)
                e.Params.push_back({std::string(p.RawText), std::string(p.Name), std::string(p.Value)});
            result.push_back(e);
        } else {
            const auto& text = std::get<THTMLText>(element);
            result.push_back({'X', std::string(text.Text), std::string(text.RawText)});
        }
    }
    return result;
}

struct TTokenCase {
    const char* Title;
    std::vector<std::string> Lines;
    std::vector<TElementOf> Expected;
};

void PrintTo(const TTokenCase& c, std::ostream* os)
{
    *os << c.Title;
}

class Tokenizer : public testing::TestWithParam<TTokenCase> { };

TEST_P(Tokenizer, GivesElements)
{
    THTMLParser parser;
    parser.Lines.assign(GetParam().Lines.begin(), GetParam().Lines.end());
    parser.Parse();
    EXPECT_EQ(Describe(parser.Elements), GetParam().Expected);
}

const TTokenCase TokenCases[] = {
    {"tag text tag", {"<b>bold</b>"}, {{'T', "B", "b"}, {'X', "bold", "bold"}, {'T', "/B", "/b"}}},
    {"lines of text with an empty one", {"one", "", "three"}, {{'X', "one three ", "one\n\nthree\n"}}},
    {"tag over two lines joined without separator", {"<img", "src=a.gif>"}, {{'T', "IMGSRC=A.GIF", "imgsrc=a.gif"}}},
    {"lone closing bracket", {"a>b"}, {{'T', "", ""}, {'X', "ab ", "ab\n"}}},
    {"second opening bracket dropped", {"<a<b c>"}, {{'T', "AB", "ab c", {{"c", "C", ""}}}}},
    {"input ends inside a tag", {"x<img src=a"}, {{'X', "x", "x"}, {'T', "IMG", "img src=a", {{"src=a", "SRC", "a"}}}}},
    {"input ends right after an opening bracket", {"x<"}, {{'X', "x", "x"}}},
    {"empty input", {}, {}},
    {"empty tag", {"<>"}, {{'T', "", ""}}},
    {"quoted value with a blank",
     {"<img src=\"a b.gif\" alt=x>"},
     {{'T', "IMG", "img src=\"a b.gif\" alt=x", {{"src=\"a b.gif\"", "SRC", "a b.gif"}, {"alt=x", "ALT", "x"}}}}},
    {"single quotes mean nothing",
     {"<img src='a b.gif'>"},
     {{'T', "IMG", "img src='a b.gif'", {{"src='a", "SRC", "'a"}, {"b.gif'", "B.GIF'", ""}}}}},
    {"values: two equals, none, empty quotes, one quote",
     {"<a x=b=C nowrap y=\"\" z=\">"},
     {{'T',
       "A",
       "a x=b=C nowrap y=\"\" z=\"",
       {{"x=b=C", "X", "b=C"}, {"nowrap", "NOWRAP", ""}, {"y=\"\"", "Y", ""}, {"z=\"", "Z", "\""}}}}},
    {"leading blank: empty name", {"< b c>"}, {{'T', "", " b c", {{"b", "B", ""}, {"c", "C", ""}}}}},
    {"blank runs between parameters", {"<a   b    c >"}, {{'T', "A", "a   b    c ", {{"b", "B", ""}, {"c", "C", ""}}}}},
    {"tab is no separator", {"<a\tb c>"}, {{'T', "A\tB", "a\tb c", {{"c", "C", ""}}}}},
    {"only ASCII letters upper-cased",
     {"<\xe6z \xe6=\xe6>"},
     {{'T', "\xe6Z", "\xe6z \xe6=\xe6", {{"\xe6=\xe6", "\xe6", "\xe6"}}}}},
    {"references in values stay",
     {"<a href=\"?a=1&amp;b=2\">"},
     {{'T', "A", "a href=\"?a=1&amp;b=2\"", {{"href=\"?a=1&amp;b=2\"", "HREF", "?a=1&amp;b=2"}}}}},
    {"blank runs over line ends", {"a", "  b"}, {{'X', "a b ", "a\n  b\n"}}},
    {"numeric reference ended by a line end", {"&#60", "x"}, {{'X', "<x ", "&#60\nx\n"}}},
    {"text between tags over lines",
     {"<p>one", "two</p>"},
     {{'T', "P", "p"}, {'X', "one two", "one\ntwo"}, {'T', "/P", "/p"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Tokenizer, testing::ValuesIn(TokenCases));

// The split as a plain loop over the characters of each line, keeping
// the pending tag and text as the tokenizer's own description says.
std::vector<TElementOf> PlainSplit(const std::vector<std::string>& lines)
{
    std::vector<TElementOf> elements;
    std::string pendingText;
    std::string pendingTag;
    bool inTag = false;
    const auto flushText = [&] {
        if (inTag || pendingText.empty())
            return;
        THTMLStorage storage;
        THTMLText text;
        text.ParseText(pendingText, storage);
        elements.push_back({'X', std::string(text.Text), pendingText});
        pendingText.clear();
    };
    const auto flushTag = [&] {
        inTag = false;
        THTMLStorage storage;
        THTMLTag tag;
        tag.ParseText(pendingTag, storage);
        TElementOf e{'T', std::string(tag.Name), pendingTag};
        for (const THTMLParam& p : tag.Params)
            e.Params.push_back({std::string(p.RawText), std::string(p.Name), std::string(p.Value)});
        elements.push_back(e);
        pendingTag.clear();
    };
    for (const std::string& line : lines) {
        for (const char c : line) {
            if (c == '<') {
                flushText();
                inTag = true;
            } else if (c == '>') {
                flushTag();
            } else {
                (inTag ? pendingTag : pendingText) += c;
            }
        }
        if (!inTag && !pendingText.empty())
            pendingText += '\n';
    }
    if (inTag && !pendingTag.empty())
        flushTag();
    flushText();
    return elements;
}

TEST(TokenizerSplit, AgreesWithAPlainLoopOverTheCharacters)
{
    const char* const pieces[] = {"<", ">", " ", "  ", "\"", "=", "img", "a", "src", "&amp;", "&#60", "x", "\t", ""};
    std::mt19937 random(20250321);
    for (int n = 0; n < 20000; ++n) {
        std::vector<std::string> lines(random() % 5);
        for (std::string& line : lines)
            for (int k = static_cast<int>(random() % 12); k > 0; --k)
                line += pieces[random() % std::size(pieces)];
        THTMLParser parser;
        parser.Lines.assign(lines.begin(), lines.end());
        parser.Parse();
        ASSERT_EQ(Describe(parser.Elements), PlainSplit(lines)) << testing::PrintToString(lines);
    }
}

struct TDecodeCase {
    std::string Raw;
    std::string Text;
};

class TextDecoding : public testing::TestWithParam<TDecodeCase> { };

TEST_P(TextDecoding, GivesText)
{
    THTMLStorage storage;
    THTMLText text;
    text.ParseText(GetParam().Raw, storage);
    EXPECT_EQ(std::string(text.RawText), GetParam().Raw);
    EXPECT_EQ(std::string(text.Text), GetParam().Text);
}

const TDecodeCase DecodeCases[] = {
    {"a&amp;b", "a&b"},
    {"&amp;lt;", "&lt;"}, // the "&" it yields opens nothing
    {"&AMP;", "&AMP;"},   // names are case-sensitive
    {"&amp x", "&amp x"}, // a name ended by a blank
    {"a&nbsp;b", "a b"},
    {"&quot;&lt;&gt;", "\"<>"},
    {"&copy;&yuml;&Agrave;", "\xa9\xff\xc0"},
    {"&#60;", "<"},
    {"&#x3C;&#X3c;", "<<"},
    {"&#60 x", "<x"},       // the blank is the terminator
    {"&#0060;", "&#0060;"}, // four characters
    {"&#x03C;", "&#x03C;"}, // hexadecimal is two digits at most
    {"&#0x3;", " "},        // "0x" with one digit: 3, a control code
    {"&#0x3C;", "&#0x3C;"},
    {"&#abc;", "&#abc;"},
    {"&#6a;", "&#6a;"},
    {"&#9;&#0;&#31;&#32;&#160;", "     "}, // control codes and no-break space are blanks
    {"&#233;", "\xe9"},                    // the byte itself, a letter in Windows-1251
    {"&#+65;&#$41;&#-0;", "A\x41 "},
    {"&#;&# x", "&#;&# x"},                                 // nothing between "&#" and its terminator
    {"&#256;&#999;&#-5;&#-x5;", "&#256;&#999;&#-5;&#-x5;"}, // no character for these values
    {"&#x;&#$;&#+;&#-;", "&#x;&#$;&#+;&#-;"},
    {"&foo;", "&foo;"},
    {"&;", "&;"},
    {"&a&amp;", "&a&"},  // a new "&" abandons the open reference
    {"x&amp", "x&amp"},  // still open at the end
    {"&nbsp; x", "  x"}, // blanks from references are not collapsed
    {"a   b", "a b"},
    {"a\n  b", "a b"},
    {"  a\tb  ", " a\tb "},
    {"&nbsp;&nbsp;", "  "},
    {"&amp;amp;", "&amp;"},
    {"&#38;#60;", "&#60;"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextDecoding, testing::ValuesIn(DecodeCases));

// The decoding as a plain rescanning loop: replace line feeds, delete one
// blank of a pair while there is a pair, then decode with replacements in
// place, resuming at the "&" of a named reference's numeric form.
std::string RescanningDecode(std::string t)
{
    for (char& c : t)
        if (c == '\n')
            c = ' ';
    for (std::size_t pair; (pair = t.find("  ")) != std::string::npos;)
        t.erase(pair, 1);
    std::size_t i = 0;
    std::size_t start = 0;
    bool open = false;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '&') {
            open = true;
            start = i++;
            continue;
        }
        if (!open || (c != ';' && c != ' ')) {
            ++i;
            continue;
        }
        open = false;
        const std::string reference = t.substr(start, i + 1 - start);
        if (reference.size() > 2 && reference[1] == '#') {
            std::string rest = reference.substr(2, reference.size() - 3);
            if (!rest.empty() && (rest[0] == 'x' || rest[0] == 'X'))
                rest[0] = '$';
            int value = 0;
            if (rest.size() <= 3 && ReadReferenceNumber(rest, value) && value >= 0 && value <= 255) {
                t.replace(start, reference.size(), 1, CharCodeTable[static_cast<std::size_t>(value)]);
                i = start + 1;
                continue;
            }
            ++i;
            continue;
        }
        ++i;
        for (const TNamedEntity& entity : NamedEntityTable)
            if (entity.Name == reference) {
                t.replace(start, reference.size(), entity.Numeric);
                i = start;
                break;
            }
    }
    return t;
}

TEST(TextDecodingOnePass, AgreesWithRescanning)
{
    const char* const pieces[] = {"&", "#", ";", " ",   "\n", "x",    "X",    "0",    "6", "3", "c", "F",   "$",
                                  "+", "-", "a", "amp", "lt", "nbsp", "quot", "yuml", "9", "2", "5", "\xe9"};
    std::mt19937 random(20240611);
    for (int n = 0; n < 50000; ++n) {
        std::string raw;
        for (int k = static_cast<int>(random() % 14); k > 0; --k)
            raw += pieces[random() % std::size(pieces)];
        THTMLStorage storage;
        THTMLText text;
        text.ParseText(raw, storage);
        ASSERT_EQ(std::string(text.Text), RescanningDecode(raw)) << testing::PrintToString(raw);
    }
}

TEST(ReferenceNumber, ReadsThePlatformForms)
{
    struct {
        const char* Digits;
        bool Ok;
        int Value;
    } const cases[] = {
        {"0", true, 0},    {"999", true, 999}, {"$ff", true, 255}, {"xA", true, 10},  {"X1f", true, 31},
        {"0x7", true, 7},  {"0XA", true, 10},  {"-12", true, -12}, {"+7", true, 7},   {"-$F", true, -15},
        {"", false, 0},    {"+", false, 0},    {"$", false, 0},    {"0x", false, 0},  {"1 ", false, 0},
        {"12a", false, 0}, {"$g", false, 0},   {"--1", false, 0},  {"0$1", false, 0}, {"99999999999", false, 0},
    };
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(ReadReferenceNumber(c.Digits, value), c.Ok) << c.Digits;
        if (c.Ok) {
            EXPECT_EQ(value, c.Value) << c.Digits;
        }
    }
}

// Every named reference of the table decodes to its character: the four
// markup characters, then the codes 160 to 255 in the order of their names;
// every numeric reference from 0 to 255 to its byte, with control codes and
// the no-break space as blanks.
TEST(ReferenceTables, EveryReferenceDecodesToItsCharacter)
{
    const auto decoded = [](const std::string& raw) {
        THTMLStorage storage;
        THTMLText text;
        text.ParseText(raw, storage);
        return std::string(text.Text);
    };
    const auto character = [](int code) { return std::string(1, static_cast<char>(code == 160 ? 32 : code)); };
    EXPECT_EQ(decoded("&quot;&amp;&lt;&gt;"), "\"&<>");
    ASSERT_EQ(NamedEntityTable.size(), 100u);
    for (std::size_t k = 4; k < NamedEntityTable.size(); ++k)
        EXPECT_EQ(decoded(std::string(NamedEntityTable[k].Name)), character(static_cast<int>(156 + k)))
            << NamedEntityTable[k].Name;
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(decoded("&#" + std::to_string(i) + ";"), character(i < 32 ? 32 : i)) << i;
}

} // namespace
} // namespace kelvo
