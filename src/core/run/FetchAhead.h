// Fetching ahead of the run over several connections (command-line runs).
//
// The run itself stays what it is with one connection: it tries one page
// after another, judges it, saves it and its pictures, in number order.
// TFetchAhead only guesses which requests that walk will make next and has
// the session start them early, so that the run finds their answers waiting
// (TInternetSession::Prefetch and OpenUrl's taking over).  Nothing it
// fetches reaches the folder unless the run asks for the same address.
//
// The walk's next requests depend on answers not in yet: after a present
// page the next number is tried in the same section, after an absent one in
// the next section.  So TFetchAhead weighs every request of the next few
// numbers by the chance that the walk makes it, from the answers in so far
// and from how often each section had the page until now, and starts the
// likeliest ones (at least even odds) while a connection is free: the
// pages, and the new pictures of a page once its answer is in.  A request
// that turns out not to be on the walk is dropped.
#pragma once

#include "archive/ImageMap.h"
#include "net/InternetSession.h"
#include "settings/Settings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kelvo {

class TFetchAhead {
public:
    // What the walk of the run is made of.
    struct TWalk {
        TSectionSet Sections;
        TPictureSet Pictures;
        std::uint32_t LastNumber = 0;
        std::string SiteBaseAddress;
        const TImageMap* ImageMap = nullptr;
        // Continuing a copy: the section in which the walk, entering the
        // number at a section, finds the number's page saved already (the
        // number is then skipped without a request); and whether a picture
        // is held already (it is not fetched).
        std::function<std::optional<int>(int section, std::uint32_t number)> SavedSection;
        std::function<bool(const std::string& address)> PictureHeld;
    };

    // Numbers looked ahead per connection, answers held at most per
    // connection, and the least chance of being asked for that a request
    // started ahead must have.
    static constexpr std::uint32_t NumbersPerConnection = 2;
    static constexpr std::size_t AnswersPerConnection = 4;
    static constexpr double LeastChance = 0.5;
    // Pictures of one page weighed at a time, per connection: more than can
    // be under way and waiting at once.  A page's pictures are all as
    // likely, so only its first ones (in the walk's order) can be started;
    // weighing no more keeps the work of every plan small, however many
    // pictures a page has.
    static constexpr std::size_t PicturesPerConnection = AnswersPerConnection + 1;

    // Fetches ahead over the session, which it gives the connection limit.
    TFetchAhead(TInternetSession& session, int connections, TWalk walk);
    // Drops everything fetched ahead.
    ~TFetchAhead();
    TFetchAhead(const TFetchAhead&) = delete;
    TFetchAhead& operator=(const TFetchAhead&) = delete;

    // The walk is about to try the number in the section.
    void AtPage(int section, std::uint32_t number);
    // The walk is about to fetch the picture at position next of list, and
    // then goes on with the number in the section.
    void AtPictures(const std::vector<std::string>& list, std::size_t next, int section, std::uint32_t number);

    // The walk's last number moved (a range that ends where the pages end).
    void SetLastNumber(std::uint32_t last) { FWalk.LastNumber = last; }

    // Requests started ahead so far.
    std::size_t Started() const { return FStartedCount; }

private:
    enum class TVerdict { Absent, Present, EndsRun };
    struct TJudged {
        TVerdict Verdict = TVerdict::Absent;
        std::vector<std::string> Pictures; // references, for a present page
    };
    struct TCandidate {
        double Chance = 0;
        std::uint64_t Order = 0;
        std::uint64_t MaxBody = 0;
    };

    // Weighs the requests ahead, drops the ones off the walk and starts the
    // likeliest while connections are free.
    void Plan();
    // The verdict on the page at (section, number) when its answer is in.
    const TJudged* Judged(int section, std::uint32_t number, const std::string& url);
    // The chance, from the answers so far, that a page tried in the section is there.
    double PresentChance(int section) const;
    void AddPictures(const std::vector<std::string>& references, double chance,
                     std::map<std::string, TCandidate>& candidates, std::unordered_set<std::string>& seen,
                     std::uint64_t& order) const;

    TInternetSession& FSession;
    int FConnections;
    TWalk FWalk;
    std::vector<std::string> FMasks;
    int FFirstSection = 0;

    // Where the walk is: its next page, and the first of the pictures it
    // fetches before (at most PicturesWeighed(), none the folder holds).
    int FSection = 0;
    std::uint32_t FNumber = 0;
    std::vector<std::string> FPictures;
    std::size_t PicturesWeighed() const { return PicturesPerConnection * static_cast<std::size_t>(FConnections); }

    std::map<std::pair<std::uint32_t, int>, TJudged> FJudged; // by number, section
    std::array<std::uint32_t, SectionCount> FTried{};
    std::array<std::uint32_t, SectionCount> FFound{};
    std::unordered_set<std::string> FStarted; // addresses started and still of use
    std::size_t FStartedCount = 0;
    bool FPlanning = false;
};

} // namespace kelvo
