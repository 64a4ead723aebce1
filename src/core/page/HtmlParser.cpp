#include "page/HtmlParser.h"

#include "text/Cp1251.h"
#include "text/Numbers.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvo {

namespace {

// Eight bytes at a time: the high bit of every byte of word that equals c
// is set in the result, and no other bit.
constexpr std::uint64_t EveryByte = 0x0101010101010101ull;
constexpr std::uint64_t LowBits = 0x7f7f7f7f7f7f7f7full;

std::uint64_t Load8(const char* p) noexcept
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

std::uint64_t BytesEqual(std::uint64_t word, char c) noexcept
{
    const std::uint64_t x = word ^ (EveryByte * static_cast<unsigned char>(c));
    return ~(((x & LowBits) + LowBits) | x | LowBits);
}

std::uint64_t TagMarks(std::uint64_t word) noexcept
{
    return BytesEqual(word, '<') | BytesEqual(word, '>');
}

// The number of "<" and ">" in text.
std::size_t CountTagMarks(std::string_view text) noexcept
{
    const char* p = text.data();
    const char* const end = p + text.size();
    std::size_t count = 0;
    for (; end - p >= 8; p += 8)
        count += static_cast<std::size_t>(std::popcount(TagMarks(Load8(p))));
    for (; p < end; ++p)
        count += static_cast<std::size_t>(*p == '<' || *p == '>');
    return count;
}

// The first "<" or ">" from p on; end when there is none.
const char* FindTagMark(const char* p, const char* end) noexcept
{
    for (; end - p >= 8; p += 8) {
        const std::uint64_t marks = TagMarks(Load8(p));
        if (marks != 0) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(marks)
                                                                       : std::countl_zero(marks);
            return p + bit / 8;
        }
    }
    while (p < end && *p != '<' && *p != '>')
        ++p;
    return p;
}

// What a byte of a text means to the text decoding.
enum class TTextByte : unsigned char { Plain, Blank, Ampersand, Semicolon };

constexpr std::array<TTextByte, 256> MakeTextByteKinds()
{
    std::array<TTextByte, 256> kinds{};
    kinds[static_cast<unsigned char>(' ')] = TTextByte::Blank;
    kinds[static_cast<unsigned char>('\n')] = TTextByte::Blank;
    kinds[static_cast<unsigned char>('&')] = TTextByte::Ampersand;
    kinds[static_cast<unsigned char>(';')] = TTextByte::Semicolon;
    return kinds;
}

constexpr std::array<TTextByte, 256> TextByteKinds = MakeTextByteKinds();

// The numeric form of a named reference ("&amp;" -> "&#38;"); empty for a
// name that is not in the table.  Names are compared exactly, letter case
// included.
std::string_view NumericFormOf(std::string_view reference)
{
    static const std::unordered_map<std::string_view, std::string_view> byName = [] {
        std::unordered_map<std::string_view, std::string_view> map;
        map.reserve(NamedEntityTable.size());
        for (const TNamedEntity& entity : NamedEntityTable)
            map.emplace(entity.Name, entity.Numeric);
        return map;
    }();
    const auto it = byName.find(reference);
    return it == byName.end() ? std::string_view() : it->second;
}

// The character of a numeric reference, given what stands between "&#" and
// its terminator; false when it cannot be decoded.
bool NumericCharacter(std::string_view digits, char& character) noexcept
{
    if (digits.size() > 3)
        return false;
    char buffer[3] = {};
    digits.copy(buffer, digits.size());
    // An "x" in front reads as "$".
    if (buffer[0] == 'x' || buffer[0] == 'X')
        buffer[0] = '$';
    int value = 0;
    // Values without an entry in the table (a sign, or three digits above
    // 255) leave the reference as it stands.
    if (!ReadReferenceNumber(std::string_view(buffer, digits.size()), value) || value < 0 || value > 255)
        return false;
    character = CharCodeTable[static_cast<std::size_t>(value)];
    return true;
}

// The character that a whole reference ("&" to terminator) stands for; false
// when it stays as it is.  A named reference goes through its numeric form.
bool ReferenceCharacter(std::string_view reference, char& character)
{
    if (reference.size() > 2 && reference[1] == '#')
        return NumericCharacter(reference.substr(2, reference.size() - 3), character);
    if (reference.back() != ';')
        return false; // every named form ends in ";"
    const std::string_view numeric = NumericFormOf(reference);
    return !numeric.empty() && NumericCharacter(numeric.substr(2, numeric.size() - 3), character);
}

} // namespace

bool ReadReferenceNumber(std::string_view digits, int& value) noexcept
{
    std::size_t i = 0;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) {
        negative = digits[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < digits.size() && (digits[i] == '$' || digits[i] == 'x' || digits[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < digits.size() && digits[i] == '0' && (digits[i + 1] == 'x' || digits[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == digits.size())
        return false;
    long long result = 0;
    for (; i < digits.size(); ++i) {
        const int digit = HexDigitValue(digits[i]);
        if (digit < 0 || digit >= base)
            return false;
        result = result * base + digit;
        if (result > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        result = -result;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return false;
    value = static_cast<int>(result);
    return true;
}

std::string_view THTMLStorage::Copy(std::string_view text)
{
    if (text.empty())
        return {};
    char* copy = Allocate(text.size());
    text.copy(copy, text.size());
    return {copy, text.size()};
}

std::string_view THTMLStorage::Upper(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && !(text[i] >= 'a' && text[i] <= 'z'))
        ++i;
    if (i == text.size())
        return text;
    char* upper = Allocate(text.size());
    text.copy(upper, text.size());
    for (; i < text.size(); ++i)
        upper[i] = AsciiUpper(upper[i]);
    return {upper, text.size()};
}

char* THTMLStorage::Allocate(std::size_t size)
{
    return static_cast<char*>(FMemory.allocate(size, 1));
}

void THTMLParam::ParseText(std::string_view raw, THTMLStorage& storage)
{
    RawText = raw;
    Value = {};
    const std::size_t equals = raw.find('=');
    if (equals == std::string_view::npos) {
        Name = storage.Upper(raw);
        return;
    }
    std::string_view value = raw.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    Value = value;
    Name = storage.Upper(raw.substr(0, equals));
}

void THTMLTag::ParseText(std::string_view raw, THTMLStorage& storage)
{
    RawText = raw;
    Params = {};
    const std::size_t blank = raw.find(' ');
    Name = storage.Upper(raw.substr(0, blank));
    if (blank == std::string_view::npos)
        return;
    const std::size_t size = raw.size();
    std::size_t i = blank + 1;
    // Room for every parameter that the blanks can separate.
    std::size_t room = 1;
    for (std::size_t j = i; j < size; ++j)
        room += raw[j] == ' ';
    const std::span<THTMLParam> params = storage.AllocateArray<THTMLParam>(room);
    std::size_t count = 0;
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
            params[count++].ParseText(raw.substr(start, stop - start), storage);
    }
    Params = params.first(count);
}

void THTMLText::ParseText(std::string_view raw, THTMLStorage& storage)
{
    RawText = raw;
    // One pass: line feeds become blanks, a blank after a blank of the input
    // is dropped, and references are decoded as their terminators arrive.
    // The blank test looks at the input, so blanks that references yield are
    // never collapsed.  The text only ever shrinks, so it is written in
    // place into a buffer of the raw text's size.
    char* const out = storage.Allocate(raw.size());
    std::size_t length = 0;
    bool afterBlank = false;
    bool referenceOpen = false;
    std::size_t referenceStart = 0;
    const auto closeReference = [&] {
        referenceOpen = false;
        char decoded;
        if (ReferenceCharacter(std::string_view(out + referenceStart, length - referenceStart), decoded)) {
            out[referenceStart] = decoded;
            length = referenceStart + 1;
        }
    };
    for (const char c : raw) {
        switch (TextByteKinds[static_cast<unsigned char>(c)]) {
        case TTextByte::Plain:
            out[length++] = c;
            afterBlank = false;
            break;
        case TTextByte::Blank:
            if (afterBlank)
                break;
            afterBlank = true;
            out[length++] = ' ';
            if (referenceOpen)
                closeReference();
            break;
        case TTextByte::Ampersand:
            afterBlank = false;
            out[length++] = c;
            referenceOpen = true;
            referenceStart = length - 1;
            break;
        case TTextByte::Semicolon:
            afterBlank = false;
            out[length++] = c;
            if (referenceOpen)
                closeReference();
            break;
        }
    }
    Text = {out, length};
}

void THTMLParser::Parse()
{
    FPendingText.clear();
    FPendingTag.clear();
    FInTag = false;
    // Every element ends at a "<", at a ">" or at the end of the input: room
    // for them all at once spares the list its regrowth.
    std::size_t ends = 2;
    for (const std::string_view line : Lines)
        ends += CountTagMarks(line);
    Elements.reserve(Elements.size() + ends);
    constexpr std::size_t BytesBetweenCalls = std::size_t{1} << 20;
    std::size_t sinceCall = 0;
    for (const std::string_view line : Lines) {
        const char* p = line.data();
        const char* const end = p + line.size();
        while (p < end) {
            const char* q = FindTagMark(p, end);
            (FInTag ? FPendingTag : FPendingText).append(p, q);
            sinceCall += static_cast<std::size_t>(q - p) + 1;
            if (sinceCall >= BytesBetweenCalls) {
                sinceCall = 0;
                if (OnWhileParsing && !OnWhileParsing())
                    return;
            }
            if (q == end)
                break;
            if (*q == '<') {
                FlushText();
                FInTag = true;
            } else {
                FlushTag();
            }
            p = q + 1;
        }
        // Lines of a text are kept apart by a line feed; lines of a tag are
        // joined as they are.
        if (!FInTag && !FPendingText.empty())
            FPendingText.push_back('\n');
    }
    if (FInTag && !FPendingTag.empty())
        FlushTag();
    if (!FInTag && !FPendingText.empty())
        FlushText();
}

void THTMLParser::Clear()
{
    Elements.clear();
    FStorage.Release();
}

void THTMLParser::FlushText()
{
    if (FInTag || FPendingText.empty())
        return;
    std::get<THTMLText>(Elements.emplace_back(std::in_place_type<THTMLText>))
        .ParseText(FStorage.Copy(FPendingText), FStorage);
    FPendingText.clear();
}

void THTMLParser::FlushTag()
{
    FInTag = false;
    std::get<THTMLTag>(Elements.emplace_back(std::in_place_type<THTMLTag>))
        .ParseText(FStorage.Copy(FPendingTag), FStorage);
    FPendingTag.clear();
}

} // namespace kelvo
