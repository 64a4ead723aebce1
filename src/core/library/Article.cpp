/*
 * Turns articles into their text names and back: a section path segment, a slash and a decimal
 * number. The parsers share one strict number check, so a number has a single accepted spelling in
 * names and in page file names alike. Text that does not fit gives an empty result or -1, whereas
 * a section index outside the table throws.
 */
#include "library/Article.h"

#include "settings/Settings.h"

namespace kelvo {

std::string ArticleName(TArticle article)
{
    return SectionPathText(article.Section) + '/' + std::to_string(article.Number);
}

std::optional<std::uint32_t> ArticleNumber(std::string_view digits)
{
    // Ten digits at most keep the 64-bit sum from overflowing; 2147483648 still passes here and
    // fails the range check below.
    if (digits.empty() || digits.size() > 10 || digits.front() == '0')
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > LastArticleNumber)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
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

std::optional<std::uint32_t> PageFileNumber(const QString& fileName)
{
    // 15 is ten digits plus the five characters of ".html".
    if (!fileName.endsWith(QLatin1String(".html")) || fileName.size() > 15)
        return std::nullopt;
    const QByteArray digits = fileName.left(fileName.size() - 5).toLatin1();
    return ArticleNumber(std::string_view(digits.constData(), static_cast<std::size_t>(digits.size())));
}

int SectionOfPath(std::string_view segment)
{
    for (std::size_t i = 0; i < SectionPaths.size(); ++i)
        if (SectionPaths[i] == segment)
            return static_cast<int>(i);
    return -1;
}

std::string SectionPathText(int section)
{
    return std::string(SectionPaths.at(static_cast<std::size_t>(section)));
}

} // namespace kelvo
