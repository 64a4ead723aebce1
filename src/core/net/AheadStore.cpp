#include "net/AheadStore.h"

#include "net/InternetSessionImpl.h"

#include <curl/curl.h>

#include <algorithm>
#include <utility>

namespace kelvo {

TAheadStore::~TAheadStore() = default;

TAheadStore::TEntry* TAheadStore::Find(const std::string& url)
{
    const auto found = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.Url == url; });
    return found == FEntries.end() ? nullptr : &*found;
}

const TAheadStore::TEntry* TAheadStore::Find(const std::string& url) const
{
    const auto found = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.Url == url; });
    return found == FEntries.end() ? nullptr : &*found;
}

void TAheadStore::Erase(const TEntry* entry)
{
    FEntries.erase(FEntries.begin() + (entry - FEntries.data()));
}

void TAheadStore::Add(std::string url, std::uint64_t maxBody, std::unique_ptr<TTransfer> request)
{
    FEntries.push_back({std::move(url), maxBody, std::move(request), false});
}

bool TAheadStore::Want(const std::string& url)
{
    TEntry* entry = Find(url);
    if (!entry)
        return false;
    entry->Orphaned = false;
    return true;
}

std::unique_ptr<TAheadStore::TTransfer> TAheadStore::Take(const std::string& url, std::uint64_t maxBody)
{
    TEntry* entry = Find(url);
    if (!entry)
        return nullptr;
    std::unique_ptr<TTransfer> request;
    if (entry->MaxBody == maxBody && !entry->Request->Broken())
        request = std::move(entry->Request);
    Erase(entry);
    return request;
}

void TAheadStore::Drop(const std::string& url)
{
    TEntry* entry = Find(url);
    if (!entry)
        return;
    if (entry->Request->Done || entry->Request->HeldForReader())
        Erase(entry);
    else
        entry->Orphaned = true;
}

void TAheadStore::Clear()
{
    FEntries.clear();
}

TInternetSession::TAhead TAheadStore::State(const std::string& url) const
{
    using TAhead = TInternetSession::TAhead;
    TAhead ahead;
    const TEntry* entry = Find(url);
    if (!entry || entry->Orphaned)
        return ahead;
    const TTransfer& r = *entry->Request;
    if (!r.Done) {
        ahead.State = TAhead::TState::UnderWay;
        ahead.HeldBack = r.HeldForReader();
    } else if (r.Broken() || r.Refused) {
        ahead.State = TAhead::TState::Failed;
    } else {
        ahead.State = TAhead::TState::Answered;
        curl_easy_getinfo(r.Easy, CURLINFO_RESPONSE_CODE, &ahead.Status);
        ahead.Body = std::string_view(r.Buffer).substr(r.Head);
    }
    return ahead;
}

std::size_t TAheadStore::AnswersHeld() const
{
    return static_cast<std::size_t>(std::count_if(
        FEntries.begin(), FEntries.end(), [](const TEntry& entry) { return entry.Request->Done && !entry.Orphaned; }));
}

bool TAheadStore::AfterDrive(std::chrono::steady_clock::time_point now)
{
    for (TEntry& entry : FEntries) {
        TTransfer& r = *entry.Request;
        r.ResumeIfReady();
        if (!r.Done && r.Expired(now))
            r.Finish(CURLE_OPERATION_TIMEDOUT);
        if (r.Done)
            r.Failure = nullptr; // nobody waits on it to hear of a failure
    }
    bool ended = false;
    std::erase_if(FEntries, [&ended](const TEntry& entry) {
        if (entry.Request->Done && !entry.Orphaned && !entry.Request->Seen) {
            entry.Request->Seen = true;
            ended = true;
        }
        // An orphan held back for want of a reader would never end.
        return entry.Orphaned && (entry.Request->Done || entry.Request->HeldForReader());
    });
    return ended;
}

bool TAheadStore::CutOffHeldBack()
{
    const auto held = std::find_if(FEntries.begin(), FEntries.end(), [](const TEntry& entry) {
        return !entry.Request->Done && entry.Request->HeldForReader();
    });
    if (held == FEntries.end())
        return false;
    Erase(&*held);
    return true;
}

} // namespace kelvo
