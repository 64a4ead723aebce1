#include "search/SearchText.h"

#include "page/PageTitle.h"
#include "text/Cp1251.h"

#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <utility>

namespace kelvo {
namespace {

constexpr std::array<bool, 256> MakeLetterTable()
{
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = table[c - 'a' + 'A'] = true;
    for (int c = 0xC0; c <= 0xFF; ++c)
        table[c] = true;
    // The other Cyrillic letters of the code page, capital and small.
    for (const int c : {0x80, 0x81, 0x83, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F, 0xA1,
                        0xA2, 0xA3, 0xA5, 0xA8, 0xAA, 0xAF, 0xB2, 0xB3, 0xB4, 0xB8, 0xBA, 0xBC, 0xBD, 0xBE, 0xBF})
        table[c] = true;
    return table;
}
constexpr std::array<bool, 256> LetterTable = MakeLetterTable();

constexpr char SmallYo = '\xB8';
constexpr char SmallYe = '\xE5';

// Each byte's normal form (NormalSearchLetter), looked up.
const std::array<char, 256>& NormalTable()
{
    static const std::array<char, 256> table = [] {
        std::array<char, 256> normal{};
        for (int byte = 0; byte < 256; ++byte) {
            const char lower = LowerCase1251(static_cast<char>(byte));
            normal[static_cast<std::size_t>(byte)] = lower == SmallYo ? SmallYe : lower;
        }
        return normal;
    }();
    return table;
}

// Bytes that are no text: controls, DEL, the code page's one unassigned byte.
bool IsNoText(unsigned char c) noexcept
{
    return c < 32 || c == 0x7F || c == 0x98;
}

constexpr std::pair<std::string_view, char16_t> NamedReferences[] = {
    {"amp", u'&'},     {"lt", u'<'},       {"gt", u'>'},       {"quot", u'"'},    {"apos", u'\''},
    {"nbsp", 0x00A0},  {"laquo", 0x00AB},  {"raquo", 0x00BB},  {"copy", 0x00A9},  {"reg", 0x00AE},
    {"ndash", 0x2013}, {"mdash", 0x2014},  {"hellip", 0x2026}, {"bull", 0x2022},  {"middot", 0x00B7},
    {"deg", 0x00B0},   {"plusmn", 0x00B1}, {"sect", 0x00A7},   {"para", 0x00B6},  {"trade", 0x2122},
    {"lsquo", 0x2018}, {"rsquo", 0x2019},  {"ldquo", 0x201C},  {"rdquo", 0x201D}, {"sbquo", 0x201A},
    {"bdquo", 0x201E}, {"euro", 0x20AC},   {"shy", 0x00AD},    {"times", 0x00D7}, {"numero", 0x2116},
};

// The longest reference decoded, "&" and ";" included.
constexpr std::size_t LongestReference = 13;

// The bytes of the character reference at text[at] ('&'), and its length;
// nothing (length 0) when it is none this program decodes.  Only the bytes
// a reference can span are looked at, so a text of many "&" without a ";"
// costs no more than any other.
std::pair<std::string, std::size_t> Reference(std::string_view text, std::size_t at)
{
    const std::size_t found = text.substr(at + 1, LongestReference - 1).find(';');
    if (found == std::string_view::npos)
        return {{}, 0};
    const std::size_t semicolon = at + 1 + found;
    const std::string_view name = text.substr(at + 1, semicolon - at - 1);
    char32_t code = 0;
    if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty())
            return {{}, 0};
        for (const char c : digits) {
            const int value = c >= '0' && c <= '9'              ? c - '0'
                : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                                : -1;
            if (value < 0)
                return {{}, 0};
            code = code * (hex ? 16 : 10) + static_cast<char32_t>(value);
            if (code > 0x10FFFF)
                return {{}, 0};
        }
    } else {
        for (const auto& [known, character] : NamedReferences)
            if (known == name)
                code = character;
        if (code == 0)
            return {{}, 0};
    }
    const QString character = QString::fromUcs4(&code, 1);
    std::string bytes = ToCp1251(character);
    // A character outside the code page is no letter of a word: a blank.
    if (bytes.size() != 1 || (bytes[0] == '?' && code != U'?') || IsNoText(static_cast<unsigned char>(bytes[0])))
        bytes.assign(1, ' ');
    return {bytes, semicolon - at + 1};
}

// Elements whose content is no text; elements that do not break a word;
// elements that break a word but not a block of text (a line break, a
// picture, a form's control) and so not a unit.
bool IsHiddenElement(std::string_view name)
{
    return name == "script" || name == "style" || name == "title";
}
constexpr std::string_view InlineElements[] = {"a",     "b",   "i",   "u",   "s",    "em",   "strong", "span",   "font",
                                               "small", "big", "sub", "sup", "nobr", "abbr", "tt",     "strike", "wbr"};
constexpr std::string_view InBlockElements[] = {"br",       "img",    "input", "button", "label",   "select", "option",
                                                "textarea", "q",      "cite",  "code",   "kbd",     "var",    "samp",
                                                "dfn",      "mark",   "ins",   "del",    "acronym", "time",   "map",
                                                "area",     "object", "embed", "param"};
bool IsInlineElement(std::string_view name)
{
    return std::find(std::begin(InlineElements), std::end(InlineElements), name) != std::end(InlineElements);
}
bool IsInBlockElement(std::string_view name)
{
    return std::find(std::begin(InBlockElements), std::end(InBlockElements), name) != std::end(InBlockElements);
}

class TTextBuilder {
public:
    explicit TTextBuilder(std::size_t limit)
        : FLimit(limit)
    {
    }
    bool Full() const { return FFull; }
    void Blank() { FBlank = !FText.empty(); }
    void Add(std::string_view bytes)
    {
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (IsNoText(byte) || c == ' ' || byte == 0xA0) {
                Blank();
                AddToUnit(' ');
                continue;
            }
            if (FText.size() + (FBlank ? 2 : 1) > FLimit) {
                FFull = true;
                return;
            }
            if (FBlank)
                FText += ' ';
            FBlank = false;
            if (FUnitBegin == std::string::npos)
                FUnitBegin = FText.size();
            FText += c;
            AddToUnit(c);
        }
    }
    // The end of a unit: of a block of text, or of a link in one.
    void EndUnit()
    {
        if (FUnitLetters && FUnitBegin != std::string::npos)
            FUnits.push_back(
                TTextUnit{static_cast<std::uint32_t>(FUnitBegin), static_cast<std::uint32_t>(FText.size()), FUnitHash});
        FUnitBegin = std::string::npos;
        FUnitHash = UnitHashStart;
        FUnitLetters = false;
        FInWord = false;
    }
    std::string Take() { return std::move(FText); }
    std::vector<TTextUnit> TakeUnits()
    {
        EndUnit();
        return std::move(FUnits);
    }

private:
    // A unit's hash is of its words: letters in their normal form, a 0
    // between two words.
    void AddToUnit(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (!LetterTable[byte]) {
            FInWord = false;
            return;
        }
        if (FUnitLetters && !FInWord)
            FUnitHash *= UnitHashPrime;
        FUnitHash = (FUnitHash ^ static_cast<unsigned char>(FNormal[byte])) * UnitHashPrime;
        FUnitLetters = FInWord = true;
    }

    const std::array<char, 256>& FNormal = NormalTable();
    std::size_t FLimit;
    std::string FText;
    bool FBlank = false;
    bool FFull = false;
    std::vector<TTextUnit> FUnits;
    std::size_t FUnitBegin = std::string::npos;
    std::uint64_t FUnitHash = UnitHashStart;
    bool FUnitLetters = false;
    bool FInWord = false;
};

// Text with its character references decoded, into the builder.
void AddDecoded(TTextBuilder& builder, std::string_view text)
{
    std::size_t plain = 0;
    for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at)) {
        const auto [bytes, length] = Reference(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        builder.Add(text.substr(plain, at - plain));
        builder.Add(bytes);
        at += length;
        plain = at;
    }
    builder.Add(text.substr(plain));
}

// The end of the tag that begins at page[at] ('<'): past its '>', quoted
// attribute values skipped.
std::size_t TagEnd(std::string_view page, std::size_t at)
{
    char quote = 0;
    for (std::size_t i = at + 1; i < page.size(); ++i) {
        const char c = page[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            // Only a quote that opens an attribute value counts.
            if (page[i - 1] == '=' || page[i - 1] == ' ')
                quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return page.size();
}

std::string TagName(std::string_view page, std::size_t at)
{
    std::string name;
    for (std::size_t i = at; i < page.size() && name.size() < 16; ++i) {
        const char c = AsciiLower(page[i]);
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            break;
        name += c;
    }
    return name;
}

// Where the element that ends with </name> ends: past that end tag, or the
// page's end.
std::size_t HiddenEnd(std::string_view page, std::size_t from, std::string_view name)
{
    for (std::size_t at = page.find("</", from); at != std::string_view::npos; at = page.find("</", at + 2))
        if (TagName(page, at + 2) == name)
            return TagEnd(page, at);
    return page.size();
}

} // namespace

char NormalSearchLetter(char c) noexcept
{
    return NormalTable()[static_cast<unsigned char>(c)];
}

bool IsSearchText(std::string_view text) noexcept
{
    if (!text.empty() && (text.front() == ' ' || text.back() == ' '))
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (IsNoText(byte) || byte == 0xA0 || (text[i] == ' ' && i > 0 && text[i - 1] == ' '))
            return false;
    }
    return true;
}

bool IsSearchLetter(char c) noexcept
{
    return LetterTable[static_cast<unsigned char>(c)];
}

std::string NormalSearchText(std::string_view text)
{
    std::string normal(text);
    for (char& c : normal)
        c = NormalSearchLetter(c);
    return normal;
}

std::vector<std::string> SearchWords(std::string_view text)
{
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        if (!IsSearchLetter(text[at])) {
            ++at;
            continue;
        }
        std::string word;
        for (; at < text.size() && IsSearchLetter(text[at]); ++at)
            if (word.size() < MaxSearchWordSize)
                word += NormalSearchLetter(text[at]);
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<std::string> DistinctSearchWords(std::initializer_list<std::string_view> texts)
{
    // The texts in normal form one after another, a blank between them, and
    // views of their words.
    std::size_t size = 0;
    for (const std::string_view text : texts)
        size += text.size() + 1;
    std::string normal;
    normal.reserve(size);
    for (const std::string_view text : texts) {
        for (const char c : text)
            normal.push_back(NormalSearchLetter(c));
        normal.push_back(' ');
    }
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < normal.size();) {
        if (!IsSearchLetter(normal[at])) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < normal.size() && IsSearchLetter(normal[at]))
            ++at;
        words.push_back(std::string_view(normal).substr(start, std::min(at - start, MaxSearchWordSize)));
    }
    // Each once: a text repeats its words many times, and sorting them all
    // would cost more than this table of the ones met.
    const std::size_t capacity = std::bit_ceil(2 * words.size() + 16);
    std::vector<std::string_view> table(capacity);
    std::vector<std::string_view> distinct;
    for (const std::string_view word : words) {
        std::uint64_t hash = 0xcbf29ce484222325u;
        for (const char c : word)
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        for (std::size_t slot = hash & (capacity - 1);; slot = (slot + 1) & (capacity - 1)) {
            if (table[slot].empty()) {
                table[slot] = word;
                distinct.push_back(word);
                break;
            }
            if (table[slot] == word)
                break;
        }
    }
    std::sort(distinct.begin(), distinct.end());
    return {distinct.begin(), distinct.end()};
}

std::string CleanSearchTitle(std::string_view title)
{
    TTextBuilder builder(MaxTitleSize);
    builder.Add(title);
    return builder.Take();
}

TSearchPage SearchPageText(std::string_view page)
{
    TSearchPage result;
    TTextBuilder title(MaxTitleSize);
    AddDecoded(title, ArticleTitle(PageTitle(page)));
    result.Title = title.Take();

    TTextBuilder text(MaxSearchTextSize);
    std::size_t plain = 0;
    for (std::size_t at = page.find('<'); at != std::string_view::npos && !text.Full(); at = page.find('<', plain)) {
        AddDecoded(text, page.substr(plain, at - plain));
        const char next = at + 1 < page.size() ? page[at + 1] : '\0';
        if (page.substr(at, 4) == "<!--") {
            const std::size_t end = page.find("-->", at + 4);
            plain = end == std::string_view::npos ? page.size() : end + 3;
            text.Blank();
            continue;
        }
        const bool closing = next == '/';
        const std::string name = TagName(page, at + (closing ? 2 : 1));
        if (name.empty() && next != '!' && next != '?' && !closing) {
            // A "<" that opens no tag is text.
            text.Add("<");
            plain = at + 1;
            continue;
        }
        plain = TagEnd(page, at);
        if (!closing && IsHiddenElement(name))
            plain = HiddenEnd(page, plain, name);
        if (name == "a") {
            text.EndUnit();
        } else if (!IsInlineElement(name)) {
            text.Blank();
            if (!IsInBlockElement(name))
                text.EndUnit();
        }
    }
    if (!text.Full() && plain < page.size())
        AddDecoded(text, page.substr(plain));
    result.Units = text.TakeUnits();
    result.Text = text.Take();
    return result;
}

std::uint64_t UnitHashOf(std::string_view text)
{
    TTextBuilder builder(MaxSearchTextSize);
    builder.Add(text);
    const std::vector<TTextUnit> units = builder.TakeUnits();
    return units.empty() ? UnitHashStart : units.front().Hash;
}

} // namespace kelvo
