// The metadata of the ZIM file of a copy, which the readers show in their
// library and zimcheck asks for.  UTF-8.
#pragma once

#include <QDate>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo {

// The ZIM's language: Russian, as ISO 639-3 names it (the readers' filter
// and the stemming of the full-text index take it).
inline constexpr std::string_view ZimLanguage = "rus";

struct TZimFacts {
    std::string SiteAddress; // "http://kelvo.example"
    std::size_t Articles = 0;
    bool Pictures = false; // whether the ZIM holds any
    QDate Date;
    std::string Scraper; // the program and its version
};

// The metadata in the order they are written: Title, Description,
// Language, Creator (the site), Publisher, Date, Name (the same for every
// ZIM of the same site, so that a reader sees a newer one as an update),
// Tags, Source, Scraper.  Title is at most 30 characters and Description
// at most 80, as the readers show them.
std::vector<std::pair<std::string, std::string>> ZimMetadata(const TZimFacts& facts);

} // namespace kelvo
