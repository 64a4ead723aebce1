// The session's store of requests started ahead of their caller
// (TInternetSession::Prefetch), inside the Internet layer: each with the
// address and the largest size it was started for, until OpenUrl of the
// same address and size takes it over, or it is dropped.
//
// A dropped request that is still under way stays as an orphan, left to
// end on its connection (so that the connection is kept for the next
// request), unless it is held back for want of a reader: paused with more
// unread than it may hold, it would never end, and is cut off.  Memory: at
// most the session's transfers of at most PauseAbove unread bytes each, and
// the answers held, each below PauseAbove (a larger one stays paused).
#pragma once

#include "net/InternetSession.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvo {

class TAheadStore {
public:
    using TTransfer = TInternetRequest::TImpl;

    TAheadStore() = default;
    ~TAheadStore();
    TAheadStore(const TAheadStore&) = delete;
    TAheadStore& operator=(const TAheadStore&) = delete;

    bool Empty() const { return FEntries.empty(); }

    // Keeps a request just started ahead.
    void Add(std::string url, std::uint64_t maxBody, std::unique_ptr<TTransfer> request);
    // True when a request for url is held or under way: it is wanted again
    // (an orphan no longer).
    bool Want(const std::string& url);
    // The request for url and maxBody, out of the store; null when there is
    // none, or when it broke (a caller then asks anew: the break may be of
    // waiting unread, not of the site).  An entry for url goes either way.
    std::unique_ptr<TTransfer> Take(const std::string& url, std::uint64_t maxBody);
    // The request for url is not wanted any more (see above).
    void Drop(const std::string& url);
    // Everything goes at once.
    void Clear();

    // What became of the request for url (an orphan is none).
    TInternetSession::TAhead State(const std::string& url) const;
    // Answers complete and wanted.
    std::size_t AnswersHeld() const;

    // After the session drove its transfers: requests go on once the rate
    // limit lets them, fail by the same timeouts as one waited on, and
    // orphans that ended or are held back go.  True when a wanted request
    // ended that had not been told of yet.
    bool AfterDrive(std::chrono::steady_clock::time_point now);

    // Cuts off one request under way that is held back for want of a
    // reader, so that a request opened directly gets its connection; false
    // when there is none (every transfer then ends by itself).
    bool CutOffHeldBack();

private:
    struct TEntry {
        std::string Url;
        std::uint64_t MaxBody = 0;
        std::unique_ptr<TTransfer> Request;
        bool Orphaned = false;
    };
    TEntry* Find(const std::string& url);
    const TEntry* Find(const std::string& url) const;
    void Erase(const TEntry* entry);

    std::vector<TEntry> FEntries;
};

} // namespace kelvo
