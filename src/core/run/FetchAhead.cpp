#include "run/FetchAhead.h"

#include "archive/Archive.h"
#include "archive/PictureNames.h"
#include "page/PageParser.h"
#include "run/RunTexts.h"
#include "text/Cp1251.h"
#include "text/UrlFileName.h"

#include <algorithm>

namespace kelvo {
namespace {

// Below this the chance is taken for none at all.
constexpr double NoChance = 1e-9;

bool IsMissingStatus(long status)
{
    return status == 404 || status == 410;
}

bool IsWholeAnswerStatus(long status)
{
    return status == 200 || status == 203;
}

} // namespace

TFetchAhead::TFetchAhead(TInternetSession& session, int connections, TWalk walk)
    : FSession(session)
    , FConnections(std::clamp(connections, 1, MaxConnections))
    , FWalk(std::move(walk))
    , FMasks(PictureMasksOf(FWalk.Pictures))
{
    FirstSection(FWalk.Sections, FFirstSection);
    FSection = FFirstSection;
    FSession.SetConnectionLimit(FConnections);
    FSession.OnAheadEnded = [this] { Plan(); };
}

TFetchAhead::~TFetchAhead()
{
    FSession.OnAheadEnded = nullptr;
    FSession.DropAll();
}

void TFetchAhead::AtPage(int section, std::uint32_t number)
{
    FSection = section;
    FNumber = number;
    FPictures.clear();
    // What came in while the run saved its last page is looked at first.
    FSession.Poll();
    // The page is certain and the first of the walk: started now unless
    // every connection is busy.  The run asks for it next, taking over what
    // was started, and asking for it itself otherwise: never twice.
    Plan();
    FStarted.insert(PageAddress(FWalk.SiteBaseAddress, section, number));
}

void TFetchAhead::AtPictures(const std::vector<std::string>& list, std::size_t next, int section, std::uint32_t number)
{
    FSection = section;
    FNumber = number;
    // The next few of the page's pictures (but for those the folder holds
    // already, when continuing: the walk skips them), never the whole rest
    // of the list: this is called once per picture.
    FPictures.clear();
    for (std::size_t i = next; i < list.size() && FPictures.size() < PicturesWeighed(); ++i)
        if (!FWalk.PictureHeld || !FWalk.PictureHeld(list[i]))
            FPictures.push_back(list[i]);
    FSession.Poll();
    Plan();
    if (!FPictures.empty())
        FStarted.insert(FPictures.front());
}

double TFetchAhead::PresentChance(int section) const
{
    const auto s = static_cast<std::size_t>(section);
    return (FFound[s] + 1.0) / (FTried[s] + 2.0);
}

const TFetchAhead::TJudged* TFetchAhead::Judged(int section, std::uint32_t number, const std::string& url)
{
    const auto key = std::make_pair(number, section);
    if (const auto found = FJudged.find(key); found != FJudged.end())
        return &found->second;
    const TInternetSession::TAhead ahead = FSession.Ahead(url);
    if (ahead.State == TInternetSession::TAhead::TState::None
        || ahead.State == TInternetSession::TAhead::TState::UnderWay)
        return nullptr;

    // The run's own verdict on such an answer: a failure or an error status
    // ends it, 404 and 410 and the site's "not found" page are absent.
    TJudged judged;
    if (ahead.State == TInternetSession::TAhead::TState::Failed
        || (!IsMissingStatus(ahead.Status) && !IsWholeAnswerStatus(ahead.Status))) {
        judged.Verdict = TVerdict::EndsRun;
    } else if (IsMissingStatus(ahead.Status) || IsAbsentPage(std::string(ahead.Body))) {
        judged.Verdict = TVerdict::Absent;
    } else {
        judged.Verdict = TVerdict::Present;
        if (!FWalk.Pictures.Empty()) {
            const std::string page(ahead.Body);
            TPageParser parser(FMasks, FWalk.SiteBaseAddress);
            parser.Stream = &page;
            parser.PictureList = &judged.Pictures;
            parser.Scan();
        }
    }
    if (judged.Verdict != TVerdict::EndsRun) {
        ++FTried[static_cast<std::size_t>(section)];
        if (judged.Verdict == TVerdict::Present)
            ++FFound[static_cast<std::size_t>(section)];
    }
    return &FJudged.emplace(key, std::move(judged)).first->second;
}

void TFetchAhead::AddPictures(const std::vector<std::string>& references, double chance,
                              std::map<std::string, TCandidate>& candidates, std::unordered_set<std::string>& seen,
                              std::uint64_t& order) const
{
    const std::uint64_t maxBody = FSession.Limits.PictureSize;
    std::size_t weighed = 0;
    for (const std::string& reference : references) {
        if (weighed >= PicturesWeighed())
            break;
        // What the run would fetch of the reference: not one the image map
        // knows, nor one that an earlier page of the walk brings, nor one
        // that names no file or is too long to be a picture's.
        if (reference.size() > MaxPictureReferenceLength || ExtractUrlFileName(reference).empty()
            || (FWalk.ImageMap && FWalk.ImageMap->Find(reference)))
            continue;
        if (!seen.insert(LowerCase1251(reference)).second)
            continue;
        std::string address = reference.starts_with('/') ? FWalk.SiteBaseAddress + reference : reference;
        if (FWalk.PictureHeld && FWalk.PictureHeld(address))
            continue;
        TCandidate& candidate = candidates[address];
        if (candidate.Chance == 0)
            candidate.Order = order++;
        candidate.Chance = std::min(1.0, std::max(candidate.Chance, chance));
        candidate.MaxBody = maxBody;
        ++weighed;
    }
}

void TFetchAhead::Plan()
{
    // Starting a request can end others (and so call back here).
    if (FPlanning)
        return;
    FPlanning = true;

    // Verdicts on numbers the walk has passed are of no more use.
    FJudged.erase(FJudged.begin(), FJudged.lower_bound(std::make_pair(FNumber, 0)));

    std::map<std::string, TCandidate> candidates;
    std::unordered_set<std::string> seenPictures;
    std::uint64_t order = 0;

    // The pictures the walk fetches next are certain.
    for (const std::string& address : FPictures) {
        TCandidate& candidate = candidates[address];
        candidate = {1.0, order++, FSession.Limits.PictureSize};
        seenPictures.insert(LowerCase1251(SitePath(address, FWalk.SiteBaseAddress)));
        seenPictures.insert(LowerCase1251(address));
    }

    // The chance of every section being where the walk enters a number,
    // carried from number to number over the window.
    std::array<double, SectionCount> entry{};
    entry[static_cast<std::size_t>(FSection)] = 1.0;
    const std::uint64_t window = std::uint64_t{NumbersPerConnection} * static_cast<std::uint64_t>(FConnections);
    const std::uint64_t last = std::min<std::uint64_t>(FWalk.LastNumber, FNumber + window - 1);
    for (std::uint64_t n = FNumber; n <= last; ++n) {
        const auto number = static_cast<std::uint32_t>(n);
        std::array<double, SectionCount> next{};
        for (int e = 0; e < SectionCount; ++e) {
            double reach = entry[static_cast<std::size_t>(e)];
            if (reach < NoChance)
                continue;
            if (FWalk.SavedSection) {
                if (const std::optional<int> saved = FWalk.SavedSection(e, number)) {
                    next[static_cast<std::size_t>(*saved)] += reach;
                    continue;
                }
            }
            for (int s = e; s < SectionCount && reach >= NoChance; ++s) {
                if (!FWalk.Sections.Contains(s))
                    continue;
                const std::string url = PageAddress(FWalk.SiteBaseAddress, s, number);
                TCandidate& candidate = candidates[url];
                if (candidate.Chance == 0)
                    candidate.Order = order++;
                candidate.Chance = std::min(1.0, candidate.Chance + reach);
                candidate.MaxBody = FSession.Limits.PageSize;
                const TJudged* judged = Judged(s, number, url);
                if (!judged) {
                    const double present = PresentChance(s);
                    next[static_cast<std::size_t>(s)] += reach * present;
                    reach *= 1.0 - present;
                } else if (judged->Verdict == TVerdict::Present) {
                    AddPictures(judged->Pictures, reach, candidates, seenPictures, order);
                    next[static_cast<std::size_t>(s)] += reach;
                    reach = 0;
                } else if (judged->Verdict == TVerdict::EndsRun) {
                    reach = 0;
                }
            }
            // Absent in every section from the entry on: the next number is
            // tried in the first section.
            next[static_cast<std::size_t>(FFirstSection)] += reach;
        }
        entry = next;
    }

    // What is off the walk now goes.
    for (auto it = FStarted.begin(); it != FStarted.end();) {
        const auto found = candidates.find(*it);
        if (found == candidates.end() || found->second.Chance < NoChance) {
            FSession.Drop(*it);
            it = FStarted.erase(it);
        } else {
            ++it;
        }
    }

    // The likeliest first, and of two as likely the one the walk meets first.
    std::vector<std::pair<const std::string*, const TCandidate*>> wanted;
    for (const auto& [url, candidate] : candidates)
        if (candidate.Chance >= LeastChance && !FStarted.contains(url))
            wanted.emplace_back(&url, &candidate);
    std::sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) {
        if (a.second->Chance != b.second->Chance)
            return a.second->Chance > b.second->Chance;
        return a.second->Order < b.second->Order;
    });
    const auto connections = static_cast<std::size_t>(FConnections);
    for (const auto& [url, candidate] : wanted) {
        if (FSession.TransfersUnderWay() >= connections || FSession.AnswersHeld() >= AnswersPerConnection * connections)
            break;
        FStarted.insert(*url);
        if (FSession.Prefetch(*url, candidate->MaxBody))
            ++FStartedCount;
    }
    FPlanning = false;
}

} // namespace kelvo
