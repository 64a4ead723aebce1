// The page scan done the long way: the page split into lines, the
// tokenizer's elements made of them, and a walk over every element that
// takes the references of IMG and TD tags and reports the progress.  The
// scanner (TPageParser::Scan) walks a page in one pass without making the
// elements; for every page it must give what this walk gives.  Used by the
// scan's tests, its fuzz target and its benchmark.
#pragma once

#include "page/HtmlParser.h"
#include "page/PageParser.h"
#include "text/Numbers.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelvo::test {

struct TScanResult {
    std::vector<std::string> Pictures;
    std::vector<std::int32_t> Reports; // Percent at each report
    bool operator==(const TScanResult&) const = default;
};

// The lines of a page as the scanner takes them: up to its first zero byte,
// split at CR LF, CR and LF; a break at the very end adds no empty line.
inline std::vector<std::string_view> PageLines(std::string_view page)
{
    page = page.substr(0, page.find('\0'));
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] != '\r' && page[i] != '\n')
            continue;
        lines.push_back(page.substr(start, i - start));
        if (page[i] == '\r' && i + 1 < page.size() && page[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < page.size())
        lines.push_back(page.substr(start));
    return lines;
}

inline TScanResult WalkElements(const std::string& page, const std::vector<std::string>& masks,
                                const std::string& siteBaseAddress)
{
    THTMLParser parser;
    parser.Lines = PageLines(page);
    parser.Parse();
    TScanResult result;
    TPageParser adder(masks, siteBaseAddress);
    adder.PictureList = &result.Pictures;
    std::int32_t reported = 0;
    const std::size_t count = parser.Elements.size();
    for (std::size_t k = 1; k <= count; ++k) {
        if (const THTMLTag* tag = std::get_if<THTMLTag>(&parser.Elements[k - 1])) {
            if (tag->Params.empty())
                continue;
            const std::string_view wanted = tag->Name == "IMG" ? "SRC" : tag->Name == "TD" ? "BACKGROUND" : "";
            for (const THTMLParam& param : tag->Params)
                if (!wanted.empty() && param.Name == wanted && !param.Value.empty())
                    adder.AddReference(param.Value);
        }
        const auto percent = static_cast<std::int32_t>(RoundHalfEven(std::uint64_t{k} * 100u, count));
        if (percent - reported > 4 || (percent == 100 && reported != 100)) {
            reported = percent;
            result.Reports.push_back(percent);
        }
    }
    return result;
}

// What the scanner gives for the page.
inline TScanResult Scanned(const std::string& page, const std::vector<std::string>& masks,
                           const std::string& siteBaseAddress)
{
    TScanResult result;
    TPageParser scanner(masks, siteBaseAddress);
    scanner.Stream = &page;
    scanner.PictureList = &result.Pictures;
    scanner.OnProgress = [&](TPageParser& sender) { result.Reports.push_back(sender.Percent); };
    scanner.Scan();
    return result;
}

} // namespace kelvo::test
