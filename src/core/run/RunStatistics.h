// The run's statistics: the totals, the speed with its bar, the elapsed and
// remaining times, the progress in the title and the tray hint, and the feed
// of the speed graph, all shown through the run's window.
#pragma once

#include "run/RunView.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace kelvo {

// What a run has done so far, for the view.
struct TRunTotals {
    std::uint64_t HtmlSize = 0;   // bytes of pages received
    std::uint64_t ImagesSize = 0; // bytes of pictures received
    std::uint64_t Downloaded = 0; // the two together, as last shown
    std::uint32_t Images = 0;     // pictures saved
    std::uint32_t Speed = 0;      // bytes per second at the last statistics tick
    std::uint32_t MaxSpeed = 0;   // the highest Speed of the run
};

class TRunStatistics {
public:
    using TClock = std::function<std::chrono::steady_clock::time_point()>;

    explicit TRunStatistics(TRunView& view);

    // The clock that elapsed times are measured with (the steady clock unless
    // replaced), and the nominal interval of the statistics timer.
    void SetClock(TClock clock);
    void SetTimerInterval(std::chrono::milliseconds interval);

    // A new run: every total and both speeds 0, the elapsed time from now.
    void Start();
    void AddHtmlBytes(std::uint32_t bytes);
    void AddPictureBytes(std::uint32_t bytes);
    void PictureSaved();
    // The speed shown between runs.
    void ResetSpeed();
    // The numbers of the range done so far, how many of them a continued
    // copy skipped without a request, and how many the range has.  With
    // numbers skipped the time left is reckoned over the work left (see
    // NumberDone); without, from the progress bar.
    void SetNumbers(std::uint64_t done, std::uint64_t skipped, std::uint64_t count);
    // One more number is done: skipped (its page was in the folder), absent
    // (every section tried) or saved, since the one before (or the start).
    // A continued copy skips the pages it holds and asks again only for the
    // absent numbers, which cost a small answer each: the time left takes
    // the numbers left as a mix of saved and absent ones, in the shares
    // met so far, each at its own average time.
    enum class TNumberOutcome { Skipped, Absent, Saved };
    void NumberDone(TNumberOutcome outcome);

    // Shows the totals, the title, the hint and the times; WithSpeed also
    // measures and shows the speed (the statistics timer's tick).
    void Update(bool WithSpeed);
    // The graph timer's tick: the graph's Max follows the highest speed, and
    // the speed becomes its newest point.
    void GraphTick();

    const TRunTotals& Totals() const { return FTotals; }

private:
    TRunView& FView;
    TClock FClock;
    std::chrono::milliseconds FTimerInterval{1000};
    std::chrono::steady_clock::time_point FStartTime;
    std::uint64_t FPrevDownloadedTotal = 0;
    TRunTotals FTotals;
    std::uint64_t FNumbersDone = 0;
    std::uint64_t FNumbersSkipped = 0;
    std::uint64_t FNumberCount = 0;
    // By outcome: the numbers, and the time they took.
    std::chrono::steady_clock::time_point FLastNumberDone;
    std::uint64_t FSkippedCount = 0;
    std::uint64_t FAbsentCount = 0;
    std::uint64_t FSavedCount = 0;
    std::chrono::steady_clock::duration FAbsentTime{};
    std::chrono::steady_clock::duration FSavedTime{};
};

} // namespace kelvo
