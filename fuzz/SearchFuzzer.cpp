// Fuzz target: the search's reading of a page and its data files.
//
// Read as a page, the input's text and title must be texts as the search
// keeps them, its words in normal form within the bound, and its shard
// entries must read back as written: the title through the escapes of a
// script's string literal, the text through its packing.  Read as a word
// or a text shard, an input that is accepted must be written back into a
// file that reads as the same shard.
#include "FuzzSupport.h"

#include "search/SearchShards.h"
#include "search/SearchText.h"

#include <algorithm>

#include <string>

using namespace kelvo;
using namespace kelvo::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareProgramState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = AsText(data, size);

    const TSearchPage page = SearchPageText(input);
    if (!IsSearchText(page.Text) || page.Text.size() > MaxSearchTextSize)
        PropertyBroken("a page's text not as the search keeps it", page.Text);
    if (CleanSearchTitle(page.Title) != page.Title)
        PropertyBroken("a page's title not as the search keeps it", page.Title);
    // Every other unit of the page taken for the frame.
    TFrame frame;
    for (std::size_t i = 0; i < page.Units.size(); i += 2)
        frame.push_back(page.Units[i].Hash & SampleHashMask);
    std::sort(frame.begin(), frame.end());
    const TArticleText text = ArticleText(page, frame);
    const std::string searched = SearchedText(text);
    if (!IsSearchText(searched) || searched.size() > page.Text.size())
        PropertyBroken("an article's text not as the search keeps it", searched);
    const TWordEntry entry = WordEntryOf(text);
    for (const std::vector<std::string>* words : {&entry.Words, &entry.More})
        for (const std::string& word : *words)
            if (word.empty() || word.size() > MaxSearchWordSize || NormalSearchText(word) != word)
                PropertyBroken("a word not in normal form", word);
    const TWordShard shard{{TArticle{0, 512}, entry}, {TArticle{6, 1023}, TWordEntry{"", {"x"}, {}}}};
    if (ParseWordShard(1, WordShardScript(1, shard)) != shard)
        PropertyBroken("a word shard does not read back as written", page.Title);
    const TTextShard texts{{TArticle{0, 32}, TextEntryOf(searched)}};
    if (ParseTextShard(1, TextShardScript(1, texts)) != texts || UnpackText(texts.begin()->second) != searched)
        PropertyBroken("a text shard does not read back as written", searched);

    for (const std::uint32_t key : {0u, 1u}) {
        if (const std::optional<TWordShard> words = ParseWordShard(key, input))
            if (ParseWordShard(key, WordShardScript(key, *words)) != words)
                PropertyBroken("an accepted word shard does not read back as itself", input);
        if (const std::optional<TTextShard> read = ParseTextShard(key, input))
            if (ParseTextShard(key, TextShardScript(key, *read)) != read)
                PropertyBroken("an accepted text shard does not read back as itself", input);
    }
    return 0;
}
