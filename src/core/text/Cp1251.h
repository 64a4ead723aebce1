// Byte-string helpers for the site's texts.
//
// Pages, references and file names travel through the program as 8-bit
// strings in the site's code page, Windows-1251, and are never converted on
// their way from the network to the disk.  The helpers here upper-case the
// ASCII letters (the only case change the page rules allow), compare without
// regard to letter case for Latin and Cyrillic letters alike, and convert to
// and from Unicode where a text is shown or names a file.
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo {

// "a".."z" to "A".."Z"; every other byte unchanged.
constexpr char AsciiUpper(char c) noexcept
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// "A".."Z" to "a".."z"; every other byte unchanged.
constexpr char AsciiLower(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiUpperCase(std::string_view text);
std::string AsciiLowerCase(std::string_view text);

// The text without the spaces and tabs at its two ends (the blanks around a
// header's value).
std::string_view WithoutBlankEnds(std::string_view text);

// The lower-case form of a Windows-1251 byte: Latin A..Z and every Cyrillic
// capital of the code page (А..Я, Ё, Ђ, Ѓ, Љ, Њ, Ќ, Ћ, Џ, Ў, Ј, Ґ, Є, Ї, І, Ѕ).
char LowerCase1251(char c) noexcept;
std::string LowerCase1251(std::string_view text);

// Equality and ordering ignoring letter case as LowerCase1251 defines it;
// otherwise byte order (unsigned).
bool SameText1251(std::string_view a, std::string_view b) noexcept;
int CompareText1251(std::string_view a, std::string_view b) noexcept;
// A hash that ignores letter case as SameText1251 does: texts that are the
// same text get the same hash.
std::size_t HashText1251(std::string_view text) noexcept;

// Windows-1251 bytes to Unicode (every byte maps to one character; the one
// unassigned byte 0x98 maps to U+0098).
QString FromCp1251(std::string_view bytes);

// Windows-1251 bytes as UTF-8, added to out (the same characters as
// FromCp1251 gives).
void AppendUtf8FromCp1251(std::string& out, std::string_view bytes);

// Unicode to Windows-1251; characters outside the code page become "?".
std::string ToCp1251(const QString& text);

} // namespace kelvo
