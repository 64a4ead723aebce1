#include "search/SearchFrame.h"

#include <algorithm>
#include <unordered_map>

namespace kelvo {

std::uint64_t SampleRank(TArticle article) noexcept
{
    // splitmix64's finaliser
    std::uint64_t x = article.Key() + 0x9e3779b97f4a7c15u;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

std::vector<TArticle> SampleArticles(const std::vector<TArticle>& held)
{
    std::vector<std::pair<std::uint64_t, TArticle>> ranked;
    ranked.reserve(held.size());
    for (const TArticle article : held)
        ranked.emplace_back(SampleRank(article), article);
    const std::size_t size = std::min(ranked.size(), FrameSampleSize);
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(size), ranked.end());
    std::vector<TArticle> sample;
    sample.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
        sample.push_back(ranked[i].second);
    std::sort(sample.begin(), sample.end());
    return sample;
}

std::vector<std::uint64_t> SampleUnits(const TSearchPage& page)
{
    const std::vector<TTextUnit>& units = page.Units;
    std::vector<std::uint64_t> hashes;
    const std::size_t half = MaxSampleUnits / 2;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units.size() > MaxSampleUnits && i == half)
            i = units.size() - half;
        hashes.push_back(units[i].Hash & SampleHashMask);
    }
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}

TFrame FrameOf(const std::map<TArticle, std::vector<std::uint64_t>>& sample)
{
    std::unordered_map<std::uint64_t, std::uint64_t> pages;
    for (const auto& [article, units] : sample)
        for (const std::uint64_t unit : units)
            ++pages[unit];
    // c >= 0.6 S + 2 sqrt(0.24 S), in whole numbers: 5c >= 3S and (5c - 3S)^2 >= 24 S.
    const auto s = static_cast<std::uint64_t>(sample.size());
    TFrame frame;
    for (const auto& [unit, c] : pages)
        if (5 * c >= 3 * s && (5 * c - 3 * s) * (5 * c - 3 * s) >= 24 * s)
            frame.push_back(unit);
    std::sort(frame.begin(), frame.end());
    return frame;
}

bool IsFrameUnit(const TFrame& frame, std::uint64_t hash) noexcept
{
    return std::binary_search(frame.begin(), frame.end(), hash & SampleHashMask);
}

std::uint64_t FrameTag(const TFrame& frame) noexcept
{
    std::uint64_t tag = UnitHashStart;
    for (std::uint64_t unit : frame)
        for (int i = 0; i < 8; ++i, unit >>= 8)
            tag = (tag ^ (unit & 0xFF)) * UnitHashPrime;
    return tag;
}

TArticleText ArticleText(const TSearchPage& page, const TFrame& frame)
{
    // The stretches between frame units: each unit with what follows it up
    // to the next unit (no letters), the ones of a stretch in a row.
    struct TStretch {
        std::size_t Begin, End;
        bool Titled = false;
    };
    std::vector<std::vector<TStretch>> stretches;
    const std::uint64_t title = UnitHashOf(page.Title);
    bool open = false;
    const std::vector<TTextUnit>& units = page.Units;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (IsFrameUnit(frame, units[i].Hash)) {
            open = false;
            continue;
        }
        if (!open)
            stretches.emplace_back();
        open = true;
        const std::size_t end = i + 1 < units.size() ? units[i + 1].Begin : page.Text.size();
        stretches.back().push_back(TStretch{units[i].Begin, end, !page.Title.empty() && units[i].Hash == title});
    }
    std::size_t own = 0;
    for (std::size_t i = 0; i < stretches.size(); ++i)
        if (std::any_of(stretches[i].begin(), stretches[i].end(), [](const TStretch& s) { return s.Titled; })) {
            own = i;
            break;
        }
    TArticleText text;
    text.Title = page.Title;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        std::string& into = i == own ? text.Own : text.More;
        std::string_view stretch = std::string_view(page.Text).substr(
            stretches[i].front().Begin, stretches[i].back().End - stretches[i].front().Begin);
        while (stretch.ends_with(' '))
            stretch.remove_suffix(1);
        if (!into.empty())
            into += ' ';
        into += stretch;
    }
    return text;
}

std::string SearchedText(const TArticleText& text)
{
    if (text.Own.empty() || text.More.empty())
        return text.Own + text.More;
    return text.Own + ' ' + text.More;
}

} // namespace kelvo
