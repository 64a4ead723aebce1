// Seed inputs for the fuzz targets, made from the demo site's pages: present
// pages of every section (with their picture references on the fuzz base
// address), the "not found" page and the stylesheet.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kelvo::fuzz {

// (file name, bytes) pairs; count present pages at most.
std::vector<std::pair<std::string, std::string>> DemoSeedPages(int count);

} // namespace kelvo::fuzz
