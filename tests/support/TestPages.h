// The pages the run tests serve, and the same pages as a run saves them.
#pragma once

#include <string>

namespace kelvo::test {

// A present page of the site: its stylesheet link and the body.
inline std::string PresentPage(const std::string& body)
{
    return "<html><head><link rel=stylesheet href=\"/wog/styles/main.css\"></head><body>" + body + "</body></html>";
}

// The page as a run saves it when it has no picture references of its own:
// the stylesheet link points into the picture folder.
inline std::string SavedPage(const std::string& body)
{
    return "<html><head><link rel=stylesheet href=\"../images/main.css\"></head><body>" + body + "</body></html>";
}

} // namespace kelvo::test
