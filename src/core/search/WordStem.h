// The stem of a word in its normal form (SearchText.h), from the Snowball
// project's Russian stemmer (libstemmer): how many letters at the word's
// end are its ending.  The stemmer only cuts endings off, so the stem is
// the word without them; a word it would change otherwise (or a word of no
// Russian letters) keeps them all, its ending empty.  The search finds the
// other forms of a word through the stem they share ("тёща", "тёщу",
// "тёщей": "тещ"), and the search data carry each word's ending, so that
// the browser needs no stemmer of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct sb_stemmer;

namespace kelvo {

// The longest ending the search data can carry (one digit of them).
inline constexpr std::size_t MaxEndingSize = 63;

class TWordStemmer {
public:
    TWordStemmer();
    ~TWordStemmer();
    TWordStemmer(const TWordStemmer&) = delete;
    TWordStemmer& operator=(const TWordStemmer&) = delete;

    // The letters of the word's ending (Windows-1251 bytes, one a letter).
    std::size_t EndingSize(std::string_view normalWord);

private:
    sb_stemmer* FStemmer;
    std::string FWord; // the word in UTF-8, as the stemmer takes it
};

} // namespace kelvo
