#include "search/SearchUpdate.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace kelvo {
namespace {

constexpr std::size_t MaxRecordSize = 16u << 20;

std::optional<std::uint64_t> ReadNumber(std::string_view text, int base = 10)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::string Hex(std::uint64_t value)
{
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 15];
    return text;
}

std::string ShippedScript()
{
    QFile file(QStringLiteral(":/SEARCH_JS"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

void WriteIfChanged(const QString& path, const std::string& bytes)
{
    if (const std::optional<std::string> present = ReadWholeFile(path, bytes.size()); present && *present == bytes)
        return;
    WriteWholeFile(path, bytes);
}

template <class TShard>
std::vector<TArticle> Articles(const TShard& shard)
{
    std::vector<TArticle> articles;
    articles.reserve(shard.size());
    for (const auto& item : shard)
        articles.push_back(item.first);
    return articles;
}

} // namespace

std::uint64_t ShardArticlesHash(const std::vector<TArticle>& articles)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const TArticle article : articles) {
        std::uint64_t key = article.Key();
        for (int i = 0; i < 8; ++i, key >>= 8) {
            hash ^= key & 0xFF;
            hash *= 0x100000001b3u;
        }
    }
    return hash;
}

std::uint64_t BytesHash(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::optional<std::string> TSearchUpdate::VouchedFile(const QString& name) const
{
    const auto record = FRecord.find(name);
    if (record == FRecord.end())
        return std::nullopt;
    std::optional<std::string> bytes = ReadWholeFile(JoinPath(SearchFolderPath(FFolder), name), MaxShardFileSize);
    if (!bytes || bytes->size() != record->second.Size || BytesHash(*bytes) != record->second.BytesHash)
        return std::nullopt;
    return bytes;
}

TSearchUpdate::TSearchUpdate(QString folder)
    : FFolder(std::move(folder))
{
    ReadRecord();
}

namespace {

constexpr std::size_t SampleDigits = 8; // of a unit's hash in the record

// "page <section> <number> <units>"
bool ReadSampleLine(std::string_view line, std::map<TArticle, std::vector<std::uint64_t>>& sample)
{
    if (!line.starts_with("page "))
        return false;
    line.remove_prefix(5);
    const std::size_t blank = line.find(' ');
    const std::size_t second = blank == std::string_view::npos ? blank : line.find(' ', blank + 1);
    if (second == std::string_view::npos)
        return true;
    const int section = SectionOfPath(line.substr(0, blank));
    const std::optional<std::uint32_t> number = ArticleNumber(line.substr(blank + 1, second - blank - 1));
    const std::string_view digits = line.substr(second + 1);
    if (section < 0 || !number || digits.size() % SampleDigits != 0 || digits.size() > MaxSampleUnits * SampleDigits)
        return true;
    std::vector<std::uint64_t> units;
    for (std::size_t at = 0; at < digits.size(); at += SampleDigits) {
        std::uint64_t unit = 0;
        for (std::size_t i = 0; i < SampleDigits; ++i) {
            const std::size_t value = PostingDigits.find(digits[at + i]);
            if (value == std::string_view::npos)
                return true;
            unit = unit << 6 | value;
        }
        if (!units.empty() && unit <= units.back())
            return true;
        units.push_back(unit);
    }
    sample[TArticle{section, *number}] = std::move(units);
    return true;
}

void AddSampleLine(std::string& text, TArticle article, const std::vector<std::uint64_t>& units)
{
    text += "page " + SectionPathText(article.Section) + ' ' + std::to_string(article.Number) + ' ';
    for (const std::uint64_t unit : units)
        for (std::size_t i = SampleDigits; i-- > 0;)
            text += PostingDigits[(unit >> (6 * i)) & 63];
    text += "\r\n";
}

} // namespace

void TSearchUpdate::ReadRecord()
{
    const std::optional<std::string> text = ReadWholeFile(SearchRecordPath(FFolder), MaxRecordSize);
    if (!text)
        return;
    for (std::size_t start = 0; start < text->size();) {
        const std::size_t end = text->find('\n', start);
        if (end == std::string::npos)
            break;
        std::string_view line = std::string_view(*text).substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (ReadSampleLine(line, FSample))
            continue;
        std::vector<std::string_view> fields;
        for (std::size_t at = 0; at <= line.size() && fields.size() < 8;) {
            const std::size_t blank = std::min(line.find(' ', at), line.size());
            fields.push_back(line.substr(at, blank - at));
            at = blank + 1;
        }
        if (fields.size() != 7 || fields[3].size() != 16 || fields[4].size() != 16 || fields[5].size() != 8
            || fields[6].size() != 16)
            continue;
        const QString name = QString::fromLatin1(fields[0].data(), static_cast<qsizetype>(fields[0].size()));
        const auto size = ReadNumber(fields[1]);
        const auto count = ReadNumber(fields[2]);
        const auto hash = ReadNumber(fields[3], 16);
        const auto bytesHash = ReadNumber(fields[4], 16);
        const auto check = ReadNumber(fields[5], 16);
        const auto frameTag = ReadNumber(fields[6], 16);
        if (!ParseShardFileName(name) || !size || !count || !hash || !bytesHash || !check || !frameTag)
            continue;
        FRecord[name] = TRecordLine{*size,      static_cast<std::size_t>(*count),   *hash,
                                    *bytesHash, static_cast<std::uint32_t>(*check), *frameTag};
    }
}

std::string TSearchUpdate::RecordText() const
{
    std::string text;
    for (const auto& [name, line] : FRecord)
        text += name.toStdString() + ' ' + std::to_string(line.Size) + ' ' + std::to_string(line.Count) + ' '
            + Hex(line.Hash) + ' ' + Hex(line.BytesHash) + ' ' + Hex(line.Check).substr(8) + ' ' + Hex(line.FrameTag)
            + "\r\n";
    for (const auto& [article, units] : FSample)
        AddSampleLine(text, article, units);
    return text;
}

void TSearchUpdate::TakeSample(const std::vector<TArticle>& held, const std::vector<TArticle>& due)
{
    std::map<TArticle, std::vector<std::uint64_t>> sample;
    for (const TArticle article : SampleArticles(held)) {
        const auto known = FSample.find(article);
        if (known != FSample.end() && !std::binary_search(due.begin(), due.end(), article)) {
            sample.emplace(article, std::move(known->second));
            continue;
        }
        if (const std::optional<std::string> page = ReadWholeFile(PagePath(FFolder, article), MaxPageFileSize))
            sample.emplace(article, SampleUnits(SearchPageText(*page)));
    }
    FSample = std::move(sample);
    FFrame = FrameOf(FSample);
    FFrameTag = FrameTag(FFrame);
    FSampleTaken = true;
}

const TFrame& TSearchUpdate::Frame(const std::vector<TArticle>& held)
{
    if (!FSampleTaken)
        TakeSample(held, {});
    return FFrame;
}

template <class TShard, class TParse>
void TSearchUpdate::FindDue(TKind<TShard>& kind, const std::map<QString, std::uint64_t>& files,
                            std::vector<TArticle>& extra, TParse parse)
{
    std::set<std::uint32_t> keys;
    for (const auto& item : kind.Held)
        keys.insert(item.first);
    for (const auto& [name, size] : files)
        if (const auto shard = ParseShardFileName(name); shard && shard->first == kind.Letter)
            keys.insert(shard->second);
    for (const auto& [name, line] : FRecord)
        if (const auto shard = ParseShardFileName(name); shard && shard->first == kind.Letter)
            keys.insert(shard->second);

    for (const std::uint32_t key : keys) {
        const QString name = ShardFileName(kind.Letter, key);
        const auto heldIt = kind.Held.find(key);
        if (heldIt == kind.Held.end()) {
            kind.Gone.insert(key);
            continue;
        }
        const std::vector<TArticle>& held = heldIt->second;
        const auto record = FRecord.find(name);
        const auto file = files.find(name);
        const bool anyRead = std::any_of(held.begin(), held.end(), [&](TArticle a) { return IsRead(a); });
        const bool sameFrame = record != FRecord.end() && record->second.FrameTag == FFrameTag;
        if (!anyRead && sameFrame && file != files.end() && record->second.Size == file->second
            && record->second.Count == held.size() && record->second.Hash == ShardArticlesHash(held))
            continue;
        bool& fromFile = kind.Due[key];
        if (std::all_of(held.begin(), held.end(), [&](TArticle a) { return IsRead(a); }))
            continue; // every page of it is read anyway
        // What the file holds is only looked at here: it is read again when
        // the shard's turn comes.
        // A file made with another frame keeps nothing.
        std::optional<TShard> present;
        if (file != files.end() && sameFrame)
            if (const std::optional<std::string> bytes = VouchedFile(name))
                present = parse(key, *bytes);
        fromFile = present.has_value();
        for (const TArticle article : held)
            if (!IsRead(article) && !(present && present->contains(article)))
                extra.push_back(article);
    }
}

bool TSearchUpdate::IsRead(TArticle article) const
{
    return std::binary_search(FRead.begin(), FRead.end(), article);
}

std::vector<TArticle> TSearchUpdate::PagesDue(const std::vector<TArticle>& held, const std::vector<TArticle>& due)
{
    for (const TArticle article : held) {
        FWords.Held[WordShardKey(article)].push_back(article);
        FTexts.Held[TextShardKey(article)].push_back(article);
    }
    const std::map<QString, std::uint64_t> files = FileSizesIn(SearchFolderPath(FFolder));
    TakeSample(held, due);
    FRead = due;
    std::vector<TArticle> extra;
    FindDue(FWords, files, extra, ParseWordShard);
    FindDue(FTexts, files, extra, ParseTextShard);
    std::sort(extra.begin(), extra.end());
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
    std::vector<TArticle> read;
    read.reserve(FRead.size() + extra.size());
    std::set_union(FRead.begin(), FRead.end(), extra.begin(), extra.end(), std::back_inserter(read));
    FRead = std::move(read);
    return extra;
}

template <class TShard, class TParse>
void TSearchUpdate::OpenFirst(TKind<TShard>& kind, TParse parse)
{
    const auto [key, fromFile] = *kind.Due.begin();
    kind.OpenKey = key;
    kind.Open.clear();
    if (!fromFile)
        return;
    // The file was vouched for when the step began; should it no longer be,
    // the shard goes without the pages it kept, and its record line tells
    // the next step so.
    const std::optional<std::string> bytes = VouchedFile(ShardFileName(kind.Letter, key));
    std::optional<TShard> present = bytes ? parse(key, *bytes) : std::nullopt;
    if (!present)
        return;
    const std::vector<TArticle>& held = kind.Held.at(key);
    const std::set<TArticle> heldSet(held.begin(), held.end());
    for (auto& [article, entry] : *present)
        if (heldSet.contains(article) && !IsRead(article))
            kind.Open.emplace(article, std::move(entry));
}

template <class TShard, class TParse, class TScript>
void TSearchUpdate::WriteFirst(TKind<TShard>& kind, TParse parse, TScript script)
{
    if (!kind.OpenKey)
        OpenFirst(kind, parse);
    const std::uint32_t key = *kind.OpenKey;
    const QString name = ShardFileName(kind.Letter, key);
    const QString folder = SearchFolderPath(FFolder);
    const QString path = JoinPath(folder, name);
    FRecord.erase(name);
    try {
        if (kind.Open.empty()) {
            RemoveFile(path);
        } else {
            CreateFolder(folder);
            const std::string bytes = script(key, kind.Open);
            WriteIfChanged(path, bytes);
            FRecord[name] = TRecordLine{bytes.size(),     kind.Open.size(),  ShardArticlesHash(Articles(kind.Open)),
                                        BytesHash(bytes), ShardCheck(bytes), FFrameTag};
        }
    } catch (const TFileError& error) {
        FFailed.push_back(error.Path());
        for (const auto& item : kind.Open)
            FUnwritten.push_back(item.first);
    }
    kind.Open.clear();
    kind.OpenKey.reset();
    kind.Due.erase(kind.Due.begin());
}

template <class TShard, class TParse, class TScript>
bool TSearchUpdate::AdvanceTo(TKind<TShard>& kind, std::uint32_t key, TParse parse, TScript script)
{
    while (!kind.Due.empty() && kind.Due.begin()->first < key)
        WriteFirst(kind, parse, script);
    if (kind.Due.empty() || kind.Due.begin()->first != key)
        return false;
    if (!kind.OpenKey)
        OpenFirst(kind, parse);
    return true;
}

template <class TShard>
void TSearchUpdate::LeaveDue(TKind<TShard>& kind)
{
    for (const auto& [key, fromFile] : kind.Due) {
        const std::vector<TArticle>& held = kind.Held.at(key);
        FUnwritten.insert(FUnwritten.end(), held.begin(), held.end());
    }
    kind.Due.clear();
    kind.Open.clear();
    kind.OpenKey.reset();
}

void TSearchUpdate::Add(TArticle article, std::string_view page)
{
    const bool words = AdvanceTo(FWords, WordShardKey(article), ParseWordShard, WordShardScript);
    const bool texts = AdvanceTo(FTexts, TextShardKey(article), ParseTextShard, TextShardScript);
    if (!words && !texts)
        return;
    const TArticleText text = ArticleText(SearchPageText(page), FFrame);
    if (words)
        FWords.Open[article] = WordEntryOf(text);
    if (texts)
        FTexts.Open[article] = TextEntryOf(SearchedText(text));
}

std::vector<TArticle> TSearchUpdate::Write(const std::function<void(const QString& path)>& onFail,
                                           const TShardProgress& onShard)
{
    const std::size_t due = FWords.Due.size() + FTexts.Due.size();
    std::size_t done = 0;
    bool goOn = !onShard || onShard(0, due);
    while (goOn && !FWords.Due.empty()) {
        WriteFirst(FWords, ParseWordShard, WordShardScript);
        goOn = !onShard || onShard(++done, due);
    }
    while (goOn && !FTexts.Due.empty()) {
        WriteFirst(FTexts, ParseTextShard, TextShardScript);
        goOn = !onShard || onShard(++done, due);
    }
    LeaveDue(FWords);
    LeaveDue(FTexts);

    const QString folder = SearchFolderPath(FFolder);
    const auto removeGone = [&](const auto& kind) {
        for (const std::uint32_t key : kind.Gone) {
            const QString name = ShardFileName(kind.Letter, key);
            try {
                RemoveFile(JoinPath(folder, name));
                FRecord.erase(name);
            } catch (const TFileError& error) {
                FFailed.push_back(error.Path());
            }
        }
    };
    removeGone(FWords);
    removeGone(FTexts);
    for (const QString& path : FFailed)
        onFail(path);
    FFailed.clear();

    // Every shard of the folder's articles, with what its file holds as the
    // record vouches for it: the page's search tells a missing, stale or
    // damaged file by it.
    const auto catalogue = [this](const auto& kind) {
        std::vector<TCatalogueEntry> entries;
        for (const auto& [key, held] : kind.Held) {
            TCatalogueEntry entry{key, held.size(), std::nullopt};
            if (const auto line = FRecord.find(ShardFileName(kind.Letter, key)); line != FRecord.end())
                entry.Check = line->second.Check;
            entries.push_back(entry);
        }
        return entries;
    };
    try {
        CreateFolder(folder);
    } catch (const TFileError& error) {
        onFail(error.Path());
    }
    for (const auto& [path, bytes] :
         {std::pair{JoinPath(folder, QString::fromLatin1(SearchCatalogueName)),
                    CatalogueScript(catalogue(FWords), catalogue(FTexts))},
          std::pair{JoinPath(folder, QString::fromLatin1(SearchScriptName)), ShippedScript()},
          std::pair{SearchRecordPath(FFolder), RecordText()}}) {
        try {
            WriteIfChanged(path, bytes);
        } catch (const TFileError& error) {
            onFail(error.Path());
        }
    }
    return std::move(FUnwritten);
}

} // namespace kelvo
