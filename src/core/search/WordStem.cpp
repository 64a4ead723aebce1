#include "search/WordStem.h"

#include "text/Cp1251.h"

#include <libstemmer.h>

#include <array>
#include <new>

namespace kelvo {
namespace {

// Each byte of the code page in UTF-8.
const std::array<std::string, 256>& Utf8Bytes()
{
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> bytes;
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            bytes[static_cast<std::size_t>(byte)] = FromCp1251(std::string_view(&c, 1)).toStdString();
        }
        return bytes;
    }();
    return table;
}

} // namespace

TWordStemmer::TWordStemmer()
    : FStemmer(sb_stemmer_new("russian", "UTF_8"))
{
    if (!FStemmer)
        throw std::bad_alloc();
}

TWordStemmer::~TWordStemmer()
{
    sb_stemmer_delete(FStemmer);
}

std::size_t TWordStemmer::EndingSize(std::string_view normalWord)
{
    const std::array<std::string, 256>& utf8 = Utf8Bytes();
    FWord.clear();
    for (const char c : normalWord)
        FWord += utf8[static_cast<unsigned char>(c)];
    const sb_symbol* stem = sb_stemmer_stem(FStemmer, reinterpret_cast<const sb_symbol*>(FWord.data()),
                                            static_cast<int>(FWord.size()));
    if (!stem)
        throw std::bad_alloc();
    const auto stemSize = static_cast<std::size_t>(sb_stemmer_length(FStemmer));
    if (stemSize == 0 || stemSize > FWord.size()
        || FWord.compare(0, stemSize, reinterpret_cast<const char*>(stem), stemSize) != 0)
        return 0; // not a beginning of the word
    // The letters of the rest: the bytes that begin a character in UTF-8.
    std::size_t ending = 0;
    for (std::size_t i = stemSize; i < FWord.size(); ++i)
        ending += (static_cast<unsigned char>(FWord[i]) & 0xC0) != 0x80 ? 1 : 0;
    return ending <= MaxEndingSize ? ending : 0;
}

} // namespace kelvo
