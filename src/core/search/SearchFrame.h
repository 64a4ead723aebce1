// The site's frame and the article's own text.
//
// What a site repeats on every page (the menu, the footer, the print link,
// the comment form's labels) is its frame, not the article: a unit of text
// (SearchText.h) that stands on a large share of the copy's pages.  The
// share is measured on a sample of the copy: the FrameSampleSize articles
// of the lowest SampleRank, which depends on the article alone, so that
// the sample changes only where articles come or go and is the same
// however the folder got its pages.  Of the sample's S pages a unit is the
// frame when it stands on c of them with c >= 0.6 S + 2 sqrt(0.24 S): on
// at least 60% of the pages, by two standard deviations of a share of 60%
// on S pages (so all of 6 pages, 17 of 20, 170 of 256).  On the demo site
// the frame stands on every page and the most repeated text that is not
// frame on about half (comments drawn from a short list), article
// sentences on at most 13%.
//
// Without its frame a page's text falls into stretches; the article's own
// text is the stretch with a unit of the page's title in it (its heading),
// else the first one; the rest (comments, what stands around the article)
// is searched but ranks below it.
#pragma once

#include "fs/CopyLayout.h"
#include "search/SearchText.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kelvo {

inline constexpr std::size_t FrameSampleSize = 256;
// The units kept of a sampled page: its first and its last half of these.
inline constexpr std::size_t MaxSampleUnits = 2048;
// The bits of a unit's hash that the sample and the frame keep.
inline constexpr std::uint64_t SampleHashMask = (std::uint64_t{1} << 48) - 1;

// The order of an article in the choice of the sample: a hash of it.
std::uint64_t SampleRank(TArticle article) noexcept;

// The sample's articles among the ones held: those of the lowest rank.
std::vector<TArticle> SampleArticles(const std::vector<TArticle>& held);

// The units of a sampled page: their hashes (SampleHashMask), each once, sorted.
std::vector<std::uint64_t> SampleUnits(const TSearchPage& page);

// The frame's units (hashes as the sample keeps them, sorted) that the
// sample's pages show.
using TFrame = std::vector<std::uint64_t>;
TFrame FrameOf(const std::map<TArticle, std::vector<std::uint64_t>>& sample);
bool IsFrameUnit(const TFrame& frame, std::uint64_t hash) noexcept;
// A hash of the frame, which a data file made with it is recorded with.
std::uint64_t FrameTag(const TFrame& frame) noexcept;

struct TArticleText {
    std::string Title;
    std::string Own;  // the article's own text
    std::string More; // the rest of the page's text that is not frame
};
TArticleText ArticleText(const TSearchPage& page, const TFrame& frame);

// The text the search keeps of an article: its own text, then the rest.
std::string SearchedText(const TArticleText& text);

} // namespace kelvo
