#include "run/RunStatistics.h"

#include "run/RunTexts.h"
#include "text/Numbers.h"
#include "text/SizeText.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace kelvo {
namespace {

// The graph takes signed values, so a speed above 2147483647 is held at that limit instead of
// turning negative.
std::int32_t ClampToInt32(std::uint32_t value)
{
    return static_cast<std::int32_t>(std::min<std::uint32_t>(value, std::numeric_limits<std::int32_t>::max()));
}

TSpeedBarColor SpeedBarColor(int position)
{
    if (position < 25)
        return TSpeedBarColor::Red;
    if (position < 75)
        return TSpeedBarColor::Yellow;
    return TSpeedBarColor::Lime;
}

} // namespace

TRunStatistics::TRunStatistics(TRunView& view)
    : FView(view)
    , FClock([] { return std::chrono::steady_clock::now(); })
    , FStartTime(FClock())
{
}

void TRunStatistics::SetClock(TClock clock)
{
    // The start time is not taken again here, so Start must follow before elapsed times make sense
    // under the new clock.
    FClock = std::move(clock);
}

void TRunStatistics::SetTimerInterval(std::chrono::milliseconds interval)
{
    FTimerInterval = interval;
}

void TRunStatistics::Start()
{
    FTotals = TRunTotals();
    FPrevDownloadedTotal = 0;
    FNumbersDone = 0;
    FNumbersSkipped = 0;
    FNumberCount = 0;
    FStartTime = FClock();
    FLastNumberDone = FStartTime;
    FSkippedCount = FAbsentCount = FSavedCount = 0;
    FAbsentTime = FSavedTime = {};
}

void TRunStatistics::NumberDone(TNumberOutcome outcome)
{
    const auto now = FClock();
    const auto took = now - FLastNumberDone;
    FLastNumberDone = now;
    switch (outcome) {
    case TNumberOutcome::Skipped:
        ++FSkippedCount;
        break;
    case TNumberOutcome::Absent:
        ++FAbsentCount;
        FAbsentTime += took;
        break;
    case TNumberOutcome::Saved:
        ++FSavedCount;
        FSavedTime += took;
        break;
    }
}

void TRunStatistics::AddHtmlBytes(std::uint32_t bytes)
{
    FTotals.HtmlSize += bytes;
}

void TRunStatistics::AddPictureBytes(std::uint32_t bytes)
{
    FTotals.ImagesSize += bytes;
}

void TRunStatistics::PictureSaved()
{
    ++FTotals.Images;
}

void TRunStatistics::ResetSpeed()
{
    FTotals.Speed = 0;
}

void TRunStatistics::SetNumbers(std::uint64_t done, std::uint64_t skipped, std::uint64_t count)
{
    FNumbersDone = done;
    // Keeps skipped within done, so that the unsigned count of fetched numbers in Update cannot
    // wrap.
    FNumbersSkipped = std::min(skipped, done);
    FNumberCount = count;
}

void TRunStatistics::Update(bool WithSpeed)
{
    FTotals.Downloaded = FTotals.HtmlSize + FTotals.ImagesSize;
    FView.SetLabelText(TRunLabel::DownloadedTotalLabel, QStringLiteral("Слито всего: ") + SizeText(FTotals.Downloaded));
    FView.SetLabelText(TRunLabel::HtmlSizeTotalLabel, QStringLiteral("Текста: ") + SizeText(FTotals.HtmlSize));
    FView.SetLabelText(TRunLabel::ImagesSizeTotalLabel, QStringLiteral("Картинок: ") + SizeText(FTotals.ImagesSize));
    FView.SetLabelText(TRunLabel::ImagesTotalLabel,
                       QStringLiteral("[") + QString::number(FTotals.Images) + QStringLiteral(" шт.]"));

    const int progress = FView.BarPosition(TRunBar::ProgressBar);
    FView.SetApplicationTitle(QStringLiteral("Kelvo32 - ") + QString::number(progress) + QStringLiteral("%"));
    FView.SetTrayHint(FView.ApplicationTitle());

    // A monotonic clock: the elapsed time keeps counting across midnight.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(FClock() - FStartTime);
    FView.SetLabelText(TRunLabel::TimeElapsedLabel, QStringLiteral("Время: ") + TimeText(elapsed));

    // The time left: as a share of the time elapsed, from the progress bar;
    // when numbers were skipped, over the work left (NumberDone), as the
    // numbers skipped and the absent ones asked again take next to no time.
    std::optional<double> remaining;
    if (FNumbersSkipped > 0) {
        const std::uint64_t left = FNumberCount - std::min(FNumbersDone, FNumberCount);
        if (left == 0) {
            remaining = 0.0;
        } else if (FSavedCount != 0) {
            const auto milliseconds = [](std::chrono::steady_clock::duration time, std::uint64_t count) {
                return std::chrono::duration<double, std::milli>(time).count() / static_cast<double>(count);
            };
            const double savedShare = static_cast<double>(FSkippedCount + FSavedCount)
                / static_cast<double>(FSkippedCount + FSavedCount + FAbsentCount);
            const double perNumber = savedShare * milliseconds(FSavedTime, FSavedCount)
                + (FAbsentCount != 0 ? (1 - savedShare) * milliseconds(FAbsentTime, FAbsentCount) : 0.0);
            remaining = static_cast<double>(left) * perNumber;
        }
    } else if (progress != 0) {
        remaining = (100.0 / progress - 1.0) * static_cast<double>(elapsed.count());
    }
    if (remaining) {
        FView.SetLabelText(TRunLabel::TimeRemainLabel,
                           QStringLiteral("Осталось где-то: ")
                               + TimeText(std::chrono::milliseconds(static_cast<long long>(*remaining))));
    } else {
        FView.SetLabelText(TRunLabel::TimeRemainLabel, QStringLiteral("Осталось где-то: ?:??:??"));
    }

    if (!WithSpeed)
        return;

    // Bytes since the previous tick per nominal interval: a late tick counts
    // everything since the previous one as one interval's worth.
    const std::uint64_t received = FTotals.Downloaded - FPrevDownloadedTotal;
    const auto interval = static_cast<std::uint64_t>(std::max<long long>(FTimerInterval.count(), 1));
    FTotals.Speed = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(RoundHalfEven(received * 1000u, interval), std::numeric_limits<std::uint32_t>::max()));
    FPrevDownloadedTotal = FTotals.Downloaded;
    FTotals.MaxSpeed = std::max(FTotals.MaxSpeed, FTotals.Speed);

    FView.SetLabelText(TRunLabel::SpeedLabel, QStringLiteral("Скорасть: ") + SpeedText(FTotals.Speed));
    FView.SetLabelText(TRunLabel::MaxSpeedLabel, QStringLiteral("Макс.: ") + SpeedText(FTotals.MaxSpeed));

    if (FTotals.MaxSpeed != 0) {
        const auto position = static_cast<int>(RoundHalfEven(std::uint64_t{FTotals.Speed} * 100u, FTotals.MaxSpeed));
        FView.SetBarPosition(TRunBar::SpeedProgressBar, position);
        FView.SetSpeedBarColor(SpeedBarColor(position));
    }
}

void TRunStatistics::GraphTick()
{
    // Without a speed so far the graph keeps its old scale, and a zero point is still added.
    if (FTotals.MaxSpeed != 0)
        FView.SetGraphMax(ClampToInt32(FTotals.MaxSpeed));
    FView.AddGraphPoint(ClampToInt32(FTotals.Speed));
}

} // namespace kelvo
