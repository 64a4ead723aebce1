// kelvo32 --new: what the site has beyond the folder's copy, found by
// walking on until a run of absent numbers, on a site whose newest article
// is known: a gap shorter than that run among the new articles is walked
// through, nothing past the newest is asked for or kept, and a second --new
// finds nothing and says so.
#include "KelvoProcess.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace kelvo::test;

namespace {

// The highest number of the pages asked for.
int HighestAsked(const std::vector<std::string>& requests)
{
    int highest = 0;
    for (const std::string& request : requests)
        highest = std::max(highest, QFileInfo(QString::fromStdString(request)).baseName().toInt());
    return highest;
}

std::set<QString> PagesIn(const QString& folder)
{
    std::set<QString> pages;
    for (const auto& [path, bytes] : TTempFolder::FilesUnder(folder))
        if (path.endsWith(QStringLiteral(".html")) && path.count(QLatin1Char('/')) == 1
            && !path.endsWith(QStringLiteral("/index.html")))
            pages.insert(path);
    return pages;
}

QString LastLine(const QString& text)
{
    return text.trimmed().section(QLatin1Char('\n'), -1);
}

TEST(NewArticles, CopiesUpToTheNewestAndThenNothing)
{
    // 1 to 5, a gap of 25 absent numbers, 31 to 34: the newest is 34.  An
    // absent number is asked for in both sections.
    TLoopbackServer site;
    std::set<QString> present;
    for (const int number : {1, 2, 3, 4, 5, 31, 32, 33, 34}) {
        site.SetPage("/creo/" + std::to_string(number) + ".html",
                     "<html><head><title>" + std::to_string(number) + "</title></head><body>article</body></html>");
        present.insert(QStringLiteral("creo/%1.html").arg(number));
    }
    const QStringList options{
        "--site", QString::fromStdString(site.BaseAddress()), "--sections", "creo,news", "--pictures", "none"};
    TTempFolder target;
    ASSERT_EQ(TKelvoProcess().Run(options + QStringList{"--from", "1", "--to", "3", "--dir", target.Path()}).ExitCode,
              0);

    struct TStep {
        const char* What;
        QStringList Arguments; // after the options; the site comes from the folder's record
        int HighestAsked;
        std::set<int> Held;
        QString Summary; // its first field: the numbers counted stop at the newest
        QString Said;
    };
    const TStep steps[] = {
        {"a run of 20 ends at the gap",
         {"--new", "--new-gap", "20"},
         25,
         {1, 2, 3, 4, 5},
         "100% [2/2]  Страниц: 2",
         QStringLiteral("Новых статей: 2 (номера 4–5)")},
        {"a run of 50 walks through it to the newest",
         {"--new"},
         84,
         {1, 2, 3, 4, 5, 31, 32, 33, 34},
         "100% [29/29]  Страниц: 4",
         QStringLiteral("Новых статей: 4 (номера 6–34)")},
        {"nothing beyond the newest",
         {"--new"},
         84,
         {1, 2, 3, 4, 5, 31, 32, 33, 34},
         {},
         QStringLiteral("Нового нет: после номера 34 — 50 пустых номеров подряд")},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        site.ClearRequests();
        const TKelvoResult result = TKelvoProcess().Run(
            QStringList{"--sections", "creo,news", "--pictures", "none", "--dir", target.Path()} + step.Arguments);
        EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
        EXPECT_EQ(LastLine(result.Err), step.Said) << result.Err.toStdString();
        EXPECT_EQ(result.Err.contains(QStringLiteral("\n100% [")), !step.Summary.isEmpty()) << result.Err.toStdString();
        if (!step.Summary.isEmpty()) {
            EXPECT_TRUE(result.Err.contains(QLatin1Char('\n') + step.Summary)) << result.Err.toStdString();
        }
        // Several connections ask ahead, never past the run of absent numbers.
        EXPECT_EQ(HighestAsked(site.Requests()), step.HighestAsked);
        std::set<QString> held;
        for (const QString& page : present)
            if (step.Held.contains(QFileInfo(page).baseName().toInt()))
                held.insert(page);
        EXPECT_EQ(PagesIn(target.Path()), held);
    }
}

} // namespace
