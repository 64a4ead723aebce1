// How the library's records name an article of the copy (TArticle,
// fs/CopyLayout.h): "<section path>/<number>" (creo/12).
#pragma once

#include "fs/CopyLayout.h"

#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

// "creo/12".
std::string ArticleName(TArticle article);
// The article of such a name; nothing for any other text (an unknown
// section, a number with leading zeros, out of range or not a number).
std::optional<TArticle> ParseArticleName(std::string_view name);

} // namespace kelvo
