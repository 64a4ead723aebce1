#include "library/Article.h"

namespace kelvo {

std::string ArticleName(TArticle article)
{
    return SectionPathText(article.Section) + '/' + std::to_string(article.Number);
}

std::optional<TArticle> ParseArticleName(std::string_view name)
{
    const std::size_t slash = name.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const int section = SectionOfPath(name.substr(0, slash));
    const std::optional<std::uint32_t> number = ArticleNumber(name.substr(slash + 1));
    if (section < 0 || !number)
        return std::nullopt;
    return TArticle{section, *number};
}

} // namespace kelvo
