// The texts of the demo pages, already in Windows-1251.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kelvo::demo {

struct TDemoTexts {
    std::vector<std::string> Sentences; // article prose
    std::vector<std::string> Titles;
    std::vector<std::string> Authors;
    std::vector<std::string> Comments;
    std::array<std::string, 10> SectionTitles;
    // Short fixed phrases of the layout.
    std::string SiteName, HomeAlt, Author, CommentsHead, Write, Send, Print, Up, NotFoundHead, NotFoundText,
        NotFoundBack, IndexHead, IndexText, PictureAlt, CatWord;
};

// Built once, on first use; constant afterwards.
const TDemoTexts& DemoTexts();

} // namespace kelvo::demo
