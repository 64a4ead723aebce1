// Keeps the copy's search data (SearchShards.h) up to date, as part of the
// library step: its work is the shards that the pages due fall in, never
// the whole folder.
//
// The search's record (SearchRecordName) says, for every shard file written,
// its size, the articles it holds (how many, and a hash of them), a hash
// of its bytes, the check that the catalogue gives the page (ShardCheck) and
// the tag of the frame it was made with (FrameTag):
//
//   w17.js 81234 402 9f3a12ab00c0ffee 0123456789abcdef 89abcdef 0011223344556677
//
// and for every article of the frame's sample the units of its page
// (SearchFrame.h; 8 digits of PostingDigits each, highest first):
//
//   page creo 17 0aB3xYz-...
//
// The sample is taken anew for the articles the folder holds; a sampled
// page that is due, or that the record does not know, is read for it
// before any other.  A shard made with another frame than the sample's is
// due with all of its pages.
//
// A shard is due when the folder's articles in it are not the ones the
// record names, when its file is not of the size the record says (gone,
// damaged, written over), or when a page in it is due.  A due shard's file
// is read, and used only when its bytes are the ones the record vouches
// for and it reads back (SearchShards.h); what it holds of pages that are not due is kept, and
// the pages it lacks, or all of its pages when it is damaged, become due
// for the step, which reads them.  So a damaged or hostile file is made
// anew from the pages and never used.
//
// The step gives the pages it reads in shard order (InShardOrder: by number,
// then section), and each due shard is written as soon as a page past it
// comes: what is held at once is one shard of each kind, whatever the size
// of the folder.  A due shard's file is read twice, once to know which
// pages it lacks and once, when its turn comes, for what it holds.
#pragma once

#include "fs/CopyLayout.h"
#include "search/SearchFrame.h"
#include "search/SearchShards.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace kelvo {

class TSearchUpdate {
public:
    explicit TSearchUpdate(QString folder);

    // Given the articles the folder holds and the pages the step reads
    // anyway (both sorted), the other pages it must read for the search.
    std::vector<TArticle> PagesDue(const std::vector<TArticle>& held, const std::vector<TArticle>& due);

    // The bytes of a shard file when the record vouches for them; nothing
    // for a file that is missing or not as this program wrote it.
    std::optional<std::string> VouchedFile(const QString& name) const;

    // The order in which the step gives Add its pages: by number, then by
    // section, so that the pages of a shard come together.
    static bool InShardOrder(TArticle a, TArticle b) noexcept
    {
        return a.Number != b.Number ? a.Number < b.Number : a.Section < b.Section;
    }

    // A page read by the step, in shard order after the pages before it.
    // The due shards that lie wholly before it are written first.
    void Add(TArticle article, std::string_view page);

    // The site's frame that the shards are made with: from the sample of
    // the articles held as the record knows it, its pages that it does not
    // know read; once (PagesDue takes the sample anew).
    const TFrame& Frame(const std::vector<TArticle>& held);

    // Writes the due shards not written yet, the catalogue, the search
    // script and the record; every file that could not be written (here or
    // in Add) goes to onFail.  onShard hears how many of the shards left are
    // done, before the first and after each; when it answers false the
    // shards left are not written (each keeps its file and its record line).
    // Returns the pages of the shards that were not written, which stay due
    // for the next step.
    using TShardProgress = std::function<bool(std::size_t done, std::size_t due)>;
    std::vector<TArticle> Write(const std::function<void(const QString& path)>& onFail,
                                const TShardProgress& onShard = {});

private:
    struct TRecordLine {
        std::uint64_t Size = 0;
        std::size_t Count = 0;
        std::uint64_t Hash = 0;
        std::uint64_t BytesHash = 0;
        std::uint32_t Check = 0;    // ShardCheck of the file
        std::uint64_t FrameTag = 0; // of the frame it was made with
    };
    template <class TShard>
    struct TKind {
        char Letter;
        std::map<std::uint32_t, std::vector<TArticle>> Held;
        // The due shards not written yet, each with whether its file holds
        // what the pages not due keep.
        std::map<std::uint32_t, bool> Due;
        std::set<std::uint32_t> Gone; // files to remove
        // The due shard being filled, the first of Due.
        std::optional<std::uint32_t> OpenKey;
        TShard Open;
    };

    template <class TShard, class TParse>
    void FindDue(TKind<TShard>& kind, const std::map<QString, std::uint64_t>& files, std::vector<TArticle>& extra,
                 TParse parse);
    // Writes the kind's due shards that lie before key, and opens the one
    // at key when it is due (with what its file keeps).  False when key's
    // shard is not due.
    template <class TShard, class TParse, class TScript>
    bool AdvanceTo(TKind<TShard>& kind, std::uint32_t key, TParse parse, TScript script);
    // Opens the kind's first due shard: the entries of its file for the
    // pages that are not read.
    template <class TShard, class TParse>
    void OpenFirst(TKind<TShard>& kind, TParse parse);
    // Writes the open shard (after opening it) and drops it from Due.
    template <class TShard, class TParse, class TScript>
    void WriteFirst(TKind<TShard>& kind, TParse parse, TScript script);
    // The kind's due shards left unwritten: their pages to Unwritten.
    template <class TShard>
    void LeaveDue(TKind<TShard>& kind);
    bool IsRead(TArticle article) const;

    void ReadRecord();
    std::string RecordText() const;
    // The sample of the articles held, its pages that are due (sorted) or
    // unknown read.
    void TakeSample(const std::vector<TArticle>& held, const std::vector<TArticle>& due);

    QString FFolder;
    std::map<QString, TRecordLine> FRecord;
    std::map<TArticle, std::vector<std::uint64_t>> FSample; // the units of each sampled page
    TFrame FFrame;
    std::uint64_t FFrameTag = 0;
    bool FSampleTaken = false;
    TKind<TWordShard> FWords{'w', {}, {}, {}, {}, {}};
    TKind<TTextShard> FTexts{'t', {}, {}, {}, {}, {}};
    // The pages the step reads, sorted.
    std::vector<TArticle> FRead;
    std::vector<QString> FFailed;
    std::vector<TArticle> FUnwritten;
};

// The hashes that the record keeps: of a shard's articles (in order), of
// a file's bytes.
std::uint64_t ShardArticlesHash(const std::vector<TArticle>& articles);
std::uint64_t BytesHash(std::string_view bytes);

} // namespace kelvo
