// Pieces of the demo site shared between its source files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::demo {

enum class TPictureKind { Gif, Jpeg, Png };

// The picture type that a path under /wog/img/ names, by its extension.
std::optional<TPictureKind> PictureKindOf(std::string_view path);

// The picture for a path of that type; empty only when the image writer
// of the type is missing.
std::string MakePicture(std::string_view path, TPictureKind kind);

const char* PictureContentType(TPictureKind kind);

// A GIF89a of 8-bit palette indices (palette: 256 RGB triples), LZW coded
// with a clear code every few hundred pixels; a comment block pads the file
// to at least minSize bytes.
std::string EncodeGif(int width, int height, const std::vector<std::uint8_t>& pixels,
                      const std::vector<std::uint8_t>& palette, std::size_t minSize);

// The site's front page.
std::string IndexPage();

} // namespace kelvo::demo
