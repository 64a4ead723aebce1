#include "archive/PictureNames.h"

#include "text/Cp1251.h"
#include "text/Numbers.h"

#include <array>

namespace kelvo {
namespace {

// The longest file name that every file system the program writes to takes:
// 255 bytes of UTF-8 (Linux); a name within it has at most 255 UTF-16 units
// (Windows) too.
constexpr std::size_t MaxFileNameBytes = 255;
// A longer ending after the last "." is not an extension worth keeping when
// a name is shortened.
constexpr std::size_t MaxExtensionBytes = 32;

bool IsForbiddenInFileName(unsigned char c) noexcept
{
    switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return c < 32;
    }
}

// CON, PRN, AUX, NUL, COM0..COM9, LPT0..LPT9, CONIN$, CONOUT$, in any case.
bool IsWindowsDeviceName(std::string_view base)
{
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    const std::string upper = AsciiUpperCase(base);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" || upper == "CONOUT$")
        return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0'
        && upper[3] <= '9';
}

// The bytes that the Windows-1251 byte c takes in UTF-8.
std::size_t Utf8Size(char c)
{
    static const std::array<unsigned char, 256> sizes = [] {
        std::array<unsigned char, 256> table{};
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            table[static_cast<std::size_t>(b)] = static_cast<unsigned char>(
                FromCp1251(std::string_view(&byte, 1)).toUtf8().size());
        }
        return table;
    }();
    return sizes[static_cast<unsigned char>(c)];
}

std::size_t Utf8Size(std::string_view text)
{
    std::size_t size = 0;
    for (const char c : text)
        size += Utf8Size(c);
    return size;
}

// The longest start of text that takes at most room bytes of UTF-8.
std::string_view Utf8Prefix(std::string_view text, std::size_t room)
{
    std::size_t used = 0;
    std::size_t keep = 0;
    while (keep < text.size() && used + Utf8Size(text[keep]) <= room)
        used += Utf8Size(text[keep++]);
    return text.substr(0, keep);
}

// The extension of a file name: from its last "." on, when that "." is not
// its first character and what follows is short enough to be one.
std::string_view Extension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || Utf8Size(name.substr(dot)) > MaxExtensionBytes)
        return {};
    return name.substr(dot);
}

// name + suffix before name's extension, the part before the extension cut
// so that the whole fits the longest file name.
std::string WithSuffix(std::string_view name, std::string_view suffix)
{
    const std::string_view extension = Extension(name);
    const std::string_view base = name.substr(0, name.size() - extension.size());
    const std::size_t fixed = Utf8Size(suffix) + Utf8Size(extension);
    std::string result(Utf8Prefix(base, MaxFileNameBytes > fixed ? MaxFileNameBytes - fixed : 0));
    result += suffix;
    result += extension;
    return result;
}

// The name cut to the longest file name, its extension kept; a name without
// one is cut at its end.
std::string Fitted(std::string_view name)
{
    if (Utf8Size(name) <= MaxFileNameBytes)
        return std::string(name);
    return WithSuffix(name, {});
}

// Trailing dots and blanks, which Windows would drop, become "_".
void ReplaceTrailingDots(std::string& name)
{
    for (auto it = name.rbegin(); it != name.rend() && (*it == '.' || *it == ' '); ++it)
        *it = '_';
}

// Every "%" with two hexadecimal digits becomes the byte they give; any
// other "%" stays.
std::string PercentDecoded(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
        if (low >= 0) {
            result.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            result.push_back(text[i]);
        }
    }
    return result;
}

// True for the bytes that a link must carry percent-encoded so that a
// browser takes them as part of the file name: blanks and controls, "%"
// itself, what would end the path ("?", "#") or the attribute, and what is
// no plain URL character.  Bytes from 128 on stay: the browser reads them in
// the page's code page, the one that names the file on disk.
bool EncodedInLink(unsigned char c) noexcept
{
    constexpr std::string_view special = "\"#%&'<>?\\^`{|}";
    return c <= 0x20 || c == 0x7F || special.find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

namespace {

// The name made safe on Windows and Linux alike (see SafePictureFileName),
// without decoding.
std::string SanitisedFileName(std::string name)
{
    for (char& c : name)
        if (IsForbiddenInFileName(static_cast<unsigned char>(c)))
            c = '_';
    name = Fitted(name);
    ReplaceTrailingDots(name);
    if (IsWindowsDeviceName(std::string_view(name).substr(0, name.find('.')))) {
        name.insert(name.begin(), '_');
        name = Fitted(name);
        ReplaceTrailingDots(name);
    }
    return name;
}

} // namespace

std::string SafePictureFileName(std::string_view fileName)
{
    return SanitisedFileName(PercentDecoded(fileName));
}

bool IsSafePictureFileName(std::string_view name)
{
    return !name.empty() && SanitisedFileName(std::string(name)) == name;
}

std::string PictureFileOfLink(std::string_view value)
{
    const std::string prefix = std::string(PictureFolderLink) + '/';
    if (!value.starts_with(prefix))
        return {};
    std::string name = PercentDecoded(value.substr(prefix.size()));
    if (!IsSafePictureFileName(name) || PictureLink(name) != value)
        return {};
    return name;
}

std::string NumberedPictureFileName(std::string_view fileName, int number)
{
    return WithSuffix(fileName, "_" + std::to_string(number));
}

std::string PictureLink(std::string_view fileName)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string link(PictureFolderLink);
    link += '/';
    for (const char c : fileName) {
        const auto byte = static_cast<unsigned char>(c);
        if (EncodedInLink(byte)) {
            link += '%';
            link += Hex[byte >> 4];
            link += Hex[byte & 15];
        } else {
            link += c;
        }
    }
    return link;
}

QString LocalPictureName(std::string_view fileName)
{
    return FromCp1251(SafePictureFileName(fileName));
}

} // namespace kelvo
