// An article of the copy: a section of the section table and a number, the
// page <folder>/<section path>/<number>.html.  The library's records name an
// article as "<section path>/<number>" (creo/12).
#pragma once

#include <QString>

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

struct TArticle {
    int Section = 0;          // position in SectionPaths
    std::uint32_t Number = 0; // 1..2147483647

    auto operator<=>(const TArticle&) const = default;
    // One number for hashing and sorting: the section first.
    std::uint64_t Key() const { return (static_cast<std::uint64_t>(Section) << 32) | Number; }
};

struct TArticleHash {
    std::size_t operator()(const TArticle& article) const noexcept { return std::hash<std::uint64_t>()(article.Key()); }
};

inline constexpr std::uint32_t LastArticleNumber = 2147483647;

// "creo/12".
std::string ArticleName(TArticle article);
// The article of such a name; nothing for any other text (an unknown
// section, a number with leading zeros, out of range or not a number).
std::optional<TArticle> ParseArticleName(std::string_view name);

// The number of a page file name, "12.html": decimal without leading zeros,
// 1..2147483647; nothing for any other name.
std::optional<std::uint32_t> ArticleNumber(std::string_view digits);
std::optional<std::uint32_t> PageFileNumber(const QString& fileName);

// The section's position of a path segment ("creo"), or -1.
int SectionOfPath(std::string_view segment);

// The section path segment as text.
std::string SectionPathText(int section);

} // namespace kelvo
