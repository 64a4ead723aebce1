// The run's statistics: the totals, the speed with its bar, the elapsed and
// remaining times, the progress in the title and the tray hint, and the feed
// of the speed graph.
#include "run/RunController.h"
#include "run/RunTexts.h"
#include "text/Numbers.h"
#include "text/SizeText.h"

#include <algorithm>
#include <limits>

namespace kelvo {
namespace {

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

void TRunController::UpdateStatistics(bool WithSpeed)
{
    FDownloadedTotal = FHtmlSizeTotal + FImagesSizeTotal;
    FView.SetLabelText(TRunLabel::DownloadedTotalLabel, QStringLiteral("Слито всего: ") + SizeText(FDownloadedTotal));
    FView.SetLabelText(TRunLabel::HtmlSizeTotalLabel, QStringLiteral("Текста: ") + SizeText(FHtmlSizeTotal));
    FView.SetLabelText(TRunLabel::ImagesSizeTotalLabel, QStringLiteral("Картинок: ") + SizeText(FImagesSizeTotal));
    FView.SetLabelText(TRunLabel::ImagesTotalLabel, QStringLiteral("[") + QString::number(FImagesTotal) + QStringLiteral(" шт.]"));

    const int progress = FView.BarPosition(TRunBar::ProgressBar);
    FView.SetApplicationTitle(QStringLiteral("Kelvo32 - ") + QString::number(progress) + QStringLiteral("%"));
    FView.SetTrayHint(FView.ApplicationTitle());

    // A monotonic clock: the elapsed time keeps counting across midnight.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock() - FStartTime);
    FView.SetLabelText(TRunLabel::TimeElapsedLabel, QStringLiteral("Время: ") + TimeText(elapsed));

    if (progress != 0) {
        const double remaining = (100.0 / progress - 1.0) * static_cast<double>(elapsed.count());
        FView.SetLabelText(TRunLabel::TimeRemainLabel,
                           QStringLiteral("Осталось где-то: ")
                               + TimeText(std::chrono::milliseconds(static_cast<long long>(remaining))));
    } else {
        FView.SetLabelText(TRunLabel::TimeRemainLabel, QStringLiteral("Осталось где-то: ?:??:??"));
    }

    if (!WithSpeed)
        return;

    // Bytes since the previous tick per nominal interval: a late tick counts
    // everything since the previous one as one interval's worth.
    const std::uint64_t received = FDownloadedTotal - FPrevDownloadedTotal;
    const auto interval = static_cast<std::uint64_t>(std::max<long long>(TimerInterval.count(), 1));
    FSpeed = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(RoundHalfEven(received * 1000u, interval), std::numeric_limits<std::uint32_t>::max()));
    FPrevDownloadedTotal = FDownloadedTotal;
    FMaxSpeed = std::max(FMaxSpeed, FSpeed);

    FView.SetLabelText(TRunLabel::SpeedLabel, QStringLiteral("Скорасть: ") + SpeedText(FSpeed));
    FView.SetLabelText(TRunLabel::MaxSpeedLabel, QStringLiteral("Макс.: ") + SpeedText(FMaxSpeed));

    if (FMaxSpeed != 0) {
        const auto position = static_cast<int>(RoundHalfEven(std::uint64_t{FSpeed} * 100u, FMaxSpeed));
        FView.SetBarPosition(TRunBar::SpeedProgressBar, position);
        FView.SetSpeedBarColor(SpeedBarColor(position));
    }
}

void TRunController::TimerTimer(int Tag)
{
    switch (Tag) {
    case 0:
        UpdateStatistics(true);
        break;
    case 1:
        if (FMaxSpeed != 0)
            FView.SetGraphMax(ClampToInt32(FMaxSpeed));
        FView.AddGraphPoint(ClampToInt32(FSpeed));
        break;
    default:
        break;
    }
}

std::uint32_t TRunController::GraphColorQuery(int /*Index*/, std::uint32_t /*AColor*/) const
{
    return 17919; // RGB(255, 69, 0), the window's orange-red
}

} // namespace kelvo
