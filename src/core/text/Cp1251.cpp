#include "text/Cp1251.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

namespace kelvo {
namespace {

// Unicode of the bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> HighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Starts with every byte mapped to itself and then overwrites the capitals, so digits, signs and
// small letters stay as they are.
constexpr std::array<unsigned char, 256> MakeLowerTable()
{
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i);
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = static_cast<unsigned char>(c - 'A' + 'a');
    // The main Cyrillic capitals lie 0x20 below their small letters: 0xC0 becomes 0xE0.
    for (int c = 0xC0; c <= 0xDF; ++c)
        table[c] = static_cast<unsigned char>(c + 0x20);
    // The remaining capitals have no common distance to their small letters (0x80 goes to 0x90,
    // but 0x81 to 0x83), so each pair is listed.
    constexpr std::pair<int, int> others[] = {
        {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2},
        {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
    };
    for (auto [upper, lower] : others)
        table[upper] = static_cast<unsigned char>(lower);
    return table;
}

constexpr std::array<unsigned char, 256> LowerTable = MakeLowerTable();

// The cast comes before the indexing because a signed char from 0x80 up would give a negative
// index.
unsigned char Lower(char c) noexcept
{
    return LowerTable[static_cast<unsigned char>(c)];
}

} // namespace

std::string AsciiUpperCase(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), AsciiUpper);
    return result;
}

std::string AsciiLowerCase(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), AsciiLower);
    return result;
}

// The result points into the caller's text and must not outlive it. Line ends are not removed, and
// a text of blanks alone gives an empty view.
std::string_view WithoutBlankEnds(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

char LowerCase1251(char c) noexcept
{
    return static_cast<char>(Lower(c));
}

std::string LowerCase1251(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(Lower(c));
    return result;
}

// Lengths can be compared first because folding turns one byte into exactly one byte.
bool SameText1251(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Gives 0 exactly when SameText1251 is true; a text that is the beginning of the other sorts
// before it. The order is that of the bytes, not of the alphabet: "ё" (0xB8) comes before "а"
// (0xE0).
int CompareText1251(std::string_view a, std::string_view b) noexcept
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = Lower(a[i]);
        const unsigned char y = Lower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::size_t HashText1251(std::string_view text) noexcept
{
    // FNV-1a over the lower-case bytes, 64 bits, then mixed so that every
    // bit of it depends on every byte (FNV alone leaves the low bits, which
    // a table's index takes, poorly spread).
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        // Folding happens before the byte enters the hash, so "ABC" and "abc" take the same steps.
        hash ^= Lower(c);
        hash *= 1099511628211ull;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    // Where size_t has 32 bits this keeps the low half, which the mixing above has already spread.
    return static_cast<std::size_t>(hash);
}

QString FromCp1251(std::string_view bytes)
{
    // One byte gives one QChar, so the length is known beforehand and the loop fills every place
    // left uninitialised here.
    QString result(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = result.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b < 0x80 ? char16_t(b) : HighHalf[b - 0x80]);
    }
    return result;
}

void AppendUtf8FromCp1251(std::string& out, std::string_view bytes)
{
    out.reserve(out.size() + bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
            continue;
        }
        const char16_t u = HighHalf[b - 0x80];
        if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

std::string ToCp1251(const QString& text)
{
    // Built once, on the first call. It holds only the upper 128 bytes, since ASCII is copied
    // without a lookup.
    static const std::unordered_map<char16_t, char> reverse = [] {
        std::unordered_map<char16_t, char> map;
        for (int i = 0; i < 128; ++i)
            map.emplace(HighHalf[i], static_cast<char>(0x80 + i));
        return map;
    }();
    std::string result;
    result.reserve(static_cast<std::size_t>(text.size()));
    // Goes by UTF-16 units, so a character stored as a surrogate pair becomes two question marks.
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            result.push_back(static_cast<char>(u));
        } else if (auto it = reverse.find(u); it != reverse.end()) {
            result.push_back(it->second);
        } else {
            result.push_back('?');
        }
    }
    return result;
}

} // namespace kelvo
