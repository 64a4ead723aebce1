// The image map: every same-site picture reference met in the run, with the
// local file that holds its picture.
//
// Each entry is a name (the reference as the page scanner delivered it) and a
// value ("../images/" + the local file name).  The entries keep the order of
// their lines name + "=" + value compared without regard to letter case; a
// line equal to one present, ignoring case, is not added twice.  Lookups by
// name ignore letter case too and never walk the map.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kelvo {

class TImageMap {
public:
    TImageMap();
    ~TImageMap();
    TImageMap(const TImageMap&) = delete;
    TImageMap& operator=(const TImageMap&) = delete;

    void Clear();
    // Adds the entry at its sorted place; false when an equal line is present.
    bool Add(const std::string& name, const std::string& value);
    // The value of the entry whose name equals name ignoring letter case, or null.
    const std::string* Find(std::string_view name) const;

    std::size_t Count() const;
    // Entry i in the map's order, as its line name + "=" + value.
    std::string Line(std::size_t i) const;
    // Every line in order, each followed by CR LF: the ImageCache.log form.
    std::string Text() const;

    struct TImpl;
    // For the rewrite of pages: the longest entry name (exact bytes) that the
    // text begins with, or null.
    const std::string* LongestNameAt(std::string_view text, std::size_t& nameLength) const;

private:
    std::unique_ptr<TImpl> FImpl;
};

// The process-wide image map: made empty at start-up, emptied at every run's
// start, written to ImageCache.log at exit.
extern std::unique_ptr<TImageMap> ImageMap;

} // namespace kelvo
