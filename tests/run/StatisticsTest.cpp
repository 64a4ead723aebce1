// The statistics of a run and the texts they are shown with.
#include "support/FakeRunView.h"

#include "archive/ImageMap.h"
#include "settings/Settings.h"

#include "run/RunController.h"
#include "run/RunTexts.h"
#include "support/TempFolder.h"
#include "text/Numbers.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include "support/TempFolder.h"

#include <clocale>
#include <map>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;

namespace {

class Statistics : public testing::Test {
protected:
    // The clock goes in before Start, so that the run begins at Started and the tests can count
    // elapsed time from there.
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // The lambda reads Now at each call, so a test moves the time by assigning to Now and need
        // not set the clock again.
        Controller.SetClock([this] { return Now; });
        Controller.Statistics().Start();
    }

    const std::chrono::steady_clock::time_point Started{std::chrono::hours(1000)};
    std::chrono::steady_clock::time_point Now = Started;
    TScopedUserFolders Folders;
    // The run's settings (loaded from the temporary store) and image map.
    TSettings Settings;
    TImageMap ImageMap;
    TFakeRunView View;
    TRunController Controller{View, MakeRunContext(Settings, ImageMap, "http://kelvo.example")};
};

TEST(RunTexts, SpeedText)
{
    // The unit changes at exactly 1048576 bytes and is chosen before rounding: 1048575 / 1024 is
    // 1023.999, which shows as 1024,00 in the smaller unit. 128 / 1024 is 0.125 and goes up to
    // 0,13. The last value is the largest that 32 bits hold.
    const struct {
        std::uint32_t bytesPerSecond;
        const char* text;
    } cases[] = {
        {0, "0,00 Кб/с"},   {1536, "1,50 Кб/с"},   {1048575, "1024,00 Кб/с"},     {1048576, "1,00 Мб/с"},
        {128, "0,13 Кб/с"}, {51200, "50,00 Кб/с"}, {4294967295u, "4096,00 Мб/с"},
    };
    // The comma of the window's other texts under every locale, never grouped.
    const QLocale before;
    // English would write a point, and German would group 1024,00 as 1.024,00, so a text that
    // followed the default locale would fail here.
    for (const QLocale& locale : {QLocale(QLocale::Russian, QLocale::Russia),
                                  QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German)}) {
        QLocale::setDefault(locale);
        for (const auto& c : cases)
            EXPECT_EQ(SpeedText(c.bytesPerSecond), QString::fromUtf8(c.text))
                << c.bytesPerSecond << " " << locale.name().toStdString();
    }
    // The default locale belongs to the whole process, so it is put back for the tests that run
    // later.
    QLocale::setDefault(before);
}

TEST(RunTexts, TimeTextShowsWholeSecondsAndDropsDays)
{
    // Parts of a second are cut, not rounded: 307999 ms is 5 min 7.999 s and shows 0:05:07.
    // 90000000 ms is 25 hours, of which one hour is left without the day.
    const struct {
        std::chrono::milliseconds duration;
        const char* text;
    } cases[] = {
        {0ms, "0:00:00"},         {999ms, "0:00:00"},       {307999ms, "0:05:07"},
        {36000000ms, "10:00:00"}, {86399999ms, "23:59:59"}, {90000000ms, "1:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeText(c.duration), c.text) << c.duration.count();
}

TEST(RunTexts, FetchResultAndSystemErrorTexts)
{
    EXPECT_EQ(FetchResultText(TFetchResult::Ok), "");
    EXPECT_EQ(FetchResultText(TFetchResult::NetworkFailure), "Какая-то хуйня у тя с инетом, падонак! :-((");
    EXPECT_EQ(FetchResultText(TFetchResult::ProgramError), "Праграмныя ашыпка! :-((");
    EXPECT_EQ(FetchResultText(TFetchResult::FileNotFound), "Файло не найдено.");
    // No system text for the code: "Error #12345. " is too short.
    EXPECT_EQ(SystemErrorText(12345), "Какая-то хуйня у тя с инетом, падонак! :-((");
    EXPECT_TRUE(SystemErrorText(2).startsWith("Error #2. "));
    // The prefix takes 10 characters, so at least 10 more must come from the system's own text.
    EXPECT_GE(SystemErrorText(2).size(), 20);
}

// "No text for this code" is recognised in whatever language the C library
// speaks.  The German messages of the C library need a German locale, which
// the test makes in a folder of its own where localedef is at hand.
TEST(RunTexts, SystemErrorTextKnowsMissingTextsInAnyLanguage)
{
    TTempFolder locales;
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                     locales.File(QStringLiteral("de_DE.UTF-8"))});
    // The exit code is not looked at; the compiled locale's folder decides. A program that cannot
    // be started also ends here, since waitForFinished then returns false.
    if (!localedef.waitForFinished(60000) || localedef.exitStatus() != QProcess::NormalExit
        || !QFileInfo(locales.File(QStringLiteral("de_DE.UTF-8"))).isDir())
        GTEST_SKIP() << "no localedef with the German locale sources here";

    const QByteArray oldLocpath = qgetenv("LOCPATH");
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string oldMessages = std::setlocale(LC_MESSAGES, nullptr);
    qputenv("LOCPATH", QFile::encodeName(locales.Path()));
    // LOCPATH has to be set by now, as the C library looks there when it loads the locale. A
    // locale can load while its translated messages are absent, so the text itself is compared
    // with the English one too.
    const bool german = std::setlocale(LC_MESSAGES, "de_DE.UTF-8") != nullptr
        && std::system_category().message(12345) != "Unknown error 12345";
    QString unknown;
    QString known;
    if (german) {
        unknown = SystemErrorText(12345);
        known = SystemErrorText(2);
    }
    // Locale and environment are restored before the skip and the checks below, because GTEST_SKIP
    // leaves the test at once.
    std::setlocale(LC_MESSAGES, oldMessages.c_str());
    // A null array means the variable was not set at all, which differs from set but empty.
    if (oldLocpath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldLocpath);
    if (!german)
        GTEST_SKIP() << "the C library has no German messages here";

    EXPECT_EQ(unknown, "Какая-то хуйня у тя с инетом, падонак! :-((");
    EXPECT_TRUE(known.startsWith("Error #2. ")) << known.toStdString();
    EXPECT_GE(known.size(), 20);
}

// The address of a page: the site, the section's path, the number; and a
// page is absent when it is short and carries the site's not-found text.
TEST(RunTexts, PageAddressAndAbsentPage)
{
    EXPECT_EQ(PageAddress("http://kelvo.example", 0, 1), "http://kelvo.example/creo/1.html");
    EXPECT_EQ(PageAddress("http://127.0.0.1:8080/mirror", 9, 4294967295u),
              "http://127.0.0.1:8080/mirror/fzr/4294967295.html");
    EXPECT_TRUE(IsAbsentPage("<h1>404 Not Found</h1>"));
    EXPECT_FALSE(IsAbsentPage("<h1>404</h1>"));
    EXPECT_FALSE(IsAbsentPage(""));
    const std::string notFound = "<h1>404 Not Found</h1>";
    EXPECT_TRUE(IsAbsentPage(notFound + std::string(32768 - notFound.size(), 'x')));
    EXPECT_FALSE(IsAbsentPage(notFound + std::string(32769 - notFound.size(), 'x')));
}

// Sizes are cut to whole units: 1023 + 2047 is 3070 bytes, or 2.998 units of 1024, shown as 2.
// Below 1024 the bytes themselves are shown. The percentage in the title is the position of the
// progress bar in the view.
TEST_F(Statistics, TheTotalsAndTheTitle)
{
    TRunStatistics& statistics = Controller.Statistics();
    statistics.AddHtmlBytes(1023);
    statistics.AddPictureBytes(2047);
    for (int i = 0; i < 3; ++i)
        statistics.PictureSaved();
    View.SetBarPosition(TRunBar::ProgressBar, 37);
    statistics.Update(false);
    EXPECT_EQ(Controller.Totals().Downloaded, 3070u);
    EXPECT_EQ(View.Label(TRunLabel::DownloadedTotalLabel), "Слито всего: 2 Кб");
    EXPECT_EQ(View.Label(TRunLabel::HtmlSizeTotalLabel), "Текста: 1023 б");
    EXPECT_EQ(View.Label(TRunLabel::ImagesSizeTotalLabel), "Картинок: 1 Кб");
    EXPECT_EQ(View.Label(TRunLabel::ImagesTotalLabel), "[3 шт.]");
    EXPECT_EQ(View.Title, "Kelvo32 - 37%");
    EXPECT_EQ(View.TrayHint, "Kelvo32 - 37%");
    EXPECT_TRUE(View.Label(TRunLabel::SpeedLabel).isEmpty()); // no speed without the timer
}

TEST_F(Statistics, ElapsedAndRemainingTime)
{
    // The time left is elapsed * (100 - progress) / progress: 20 s at 1 % gives 1980 s, or 33
    // minutes, and 25 h at 99 % gives 909 s, or 0:15:09. At 0 % there is nothing to divide by,
    // hence the question marks.
    const struct {
        std::chrono::milliseconds elapsed;
        int progress;
        const char* elapsedText;
        const char* remainText;
    } cases[] = {
        {10min, 50, "Время: 0:10:00", "Осталось где-то: 0:10:00"},
        {10min, 100, "Время: 0:10:00", "Осталось где-то: 0:00:00"},
        {10min, 0, "Время: 0:10:00", "Осталось где-то: ?:??:??"},
        {1min, 25, "Время: 0:01:00", "Осталось где-то: 0:03:00"},
        {20s, 1, "Время: 0:00:20", "Осталось где-то: 0:33:00"}, // a run across midnight counts on
        {25h, 99, "Время: 1:00:00", "Осталось где-то: 0:15:09"},
    };
    for (const auto& c : cases) {
        // Set from Started, not added to the previous time, so the cases do not build on each
        // other.
        Now = Started + c.elapsed;
        View.SetBarPosition(TRunBar::ProgressBar, c.progress);
        Controller.Statistics().Update(false);
        EXPECT_EQ(View.Label(TRunLabel::TimeElapsedLabel), QString::fromUtf8(c.elapsedText)) << c.progress;
        EXPECT_EQ(View.Label(TRunLabel::TimeRemainLabel), QString::fromUtf8(c.remainText)) << c.progress;
    }
}

// A continued copy skips the numbers whose page it holds and asks again
// only for the absent ones, which answer fast: the time left is reckoned
// over the work left (saved and absent numbers in the shares met, each at
// its own pace), so it stays steady once the walk is past what the folder
// held, where the time per number so far would grow it minute by minute.
TEST_F(Statistics, TheTimeLeftOfAContinuedCopyIsReckonedOverTheWorkLeft)
{
    using TOutcome = TRunStatistics::TNumberOutcome;
    TRunStatistics& statistics = Controller.Statistics();
    std::uint64_t done = 0;
    std::uint64_t skipped = 0;
    const auto walk = [&](TOutcome outcome, std::chrono::milliseconds took) {
        Now += took;
        statistics.NumberDone(outcome);
        ++done;
        skipped += outcome == TOutcome::Skipped ? 1 : 0;
        statistics.SetNumbers(done, skipped, 100);
        View.SetBarPosition(TRunBar::ProgressBar, static_cast<int>(done));
        statistics.Update(false);
        return View.Label(TRunLabel::TimeRemainLabel);
    };
    // What the folder held: 4 of 5 numbers skipped, the fifth asked again (0.2 s).
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(walk(i % 5 == 4 ? TOutcome::Absent : TOutcome::Skipped, i % 5 == 4 ? 200ms : 1ms),
                  QStringLiteral("Осталось где-то: ?:??:??"))
            << "no page saved yet: nothing says how long one takes";
    // Then new ground: 4 of 5 pages saved (8 s each), the fifth absent.
    // Every number left costs 0.8 × 8 s + 0.2 × 0.2 s = 6.44 s.
    const std::map<std::uint64_t, const char*> expected{
        {60, "Осталось где-то: 0:04:17"}, // 40 × 6.44 s
        {80, "Осталось где-то: 0:02:08"}, // 20 × 6.44 s
        {100, "Осталось где-то: 0:00:00"},
    };
    for (int i = 0; i < 50; ++i) {
        const QString left = walk(i % 5 == 4 ? TOutcome::Absent : TOutcome::Saved, i % 5 == 4 ? 200ms : 8s);
        if (const auto it = expected.find(done); it != expected.end()) {
            EXPECT_EQ(left, QString::fromUtf8(it->second)) << done;
        }
    }

    // Nothing skipped: the progress bar, as the window reckons it.
    statistics.SetNumbers(60, 0, 100);
    View.SetBarPosition(TRunBar::ProgressBar, 60);
    Now = Started + 10min;
    statistics.Update(false);
    EXPECT_EQ(View.Label(TRunLabel::TimeRemainLabel), QStringLiteral("Осталось где-то: 0:06:40"));
}

TEST_F(Statistics, SpeedAndTheSpeedBar)
{
    struct TTick {
        std::uint64_t received; // bytes since the previous tick
        std::uint32_t speed;
        std::uint32_t maxSpeed;
        int bar;
        TSpeedBarColor color;
        const char* speedText;
    };
    // The order matters: the first tick sets the highest speed, and the later bars are percentages
    // of it. 12800 of 51200 is 25 %, the lowest yellow; 38400 is 75 %, the lowest lime.
    const TTick ticks[] = {
        {50 * 1024, 51200, 51200, 100, TSpeedBarColor::Lime, "Скорасть: 50,00 Кб/с"},
        {12800, 12800, 51200, 25, TSpeedBarColor::Yellow, "Скорасть: 12,50 Кб/с"},
        {12544, 12544, 51200, 24, TSpeedBarColor::Red, "Скорасть: 12,25 Кб/с"},    // 24.5 % gives 24
        {38144, 38144, 51200, 74, TSpeedBarColor::Yellow, "Скорасть: 37,25 Кб/с"}, // 74.5 % gives 74
        {38400, 38400, 51200, 75, TSpeedBarColor::Lime, "Скорасть: 37,50 Кб/с"},
        {0, 0, 51200, 0, TSpeedBarColor::Red, "Скорасть: 0,00 Кб/с"},
    };
    for (const TTick& t : ticks) {
        Controller.Statistics().AddHtmlBytes(static_cast<std::uint32_t>(t.received));
        // Now does not move between ticks, so the speed is simply the bytes added since the last
        // tick.
        Controller.StatisticsTimerTick();
        EXPECT_EQ(Controller.Totals().Speed, t.speed);
        EXPECT_EQ(Controller.Totals().MaxSpeed, t.maxSpeed);
        EXPECT_EQ(View.BarPosition(TRunBar::SpeedProgressBar), t.bar) << t.speed;
        EXPECT_EQ(View.SpeedBarColor, t.color) << t.speed;
        EXPECT_EQ(View.Label(TRunLabel::SpeedLabel), QString::fromUtf8(t.speedText));
        EXPECT_EQ(View.Label(TRunLabel::MaxSpeedLabel), "Макс.: 50,00 Кб/с");
    }
}

// With a highest speed of zero there is no percentage to form, so both the position and the colour
// stay as they were.
TEST_F(Statistics, WithoutAnyTrafficTheSpeedBarKeepsItsPlace)
{
    View.SetBarPosition(TRunBar::SpeedProgressBar, 42);
    View.SpeedBarColor = TSpeedBarColor::Yellow;
    Controller.StatisticsTimerTick();
    EXPECT_EQ(Controller.Totals().MaxSpeed, 0u);
    EXPECT_EQ(View.BarPosition(TRunBar::SpeedProgressBar), 42);
    EXPECT_EQ(View.SpeedBarColor, TSpeedBarColor::Yellow);
}

TEST_F(Statistics, TheGraphTimerFeedsTheGraph)
{
    Controller.GraphTimerTick();
    EXPECT_EQ(View.GraphMax, 1024); // untouched while no speed was measured
    // A tick of 5000 bytes, then one of 2000: speed 2000, highest 5000.
    Controller.Statistics().AddHtmlBytes(5000);
    Controller.StatisticsTimerTick();
    Controller.Statistics().AddHtmlBytes(2000);
    Controller.StatisticsTimerTick();
    // The graph takes the speed current at its own tick. No graph tick fell between the two
    // statistics ticks, so 5000 raises the maximum without becoming a point.
    Controller.GraphTimerTick();
    EXPECT_EQ(View.GraphMax, 5000);
    EXPECT_EQ(View.GraphPoints, (std::vector<std::int32_t>{0, 2000}));
    EXPECT_EQ(Controller.GraphColorQuery(3, 0x0000FF), 17919u);
}

} // namespace
