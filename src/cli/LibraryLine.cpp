#include "cli/LibraryLine.h"

#include "run/RunTexts.h"
#include "text/Numbers.h"

namespace kelvo::cli {
namespace {

constexpr std::chrono::milliseconds DrawInterval{100};

enum TField : int {
    What,
    Rate,
    Left,
};

} // namespace

TLibraryLine::TLibraryLine()
    : FLayout({Left, Rate, Left, TLiveLayout::NarrowSeparators, Left})
{
}

void TLibraryLine::Follow(const TLibraryProgress& progress, TClock::time_point now)
{
    if (!FStarted || progress.Stage != FStage) {
        FStarted = true;
        FStage = progress.Stage;
        FStageStart = now;
    }
}

bool TLibraryLine::Due(const TLibraryProgress& progress, TClock::time_point now)
{
    const bool due = !FStarted || progress.Stage != FStage || progress.Done == progress.Due
        || now - FLastDrawn >= DrawInterval;
    Follow(progress, now);
    return due;
}

std::vector<TLiveField> TLibraryLine::Fields(const TLibraryProgress& progress, TClock::time_point now)
{
    Follow(progress, now);
    if (progress.Stage == TLibraryStage::Listing || progress.Due == 0)
        return {{{LibraryProgressText(progress)}}};

    const auto percent = RoundHalfEven(std::uint64_t{progress.Done} * 100u, std::uint64_t{progress.Due});
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - FStageStart);
    QString rate;
    QString left = QStringLiteral("?:??:??");
    if (progress.Done > 0) {
        const double perItem = static_cast<double>(elapsed.count()) / static_cast<double>(progress.Done);
        left = TimeText(std::chrono::milliseconds(
            static_cast<long long>(perItem * static_cast<double>(progress.Due - progress.Done))));
        if (elapsed.count() > 0)
            rate = QStringLiteral("%1 %2/с")
                       .arg(static_cast<long long>(static_cast<double>(progress.Done) * 1000.0
                                                   / static_cast<double>(elapsed.count())))
                       .arg(progress.Stage == TLibraryStage::Pages ? QStringLiteral("стр.") : QStringLiteral("файл."));
    }
    return {
        {{QStringLiteral("%1% ").arg(percent) + LibraryProgressText(progress)}},
        {{rate, QString()}},
        {{QStringLiteral("Осталось где-то: ") + left, QStringLiteral("осталось ") + left, QStringLiteral("ещё ") + left,
          QStringLiteral("~") + left}},
    };
}

QString TLibraryLine::Text(const TLibraryProgress& progress, int width, TClock::time_point now)
{
    FLastDrawn = now;
    return FLayout.Fit(Fields(progress, now), width);
}

} // namespace kelvo::cli
