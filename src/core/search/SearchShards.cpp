#include "search/SearchShards.h"

#include "page/PageTitle.h"
#include "settings/Settings.h"
#include "text/Cp1251.h"

#include <QByteArray>

#include <algorithm>
#include <array>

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

std::string Posting(const std::vector<std::size_t>& places, std::size_t articles)
{
    const std::size_t width = PostingWidth(articles);
    const std::size_t setSize = (articles + 5) / 6;
    std::string posting;
    if (setSize + 1 < places.size() * width) {
        posting.assign(setSize + 1, '\0');
        posting[0] = '*';
        std::vector<int> digits(setSize, 0);
        for (const std::size_t place : places)
            digits[place / 6] |= 1 << (place % 6);
        for (std::size_t i = 0; i < setSize; ++i)
            posting[i + 1] = PostingDigits[static_cast<std::size_t>(digits[i])];
        return posting;
    }
    for (const std::size_t place : places)
        for (std::size_t digit = width; digit-- > 0;)
            posting += PostingDigits[(place >> (6 * digit)) & 63];
    return posting;
}

std::optional<std::vector<std::size_t>> ReadPosting(std::string_view posting, std::size_t articles)
{
    std::vector<std::size_t> places;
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
                places.push_back(place);
            }
        }
    } else {
        const std::size_t width = PostingWidth(articles);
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
            places.push_back(place);
        }
    }
    if (places.empty())
        return std::nullopt;
    return places;
}

} // namespace

std::size_t PostingWidth(std::size_t articles)
{
    return articles <= 64 ? 1 : articles <= 4096 ? 2 : 3;
}

TWordEntry WordEntryOf(const TSearchPage& page)
{
    return TWordEntry{page.Title, DistinctSearchWords({page.Title, page.Text})};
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

std::string WordShardScript(std::uint32_t key, const TWordShard& shard)
{
    std::string articles;
    std::map<std::string_view, std::vector<std::size_t>> postings;
    std::size_t place = 0;
    for (const auto& [article, entry] : shard) {
        AddArticle(articles, article);
        articles += entry.Title;
        for (const std::string& word : entry.Words)
            postings[word].push_back(place);
        ++place;
    }
    std::string words, lists;
    for (const auto& [word, places] : postings) {
        if (!words.empty()) {
            words += ' ';
            lists += ' ';
        }
        words += word;
        lists += Posting(places, shard.size());
    }
    std::string script = CallStart("words", key);
    for (const std::string* literal : {&articles, &words, &lists}) {
        script += ',';
        AddLiteral(script, *literal);
    }
    script += ScriptEnd;
    return script;
}

std::optional<TWordShard> ParseWordShard(std::uint32_t key, std::string_view script)
{
    const std::optional<std::vector<std::string>> literals = ReadCall(script, "words", key, 3);
    if (!literals)
        return std::nullopt;
    std::vector<TWordEntry*> entries;
    TWordShard shard;
    for (const std::string_view line : Split((*literals)[0], '\n')) {
        const auto article = ReadArticle(line, WordShardShift, key);
        if (!article || (!shard.empty() && !(shard.rbegin()->first < article->first))
            || CleanSearchTitle(article->second) != article->second)
            return std::nullopt;
        entries.push_back(
            &shard.emplace_hint(shard.end(), article->first, TWordEntry{std::string(article->second), {}})->second);
    }
    const std::vector<std::string_view> words = Split((*literals)[1], ' ');
    const std::vector<std::string_view> lists = Split((*literals)[2], ' ');
    if (words.size() != lists.size())
        return std::nullopt;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!IsNormalWord(words[i]) || (i > 0 && !(words[i - 1] < words[i])))
            return std::nullopt;
        const std::optional<std::vector<std::size_t>> places = ReadPosting(lists[i], entries.size());
        if (!places)
            return std::nullopt;
        for (const std::size_t place : *places)
            entries[place]->Words.emplace_back(words[i]);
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
