#include "run/RunTexts.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "text/Cp1251.h"

#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace kelvo {

std::string PageAddress(std::string_view SiteBaseAddress, int Section, std::uint32_t Number)
{
    // The copy keeps the site's paths: a page's path below the folder is its
    // path below the site's root.
    return std::string(SiteBaseAddress) + '/' + PageRelativePath(TArticle{Section, Number});
}

bool IsAbsentPage(const std::string& Content)
{
    constexpr std::size_t LongestAbsentPage = 32768;
    if (Content.size() > LongestAbsentPage)
        return false;
    return Content.find(">404 ") != std::string::npos;
}

QString FetchResultText(TFetchResult Result)
{
    switch (Result) {
    case TFetchResult::NetworkFailure:
        return QStringLiteral("Какая-то хуйня у тя с инетом, падонак! :-((");
    case TFetchResult::ProgramError:
        return QStringLiteral("Праграмныя ашыпка! :-((");
    case TFetchResult::FileNotFound:
        return QStringLiteral("Файло не найдено.");
    case TFetchResult::Ok:
        break;
    }
    return QString();
}

namespace {

// A code that no system has a text for.
constexpr std::int32_t CodeWithoutText = std::numeric_limits<std::int32_t>::max();

std::string SystemMessage(std::int32_t Code)
{
    return std::system_category().message(Code);
}

// True when the system's message for a code is its stand-in for "no text":
// the same words it gives a code that has none, in whatever language the C
// library speaks ("Unknown error 12345", "Unbekannter Fehler 12345",
// "unknown error"), with that code's number in place of the other's.
bool IsStandInText(const std::string& message, std::int32_t Code)
{
    std::string standIn = SystemMessage(CodeWithoutText);
    const std::string number = std::to_string(CodeWithoutText);
    if (const std::size_t at = standIn.find(number); at != std::string::npos)
        standIn.replace(at, number.size(), std::to_string(Code));
    return message == standIn;
}

} // namespace

QString SystemErrorText(std::int32_t Code)
{
    // The system's own text of the code; the standard library asks the
    // system's message table (FormatMessage on Windows, strerror elsewhere)
    // and answers with a stand-in text for a code the system has no text for.
    const std::string message = SystemMessage(Code);
    QString systemText = IsStandInText(message, Code) ? QString() : QString::fromLocal8Bit(message);
    if (const qsizetype nul = systemText.indexOf(QChar(0)); nul >= 0)
        systemText.truncate(nul);
    systemText.truncate(1024);

    QString text = QStringLiteral("Error #") + QString::number(Code) + QStringLiteral(". ") + systemText;
    if (text.size() < 20)
        return QStringLiteral("Какая-то хуйня у тя с инетом, падонак! :-((");
    return text;
}

QString FolderInUseText(const QString& folder)
{
    return QStringLiteral("В каталог ") + NativePath(folder)
        + QStringLiteral(" уже сливает другой Kelvo32, бля. Падажди, пака он закончит.");
}

QString InTheWayText(const QString& path)
{
    return QStringLiteral("Бля, ") + NativePath(path)
        + QStringLiteral(" — не то, што должно тут лежать (ссылка, труба, каталог вместо файла или файл вместо "
                         "каталога). Убери его оттуда, тада и сольём.");
}

QString ShownAddress(const std::string& address)
{
    QString shown = FromCp1251(address);
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control)
            c = QChar(0xFFFD);
    return shown;
}

QString FetchFailureText(const TFetchTrouble& trouble)
{
    QString text = ShownAddress(trouble.Address) + QStringLiteral(": ") + trouble.Reason;
    if (trouble.Attempt > 1)
        text += QStringLiteral("; попыток: %1").arg(trouble.Attempt);
    return text;
}

QString IndexHintText(const QString& indexPath)
{
    return QStringLiteral("Слитое лежит тут: ") + NativePath(indexPath);
}

QString LibraryProgressText(const TLibraryProgress& progress)
{
    switch (progress.Stage) {
    case TLibraryStage::Listing:
        break;
    case TLibraryStage::Pages:
        return QStringLiteral("Шью ссылки [%1/%2]").arg(progress.Done).arg(progress.Due);
    case TLibraryStage::Search:
        return QStringLiteral("Пешу поиск [%1/%2]").arg(progress.Done).arg(progress.Due);
    }
    return QStringLiteral("Шью ссылки...");
}

QString HundredthsText(std::uint64_t Hundredths)
{
    // The separator is the comma of the window's design texts whatever the
    // user's locale, so that no label writes a point beside one that writes
    // a comma.
    const QString fraction = QString::number(Hundredths % 100u).rightJustified(2, QLatin1Char('0'));
    return QString::number(Hundredths / 100u) + QLatin1Char(',') + fraction;
}

QString SpeedText(std::uint32_t BytesPerSecond)
{
    // The "0.00" pattern: two decimals, a half rounded away from zero.  The
    // quotient is computed exactly in hundredths, so no binary fraction can
    // tip a half the wrong way.
    const bool megabytes = BytesPerSecond >= 1048576u;
    const std::uint64_t unit = megabytes ? 1048576u : 1024u;
    const std::uint64_t scaled = std::uint64_t{BytesPerSecond} * 100u;
    std::uint64_t hundredths = scaled / unit;
    if ((scaled % unit) * 2u >= unit)
        ++hundredths;
    return HundredthsText(hundredths) + (megabytes ? QStringLiteral(" Мб/с") : QStringLiteral(" Кб/с"));
}

QString TimeText(std::chrono::milliseconds duration)
{
    using namespace std::chrono;
    long long seconds = duration_cast<std::chrono::seconds>(duration).count();
    if (seconds < 0)
        seconds = 0;
    seconds %= 24 * 3600;
    const long long hours = seconds / 3600;
    const long long minutes = seconds / 60 % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace kelvo
