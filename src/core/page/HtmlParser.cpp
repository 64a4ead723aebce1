#include "page/HtmlParser.h"

#include "text/Cp1251.h"
#include "text/Numbers.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvo {

namespace {

// The bytes that end a piece of text or tag text: "<", ">" and the line
// breaks CR and LF.
constexpr std::array<bool, 256> MakeMarkBytes()
{
    std::array<bool, 256> marks{};
    for (const char c : {'<', '>', '\r', '\n'})
        marks[static_cast<unsigned char>(c)] = true;
    return marks;
}
constexpr std::array<bool, 256> MarkBytes = MakeMarkBytes();

constexpr std::size_t BlockSize = 64;

// Bit i set where p[i], of the BlockSize bytes from p, is a mark.
std::uint64_t MarkBits(const char* p) noexcept
{
#if defined(__SSE2__)
    // "<" and ">" differ in one bit: one comparison takes both.
    const __m128i angle = _mm_set1_epi8('>');
    const __m128i angleBit = _mm_set1_epi8(2);
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(bytes, angleBit), angle),
                                           _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(marks))) << (16 * i);
    }
    return bits;
#else
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < BlockSize; ++i)
        bits |= static_cast<std::uint64_t>(MarkBytes[static_cast<unsigned char>(p[i])]) << i;
    return bits;
#endif
}

// The same for the last bytes of a text, fewer than BlockSize.
std::uint64_t TailMarkBits(const char* p, std::size_t size) noexcept
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < size; ++i)
        bits |= static_cast<std::uint64_t>(MarkBytes[static_cast<unsigned char>(p[i])]) << i;
    return bits;
}

// The split into elements, over a text whose lines end in CR LF, CR or LF,
// in one pass over its marks.  The sink takes what the split finds:
//
//   TextBytes(first, last)  bytes of the text being collected (never none)
//   TextLineEnd()           a line end while that text is not empty
//   FlushText()             the text element ends (it is not empty)
//   Tag(raw)                a tag element with its raw text, valid during the call
//   WhileSplitting()        after about every mebibyte; false ends the split
//
// Returns false when WhileSplitting ended it.
template <typename TSink>
bool SplitElements(std::string_view text, TSink& sink)
{
    constexpr std::size_t BytesBetweenCalls = std::size_t{1} << 20;
    const char* const begin = text.data();
    const std::size_t size = text.size();
    bool inTag = false;
    bool textPending = false; // the text being collected is not empty
    bool tagBytes = false;    // the tag being collected is not empty
    bool tagWhole = true;     // it stands in one piece, nothing dropped inside
    std::size_t tagStart = 0;
    std::size_t piece = 0;                                // where the bytes since the last mark begin
    std::size_t lineFeedOfBreak = std::string_view::npos; // an LF there ends the same line as the CR before it
    std::string joined;
    const auto tag = [&](std::size_t end) {
        const std::string_view raw(begin + tagStart, end - tagStart);
        if (tagWhole) {
            sink.Tag(raw);
            return;
        }
        // The lines of a tag are joined as they are, and a "<" inside it is dropped.
        joined.clear();
        for (const char c : raw)
            if (!MarkBytes[static_cast<unsigned char>(c)])
                joined.push_back(c);
        sink.Tag(std::string_view(joined));
    };
    std::size_t nextCall = BytesBetweenCalls;
    for (std::size_t block = 0; block < size; block += BlockSize) {
        std::uint64_t bits = size - block >= BlockSize ? MarkBits(begin + block)
                                                       : TailMarkBits(begin + block, size - block);
        for (; bits != 0; bits &= bits - 1) {
            const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(bits));
            const char mark = begin[at];
            const bool bytes = at != piece;
            const std::size_t from = piece;
            piece = at + 1;
            if (inTag) {
                // A "<" or a line break inside a tag is dropped.
                tagBytes = tagBytes || bytes;
                if (mark != '>') {
                    tagWhole = false;
                    continue;
                }
                tag(at);
                inTag = false;
                continue;
            }
            if (bytes) {
                textPending = true;
                sink.TextBytes(begin + from, begin + at);
            }
            switch (mark) {
            case '<':
                if (textPending) {
                    sink.FlushText();
                    textPending = false;
                }
                inTag = true;
                tagStart = at + 1;
                tagBytes = false;
                tagWhole = true;
                break;
            case '>':
                sink.Tag(std::string_view()); // the text goes on behind it
                break;
            case '\r':
                lineFeedOfBreak = at + 1;
                if (textPending)
                    sink.TextLineEnd();
                break;
            default: // '\n'
                if (at != lineFeedOfBreak && textPending)
                    sink.TextLineEnd();
                break;
            }
        }
        if (block + BlockSize >= nextCall) {
            nextCall += BytesBetweenCalls;
            if (!sink.WhileSplitting())
                return false;
        }
    }
    // The last line ends where the text does, unless with its own break.
    if (size > 0 && begin[size - 1] != '\r' && begin[size - 1] != '\n' && piece < size) {
        if (inTag) {
            tagBytes = true;
        } else {
            textPending = true;
            sink.TextBytes(begin + piece, begin + size);
        }
    }
    if (inTag) {
        if (tagBytes)
            tag(size);
    } else if (textPending) {
        if (size > 0 && begin[size - 1] != '\r' && begin[size - 1] != '\n')
            sink.TextLineEnd();
        sink.FlushText();
    }
    return true;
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

THTMLParamText SplitParam(std::string_view raw) noexcept
{
    std::size_t equals = 0;
    while (equals < raw.size() && raw[equals] != '=')
        ++equals;
    if (equals == raw.size())
        return {raw, {}};
    std::string_view value = raw.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return {raw.substr(0, equals), value};
}

void THTMLParam::ParseText(std::string_view raw, THTMLStorage& storage)
{
    RawText = raw;
    const THTMLParamText parts = SplitParam(raw);
    Name = storage.Upper(parts.Name);
    Value = parts.Value;
}

void THTMLTag::ParseText(std::string_view raw, THTMLStorage& storage)
{
    RawText = raw;
    Params = {};
    const std::size_t blank = raw.find(' ');
    Name = storage.Upper(raw.substr(0, blank));
    if (blank == std::string_view::npos)
        return;
    // Room for every parameter that the blanks can separate.
    std::size_t room = 1;
    for (std::size_t j = blank + 1; j < raw.size(); ++j)
        room += raw[j] == ' ';
    const std::span<THTMLParam> params = storage.AllocateArray<THTMLParam>(room);
    std::size_t count = 0;
    ForEachParam(raw, [&](std::string_view param) { params[count++].ParseText(param, storage); });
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

// Makes THTMLParser's elements of what the split finds.
class THTMLParser::TElementMaker {
public:
    explicit TElementMaker(THTMLParser& parser)
        : FParser(parser)
    {
    }
    void TextBytes(const char* first, const char* last) { FPending.append(first, last); }
    void TextLineEnd() { FPending.push_back('\n'); }
    void FlushText()
    {
        std::get<THTMLText>(FParser.Elements.emplace_back(std::in_place_type<THTMLText>))
            .ParseText(FParser.FStorage.Copy(FPending), FParser.FStorage);
        FPending.clear();
    }
    void Tag(std::string_view raw)
    {
        // A tag in one piece views the joined lines; a joined one is kept.
        const bool inText = raw.data() >= FParser.FText.data()
            && raw.data() + raw.size() <= FParser.FText.data() + FParser.FText.size();
        std::get<THTMLTag>(FParser.Elements.emplace_back(std::in_place_type<THTMLTag>))
            .ParseText(inText ? raw : FParser.FStorage.Copy(raw), FParser.FStorage);
    }
    bool WhileSplitting() { return !FParser.OnWhileParsing || FParser.OnWhileParsing(); }

private:
    THTMLParser& FParser;
    std::string FPending;
};

void THTMLParser::Parse()
{
    // The lines joined, each ended by a line feed, in the storage: the
    // elements view them, and those of an earlier Parse keep theirs.
    std::size_t size = 0;
    for (const std::string_view line : Lines)
        size += line.size() + 1;
    char* const text = size == 0 ? nullptr : FStorage.Allocate(size);
    std::size_t at = 0;
    for (const std::string_view line : Lines) {
        line.copy(text + at, line.size());
        at += line.size();
        text[at++] = '\n';
    }
    FText = std::string_view(text, size);
    TElementMaker maker(*this);
    SplitElements(FText, maker);
}

void THTMLParser::Clear()
{
    Elements.clear();
    FStorage.Release();
    FText = {};
}

namespace {

// The tag reader behind the split.
class TTagSink {
public:
    explicit TTagSink(THTMLTagReader& reader)
        : FReader(reader)
    {
    }
    void TextBytes(const char*, const char*) { }
    void TextLineEnd() { }
    void FlushText() { ++FCount; }
    void Tag(std::string_view raw) { FReader.Tag(FCount++, raw); }
    bool WhileSplitting() { return FReader.WhileSplitting(); }
    std::size_t Count() const { return FCount; }

private:
    THTMLTagReader& FReader;
    std::size_t FCount = 0;
};

} // namespace

std::optional<std::size_t> SplitTags(std::string_view page, THTMLTagReader& reader)
{
    TTagSink sink(reader);
    if (!SplitElements(page.substr(0, page.find('\0')), sink))
        return std::nullopt;
    return sink.Count();
}

} // namespace kelvo
