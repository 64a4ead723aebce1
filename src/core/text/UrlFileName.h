// The file name of an address.
#pragma once

#include <string>
#include <string_view>

namespace kelvo {

// The characters after the last "/" of an address; the whole text when it
// has none; empty when it ends with "/".  Only "/" separates: a backslash,
// "?" or "#" is an ordinary character here.
inline std::string ExtractUrlFileName(std::string_view address)
{
    const std::size_t slash = address.rfind('/');
    return std::string(slash == std::string_view::npos ? address : address.substr(slash + 1));
}

} // namespace kelvo
