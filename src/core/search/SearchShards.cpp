#include "search/SearchShards.h"

#include "page/PageTitle.h"
#include "search/WordStem.h"
#include "settings/Settings.h"
#include "text/Cp1251.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <iterator>

namespace kelvo {
namespace {

constexpr std::string_view ScriptEnd = ");\r\n";

int DigitValue(char c)
{
    const std::size_t at = PostingDigits.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// A text as the body of a script's string literal.
void AddLiteral(std::string& script, std::string_view text)
{
    script += '"';
    for (const char c : text) {
        if (c == '\\' || c == '"')
            script += '\\';
        if (c == '\n') {
            script += "\\n";
            continue;
        }
        script += c;
    }
    script += '"';
}

// Reads the string literal at script[at], moving at past it.
std::optional<std::string> ReadLiteral(std::string_view script, std::size_t& at)
{
    if (at >= script.size() || script[at] != '"')
        return std::nullopt;
    std::string text;
    for (std::size_t i = at + 1; i < script.size(); ++i) {
        const char c = script[i];
        if (c == '"') {
            at = i + 1;
            return text;
        }
        if (c == '\r' || c == '\n')
            return std::nullopt;
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++i == script.size())
            return std::nullopt;
        switch (script[i]) {
        case '\\':
        case '"':
            text += script[i];
            break;
        case 'n':
            text += '\n';
            break;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool Skip(std::string_view script, std::size_t& at, std::string_view expected)
{
    if (script.substr(at, expected.size()) != expected)
        return false;
    at += expected.size();
    return true;
}

// The string literals of "kelvoSearch.<function>(<key>,"a","b",...);\r\n".
std::optional<std::vector<std::string>> ReadCall(std::string_view script, std::string_view function, std::uint32_t key,
                                                 std::size_t literals)
{
    std::size_t at = 0;
    if (!Skip(script, at, "kelvoSearch.") || !Skip(script, at, function)
        || !Skip(script, at, "(" + std::to_string(key)))
        return std::nullopt;
    std::vector<std::string> values;
    for (std::size_t i = 0; i < literals; ++i) {
        std::optional<std::string> value;
        if (!Skip(script, at, ",") || !(value = ReadLiteral(script, at)))
            return std::nullopt;
        values.push_back(std::move(*value));
    }
    if (!Skip(script, at, ScriptEnd) || at != script.size())
        return std::nullopt;
    return values;
}

std::string CallStart(std::string_view function, std::uint32_t key)
{
    return "kelvoSearch." + std::string(function) + "(" + std::to_string(key);
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    if (text.empty())
        return parts;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            return parts;
        at = end + 1;
    }
}

// "section<TAB>number<TAB>rest": the article, when it lies in the shard.
std::optional<std::pair<TArticle, std::string_view>> ReadArticle(std::string_view line, unsigned shift,
                                                                 std::uint32_t key)
{
    const std::size_t tab = line.find('\t');
    const std::size_t second = tab == std::string_view::npos ? tab : line.find('\t', tab + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const int section = SectionOfPath(line.substr(0, tab));
    const std::optional<std::uint32_t> number = ArticleNumber(line.substr(tab + 1, second - tab - 1));
    if (section < 0 || !number || (*number >> shift) != key)
        return std::nullopt;
    return std::pair{TArticle{section, *number}, line.substr(second + 1)};
}

void AddArticle(std::string& text, TArticle article)
{
    if (!text.empty())
        text += '\n';
    text += SectionPathText(article.Section);
    text += '\t';
    text += std::to_string(article.Number);
    text += '\t';
}

bool IsNormalWord(std::string_view word)
{
    if (word.empty() || word.size() > MaxSearchWordSize)
        return false;
    for (const char c : word)
        if (!IsSearchLetter(c) || NormalSearchLetter(c) != c)
            return false;
    return true;
}

std::size_t Width(std::size_t articles)
{
    return articles <= 64 ? 1 : articles <= 4096 ? 2 : 3;
}

void AddPosting(std::string& posting, const std::vector<std::uint32_t>& places, std::size_t articles)
{
    const std::size_t width = Width(articles);
    const std::size_t setSize = (articles + 5) / 6;
    if (setSize + 1 < places.size() * width) {
        const std::size_t at = posting.size();
        posting.append(setSize + 1, PostingDigits[0]);
        posting[at] = '*';
        for (const std::uint32_t place : places) {
            char& digit = posting[at + 1 + place / 6];
            digit = PostingDigits[static_cast<std::size_t>(DigitValue(digit) | (1 << (place % 6)))];
        }
        return;
    }
    for (const std::uint32_t place : places)
        for (std::size_t digit = width; digit-- > 0;)
            posting += PostingDigits[(place >> (6 * digit)) & 63];
}

// One list of places; an empty text is an empty list.
std::optional<std::vector<std::uint32_t>> ReadPlaces(std::string_view posting, std::size_t articles)
{
    std::vector<std::uint32_t> places;
    if (posting.starts_with('*')) {
        if (posting.size() != (articles + 5) / 6 + 1)
            return std::nullopt;
        for (std::size_t i = 1; i < posting.size(); ++i) {
            const int value = DigitValue(posting[i]);
            if (value < 0)
                return std::nullopt;
            for (int bit = 0; bit < 6; ++bit) {
                if (!(value & (1 << bit)))
                    continue;
                const std::size_t place = (i - 1) * 6 + static_cast<std::size_t>(bit);
                if (place >= articles)
                    return std::nullopt;
                places.push_back(static_cast<std::uint32_t>(place));
            }
        }
        if (places.empty())
            return std::nullopt;
    } else {
        const std::size_t width = Width(articles);
        if (posting.size() % width != 0)
            return std::nullopt;
        for (std::size_t i = 0; i < posting.size(); i += width) {
            std::size_t place = 0;
            for (std::size_t digit = 0; digit < width; ++digit) {
                const int value = DigitValue(posting[i + digit]);
                if (value < 0)
                    return std::nullopt;
                place = place * 64 + static_cast<std::size_t>(value);
            }
            if (place >= articles || (!places.empty() && place <= places.back()))
                return std::nullopt;
            places.push_back(static_cast<std::uint32_t>(place));
        }
    }
    return places;
}

} // namespace

std::size_t PostingWidth(std::size_t articles)
{
    return Width(articles);
}

TWordEntry WordEntryOf(const TArticleText& text)
{
    // The words of the title and the article's own text, and those of the
    // rest that are not among them.
    TWordEntry entry{text.Title, DistinctSearchWords({text.Title, text.Own}), {}};
    const std::vector<std::string> more = DistinctSearchWords({text.More});
    std::set_difference(more.begin(), more.end(), entry.Words.begin(), entry.Words.end(),
                        std::back_inserter(entry.More));
    return entry;
}

TTextEntry TextEntryOf(std::string_view text, int level)
{
    if (text.empty())
        return {};
    const QByteArray packed = qCompress(reinterpret_cast<const uchar*>(text.data()),
                                        static_cast<qsizetype>(text.size()), level);
    // qCompress puts the size before the zlib stream; the browser wants the stream alone.
    const QByteArray base64 = packed.mid(4).toBase64();
    return TTextEntry{static_cast<std::uint32_t>(text.size()), base64.toStdString()};
}

std::optional<std::string> UnpackText(const TTextEntry& entry)
{
    if (entry.Size == 0 && entry.Packed.empty())
        return std::string();
    if (entry.Size == 0 || entry.Size > MaxSearchTextSize || entry.Packed.empty())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(entry.Packed.data(), static_cast<qsizetype>(entry.Packed.size())),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QByteArray packed(4, '\0');
    for (int i = 0; i < 4; ++i)
        packed[i] = static_cast<char>((entry.Size >> (8 * (3 - i))) & 0xFF);
    packed += *decoded;
    const QByteArray text = qUncompress(packed);
    if (static_cast<std::uint32_t>(text.size()) != entry.Size || (text.isEmpty() && entry.Size > 0))
        return std::nullopt;
    std::string result = text.toStdString();
    if (!IsSearchText(result))
        return std::nullopt; // not a text as SearchPageText makes it
    return result;
}

TWordIndex WordIndexOf(const TWordShard& shard)
{
    TWordIndex index;
    std::map<std::string_view, std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> postings;
    std::uint32_t place = 0;
    for (const auto& [article, entry] : shard) {
        index.Articles.emplace_back(article, entry.Title);
        for (const std::string& word : entry.Words)
            postings[word].first.push_back(place);
        for (const std::string& word : entry.More)
            postings[word].second.push_back(place);
        ++place;
    }
    TWordStemmer stemmer;
    for (auto& [word, lists] : postings) {
        index.Words.emplace_back(word);
        index.Endings.push_back(static_cast<std::uint8_t>(stemmer.EndingSize(word)));
        index.Own.push_back(std::move(lists.first));
        index.More.push_back(std::move(lists.second));
    }
    return index;
}

std::string WordShardScript(std::uint32_t key, const TWordShard& shard)
{
    const TWordIndex index = WordIndexOf(shard);
    std::string articles, words, endings, lists;
    for (const auto& [article, title] : index.Articles) {
        AddArticle(articles, article);
        articles += title;
    }
    for (std::size_t i = 0; i < index.Words.size(); ++i) {
        if (i > 0) {
            words += ' ';
            lists += ' ';
        }
        words += index.Words[i];
        endings += PostingDigits[index.Endings[i]];
        AddPosting(lists, index.Own[i], index.Articles.size());
        if (!index.More[i].empty()) {
            lists += ',';
            AddPosting(lists, index.More[i], index.Articles.size());
        }
    }
    std::string script = CallStart("words", key);
    for (const std::string* literal : {&articles, &words, &endings, &lists}) {
        script += ',';
        AddLiteral(script, *literal);
    }
    script += ScriptEnd;
    return script;
}

std::optional<TWordIndex> ParseWordIndex(std::uint32_t key, std::string_view script)
{
    const std::optional<std::vector<std::string>> literals = ReadCall(script, "words", key, 4);
    if (!literals)
        return std::nullopt;
    TWordIndex index;
    for (const std::string_view line : Split((*literals)[0], '\n')) {
        const auto article = ReadArticle(line, WordShardShift, key);
        if (!article || (!index.Articles.empty() && !(index.Articles.back().first < article->first))
            || CleanSearchTitle(article->second) != article->second)
            return std::nullopt;
        index.Articles.emplace_back(article->first, article->second);
    }
    const std::vector<std::string_view> words = Split((*literals)[1], ' ');
    const std::string_view endings = (*literals)[2];
    const std::vector<std::string_view> lists = Split((*literals)[3], ' ');
    if (words.size() != lists.size() || words.size() != endings.size())
        return std::nullopt;
    const std::size_t n = index.Articles.size();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const int ending = DigitValue(endings[i]);
        if (!IsNormalWord(words[i]) || (i > 0 && !(words[i - 1] < words[i])) || ending < 0
            || static_cast<std::size_t>(ending) >= words[i].size())
            return std::nullopt;
        const std::size_t comma = lists[i].find(',');
        std::optional<std::vector<std::uint32_t>> own = ReadPlaces(lists[i].substr(0, comma), n);
        std::optional<std::vector<std::uint32_t>> more = comma == std::string_view::npos
            ? std::optional<std::vector<std::uint32_t>>(std::vector<std::uint32_t>())
            : ReadPlaces(lists[i].substr(comma + 1), n);
        if (!own || !more || (own->empty() && more->empty()) || (comma != std::string_view::npos && more->empty()))
            return std::nullopt;
        // An article holds a word in its own text or only in the rest.
        std::vector<std::uint32_t> both;
        std::set_intersection(own->begin(), own->end(), more->begin(), more->end(), std::back_inserter(both));
        if (!both.empty())
            return std::nullopt;
        index.Words.emplace_back(words[i]);
        index.Endings.push_back(static_cast<std::uint8_t>(ending));
        index.Own.push_back(std::move(*own));
        index.More.push_back(std::move(*more));
    }
    return index;
}

std::optional<TWordShard> ParseWordShard(std::uint32_t key, std::string_view script)
{
    const std::optional<TWordIndex> index = ParseWordIndex(key, script);
    if (!index)
        return std::nullopt;
    std::vector<TWordEntry*> entries;
    TWordShard shard;
    for (const auto& [article, title] : index->Articles)
        entries.push_back(&shard.emplace_hint(shard.end(), article, TWordEntry{title, {}, {}})->second);
    for (std::size_t i = 0; i < index->Words.size(); ++i) {
        for (const std::uint32_t place : index->Own[i])
            entries[place]->Words.push_back(index->Words[i]);
        for (const std::uint32_t place : index->More[i])
            entries[place]->More.push_back(index->Words[i]);
    }
    return shard;
}

std::string TextShardScript(std::uint32_t key, const TTextShard& shard)
{
    std::string texts;
    for (const auto& [article, entry] : shard) {
        AddArticle(texts, article);
        texts += std::to_string(entry.Size);
        texts += '\t';
        texts += entry.Packed;
    }
    std::string script = CallStart("texts", key) + ',';
    AddLiteral(script, texts);
    script += ScriptEnd;
    return script;
}

std::optional<TTextShard> ParseTextShard(std::uint32_t key, std::string_view script)
{
    const std::optional<std::vector<std::string>> literals = ReadCall(script, "texts", key, 1);
    if (!literals)
        return std::nullopt;
    TTextShard shard;
    for (const std::string_view line : Split((*literals)[0], '\n')) {
        const auto article = ReadArticle(line, TextShardShift, key);
        if (!article || (!shard.empty() && !(shard.rbegin()->first < article->first)))
            return std::nullopt;
        const std::size_t tab = article->second.find('\t');
        if (tab == std::string_view::npos)
            return std::nullopt;
        const std::string_view size = article->second.substr(0, tab);
        const std::optional<std::uint32_t> bytes = size == "0" ? std::optional<std::uint32_t>(0) : ArticleNumber(size);
        if (!bytes)
            return std::nullopt;
        TTextEntry entry{*bytes, std::string(article->second.substr(tab + 1))};
        if (!UnpackText(entry))
            return std::nullopt;
        shard.emplace_hint(shard.end(), article->first, std::move(entry));
    }
    return shard;
}

std::uint32_t ShardCheck(std::string_view script)
{
    // The UTF-16 code unit of each byte, as the page decodes the file.
    static const std::array<char16_t, 256> units = [] {
        std::array<char16_t, 256> table{};
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            table[static_cast<std::size_t>(byte)] = FromCp1251(std::string_view(&c, 1)).at(0).unicode();
        }
        return table;
    }();
    std::uint32_t check = 2166136261u;
    const auto add = [&check](std::uint32_t unit) { check = (check ^ unit) * 16777619u; };
    bool inside = false;
    for (std::size_t i = 0; i < script.size(); ++i) {
        char c = script[i];
        if (!inside) {
            inside = c == '"';
            continue;
        }
        if (c == '"') {
            add(0);
            inside = false;
            continue;
        }
        if (c == '\\' && i + 1 < script.size()) {
            c = script[++i];
            if (c == 'n')
                c = '\n';
        }
        add(units[static_cast<unsigned char>(c)]);
    }
    return check;
}

namespace {

void AddShardList(std::string& script, const std::vector<TCatalogueEntry>& shards)
{
    script += '[';
    for (std::size_t i = 0; i < shards.size(); ++i) {
        const TCatalogueEntry& shard = shards[i];
        if (i > 0)
            script += ',';
        script += '[' + std::to_string(shard.Key) + ',' + std::to_string(shard.Articles) + ",\"";
        if (shard.Check)
            script += std::to_string(*shard.Check);
        script += "\"]";
    }
    script += ']';
}

} // namespace

std::string CatalogueScript(const std::vector<TCatalogueEntry>& wordShards,
                            const std::vector<TCatalogueEntry>& textShards)
{
    std::string script = "kelvoSearch.catalogue(";
    AddShardList(script, wordShards);
    script += ',';
    AddShardList(script, textShards);
    script += ",[";
    for (int section = 0; section < SectionCount; ++section) {
        if (section > 0)
            script += ',';
        script += '[';
        AddLiteral(script, SectionPathText(section));
        script += ',';
        const std::string_view title = SectionTitles.at(static_cast<std::size_t>(section));
        AddLiteral(script, ToCp1251(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()))));
        script += ']';
    }
    script += ']';
    script += ScriptEnd;
    return script;
}

} // namespace kelvo
