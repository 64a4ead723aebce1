// The image map: every same-site picture reference met in the run, with the
// local file that holds its picture.
//
// Each entry is a name (the reference as the page scanner delivered it, held
// whole even when it contains "=") and a value ("../images/" + the link to
// the local file).  The entries keep the order of their lines name + "=" +
// value compared without regard to letter case (spellings of one name by
// their bytes); a line equal to one present, ignoring case, is not added
// twice.  Lookups by name ignore letter case too
// and never walk the map: a hash over the lower-cased names answers them, and
// an index of the exact name bytes finds the longest name that begins at a
// position of a page.  Both are kept up to date entry by entry, so neither a
// lookup nor the rewrite of a page costs more as the map grows.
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
    // A run began to copy with the map: from then on it is a run's record
    // of its pictures, which ImageCache.log keeps.  A map that no run
    // copied with is no record of any.
    void MarkRunBegun() { FRunBegun = true; }
    bool RunBegun() const { return FRunBegun; }
    // Adds the entry at its sorted place; false when an equal line is present.
    bool Add(const std::string& name, const std::string& value);
    // Adds an entry for one more spelling of a name already held (the same
    // name in other letter case), so that the rewrite, which respects letter
    // case, finds that spelling too.  Its line may equal one present but for
    // letter case; false when an entry with exactly these name bytes is
    // present, or for an empty name.
    bool AddSpelling(const std::string& name, const std::string& value);
    // The value of the entry whose name equals name ignoring letter case, or
    // null.  Of several such entries, the first in the map's order.
    const std::string* Find(std::string_view name) const;

    std::size_t Count() const;
    // Entry i in the map's order, as its line name + "=" + value.
    std::string Line(std::size_t i) const;
    // Every line in order, each followed by CR LF: the ImageCache.log form.
    std::string Text() const;

    // For the rewrite of pages: the value of the longest entry name (exact
    // bytes, not empty) that the text begins with, or null; nameLength gets
    // that name's length.  Of several entries with the same name bytes, the
    // first in the map's order.
    const std::string* LongestNameAt(std::string_view text, std::size_t& nameLength) const;
    // False when no entry name begins with the byte c: the rewrite skips
    // such positions without a lookup.
    bool CanBeginName(char c) const noexcept;

    struct TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
    bool FRunBegun = false;
};

} // namespace kelvo
