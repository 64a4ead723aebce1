// Finding an article in a copy made by a real run of kelvo32 against a
// small site: the same table of queries through the command line
// (kelvo32 --search) and through the index page in headless chromium
// opened from the file system (index.html#q=...), in the same order.
#include "KelvoProcess.h"

#include "support/HeadlessChromium.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"
#include "text/Cp1251.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kelvo;
using namespace kelvo::test;

namespace {

struct TQuery {
    const char* Words;            // as typed; in the address "+" stands for a blank too
    std::vector<QString> Matches; // best first
};

const std::vector<TQuery>& Queries()
{
    static const std::vector<TQuery> queries = {
        // A prefix in other letter case; the title first, then whole words, then the higher number.
        {"кот", {"creo/1.html", "news/4.html", "news/6.html", "news/5.html", "news/3.html"}},
        {"КОТЛЕТ", {"news/4.html", "news/3.html", "creo/1.html"}},
        // "ё" and "е" as one letter, either way.
        {"елка", {"creo/2.html"}},
        {"ЧЁРН", {"news/6.html"}},
        // Two words: both, in the title or the text.
        {"кот котлет", {"news/4.html", "creo/1.html", "news/3.html"}},
        {"kitt", {"news/3.html"}},
        {"жираф", {}},
        // Only in a script, a style, a comment or an attribute.
        {"zebra", {}},
    };
    return queries;
}

std::string Page(const char* title, const char* body)
{
    return ToCp1251(QStringLiteral("<html><head><title>Site :: %1</title></head><body>%2</body></html>")
                        .arg(QString::fromUtf8(title), QString::fromUtf8(body)));
}

class FolderSearch : public testing::Test {
protected:
    // After a page of news the walk stays in news: so 4 to 6 are there.
    void SetUp() override
    {
        Server.SetPage("/creo/1.html", Page("Про кота", "<p>Мой КОТ съел котлету.</p>"));
        Server.SetPage("/creo/2.html", Page("Ёлка", "<p>Зелёная ёлка и ЕЛЬ.</p>"));
        Server.SetPage("/news/3.html",
                       Page("Новости дня",
                            "<p>Котлета по-киевски and Kitten</p><script>var zebra = 1;</script>"
                            "<style>.zebra { color: red }</style><!-- zebra -->"
                            "<a href=\"/zebra/\" title=\"zebra\">ссылка</a>"));
        Server.SetPage("/news/4.html", Page("Котлеты", "<p>Рецепт.</p>"));
        Server.SetPage("/news/5.html", Page("Пусто", "<p>Ничего интересного, только <b>кот</b>ята.</p>"));
        Server.SetPage("/news/6.html", Page("<img src=x onerror=alert(1)>", "<p>Чёрный кот.</p>"));
    }

    TKelvoResult Kelvo(const QStringList& arguments)
    {
        TKelvoProcess kelvo;
        return kelvo.Run(arguments);
    }

    void Copy(const QString& folder, const QStringList& more = {})
    {
        const TKelvoResult run = Kelvo(QStringList{"--site", QString::fromStdString(Server.BaseAddress()), "--from",
                                                   "1", "--to", "6", "--dir", folder, "--pictures", "none",
                                                   "--sections", "creo,news", "--quiet"}
                                       + more);
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    }

    // The pages kelvo32 --search prints, relative to the folder, and its exit status.
    std::pair<std::vector<QString>, int> Searched(const QString& folder, const char* words)
    {
        const TKelvoResult result = Kelvo({"--search", QString::fromUtf8(words), "--dir", folder});
        std::vector<QString> pages;
        for (const QString& line : result.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            EXPECT_EQ(fields.size(), 4) << line.toStdString();
            pages.push_back(QDir(folder).relativeFilePath(fields.last()));
        }
        return {pages, result.ExitCode};
    }

    TScopedUserFolders Folders;
    TLoopbackServer Server;
    TTempFolder Target;
};

TEST_F(FolderSearch, TheCommandLineFindsWhatTheTableSaysAndSaysSoInItsStatus)
{
    Copy(Target.Path());
    ASSERT_TRUE(QDir(Target.File("search")).exists());
    for (const TQuery& query : Queries()) {
        SCOPED_TRACE(query.Words);
        const auto [pages, status] = Searched(Target.Path(), query.Words);
        EXPECT_EQ(pages, query.Matches);
        EXPECT_EQ(status, query.Matches.empty() ? 1 : 0);
    }
    const TKelvoResult line = Kelvo({"--search", "кот", "--dir", Target.Path()});
    EXPECT_TRUE(line.Out.startsWith(QStringLiteral("1\tКреативы\tПро кота\t") + Target.File("creo/1.html") + "\n"))
        << line.Out.toStdString();
    EXPECT_EQ(Kelvo({"--search", "--", "--dir", Target.Path()}).ExitCode, 64) << "no word";
    EXPECT_EQ(Kelvo({"--search", "кот", "--from", "1", "--dir", Target.Path()}).ExitCode, 64);

    // Without the library there is no search data, and the command line
    // reads the pages instead.
    TTempFolder plain;
    Copy(plain.Path(), {"--no-library"});
    EXPECT_FALSE(QDir(plain.File("search")).exists());
    EXPECT_FALSE(QFile::exists(plain.File("index.html")));
    EXPECT_EQ(Searched(plain.Path(), "кот котлет").first, Queries()[4].Matches);
}

TEST_F(FolderSearch, TheIndexPageFindsTheSameFromTheFileSystem)
{
    if (ChromiumProgram().isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/deps.sh lists it)";
    Copy(Target.Path());
    const QString index = QUrl::fromLocalFile(Target.File("index.html")).toString();
    for (const TQuery& query : Queries()) {
        SCOPED_TRACE(query.Words);
        const QString typed = QString::fromUtf8(query.Words);
        const QString address = index + QStringLiteral("#q=")
            + QString::fromLatin1(QUrl::toPercentEncoding(typed)).replace(QStringLiteral("%20"), QStringLiteral("+"));
        const std::optional<QString> dom = DumpDom(address);
        ASSERT_TRUE(dom) << "chromium did not run";
        const qsizetype begin = dom->indexOf(QStringLiteral("id=\"results\""));
        const qsizetype end = dom->indexOf(QStringLiteral("<h2>"), begin);
        ASSERT_TRUE(begin >= 0 && end > begin) << dom->toStdString();
        const QString results = dom->mid(begin, end - begin);
        std::vector<QString> links;
        for (const QRegularExpressionMatch& match :
             QRegularExpression(QStringLiteral("<a [^>]*href=\"([^\"]*)\"")).globalMatch(results))
            links.push_back(match.captured(1));
        EXPECT_EQ(links, query.Matches) << results.toStdString();
        if (query.Matches.empty()) {
            EXPECT_TRUE(results.contains(QStringLiteral("Ничего не нашлось."))) << results.toStdString();
            continue;
        }
        // Passages with the words marked, and the site's title as text.
        EXPECT_TRUE(results.contains(QStringLiteral("<mark>"))) << results.toStdString();
        EXPECT_FALSE(results.contains(QStringLiteral("<img"))) << results.toStdString();
        if (std::find(query.Matches.begin(), query.Matches.end(), QStringLiteral("news/6.html"))
            != query.Matches.end()) {
            EXPECT_TRUE(results.contains(QStringLiteral(">&lt;img src=x onerror=alert(1)&gt;</a>")))
                << results.toStdString();
        }
    }
}

} // namespace
