// Finding an article in a copy made by a real run of kelvo32 against a
// small site: the same table of queries through the command line
// (kelvo32 --search) and through the index page in headless chromium
// opened from the file system (index.html#q=...), in the same order; every
// match of many reachable in the page, a section's index finding its own,
// and a data file that is damaged said on the page.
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
        // A word of the copy in other letter case: its forms ("кота"), not
        // the words it begins ("котлету", "котята"); the title first.
        {"КОТ", {"creo/1.html", "news/6.html"}},
        // A beginning that is no word: the words it begins; the title first,
        // then the higher number.
        {"котлет", {"news/4.html", "news/3.html", "creo/1.html"}},
        // "ё" and "е" as one letter, either way.
        {"елка", {"creo/2.html"}},
        {"ЧЁРН", {"news/6.html"}},
        // Two words: both, in the title or the text.
        {"кот котлет", {"creo/1.html"}},
        {"kitt", {"news/3.html"}},
        {"жираф", {}},
        // Only in a script, a style, a comment or an attribute.
        {"zebra", {}},
        // The site's frame (the menu, the print link, the comments' heading,
        // the footer) on every page is no text of any; an article's own text
        // that says the same word is.
        {"фкусно", {"news/5.html"}},
        {"версия", {}},
        {"каменты", {}},
        // A form the copy does not hold finds the others through their stem,
        // and an article's own text ranks above its comments.
        {"тёщу", {"news/7.html", "news/8.html"}},
        // A form the copy holds finds the others, the form as typed first,
        // but not the other words it begins ("женщина").
        {"жена", {"news/7.html", "news/8.html"}},
        {"жене", {"news/8.html", "news/7.html"}},
        {"жен", {"news/8.html", "news/7.html", "news/6.html"}},
    };
    return queries;
}

std::string Page(const char* title, const char* body)
{
    return ToCp1251(QStringLiteral("<html><head><title>Site :: %1</title></head><body>%2</body></html>")
                        .arg(QString::fromUtf8(title), QString::fromUtf8(body)));
}

// A page of the site: its frame around the article and its comments.
std::string FramedPage(const char* title, const char* body, const char* comments = "")
{
    const QString page
        = QStringLiteral("<div class=menu><a href=\"/creo/\">Креативы</a> | <a href=\"/news/\">Новости</a> | "
                         "<a href=\"/food/\">Фкусно жрать</a></div><h1>%1</h1>%2"
                         "<div class=small><a href=\"?print=1\">Версия для печати</a> | <a href=\"/\">&laquo;</a></div>"
                         "<table><tr><td><b>Каменты</b></td></tr>%3</table><div class=foot>&copy; 2001 Кельво</div>")
              .arg(QString::fromUtf8(title), QString::fromUtf8(body), QString::fromUtf8(comments));
    return Page(title, page.toUtf8().constData());
}

// The address of a search in an index page, as the page itself writes it.
QString SearchAddress(const QString& indexFile, const QString& typed, const QString& more = {})
{
    return QUrl::fromLocalFile(indexFile).toString() + QStringLiteral("#q=")
        + QString::fromLatin1(QUrl::toPercentEncoding(typed)).replace(QStringLiteral("%20"), QStringLiteral("+"))
        + more;
}

// The results element of the page at the address after its search ran, as
// markup; empty when chromium did not run.
QString SearchResults(const QString& address)
{
    const std::optional<QString> dom = DumpDom(address);
    if (!dom)
        return {};
    const qsizetype begin = dom->indexOf(QStringLiteral("<div id=\"results\">"));
    if (begin < 0)
        return {};
    int depth = 0;
    for (qsizetype at = begin; at < dom->size(); ++at) {
        if (dom->mid(at, 4) == QStringLiteral("<div"))
            ++depth;
        else if (dom->mid(at, 6) == QStringLiteral("</div>") && --depth == 0)
            return dom->mid(begin, at + 6 - begin);
    }
    return {};
}

// The links to articles in the results, in their order.
std::vector<QString> MatchLinks(const QString& results)
{
    std::vector<QString> links;
    for (const QRegularExpressionMatch& match :
         QRegularExpression(QStringLiteral("<div class=\"hit\"><a href=\"([^\"]*)\"")).globalMatch(results))
        links.push_back(match.captured(1));
    return links;
}

class FolderSearch : public testing::Test {
protected:
    // After a page of news the walk stays in news: so 4 to 8 are there.
    void SetUp() override
    {
        Server.SetPage("/creo/1.html", FramedPage("Про кота", "<p>Мой КОТ съел котлету.</p>"));
        Server.SetPage("/creo/2.html", FramedPage("Ёлка", "<p>Зелёная ёлка и ЕЛЬ.</p>"));
        Server.SetPage("/news/3.html",
                       FramedPage("Новости дня",
                                  "<p>Котлета по-киевски and Kitten</p><script>var zebra = 1;</script>"
                                  "<style>.zebra { color: red }</style><!-- zebra -->"
                                  "<a href=\"/zebra/\" title=\"zebra\">ссылка</a>"));
        Server.SetPage("/news/4.html", FramedPage("Котлеты", "<p>Рецепт.</p>"));
        Server.SetPage("/news/5.html",
                       FramedPage("Пусто", "<p>Ничего интересного, только <b>кот</b>ята, зато фкусно.</p>"));
        Server.SetPage("/news/6.html",
                       FramedPage("<img src=x onerror=alert(1)>", "<p>Чёрный кот и женщина в окне.</p>"));
        Server.SetPage("/news/7.html", FramedPage("Семья", "<p>Моя жена и тёща.</p>"));
        Server.SetPage("/news/8.html",
                       FramedPage("Соседи", "<p>Жене соседа всё равно.</p>",
                                  "<tr><td>Вася 12:30</td></tr><tr><td>Тёща одобрила.</td></tr>"));
    }

    TKelvoResult Kelvo(const QStringList& arguments)
    {
        TKelvoProcess kelvo;
        return kelvo.Run(arguments);
    }

    void Copy(const QString& folder, const QStringList& more = {})
    {
        const TKelvoResult run = Kelvo(QStringList{"--site", QString::fromStdString(Server.BaseAddress()), "--from",
                                                   "1", "--to", "8", "--dir", folder, "--pictures", "none",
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
    for (const std::size_t row : {0, 4, 8, 11})
        EXPECT_EQ(Searched(plain.Path(), Queries()[row].Words).first, Queries()[row].Matches);
}

TEST_F(FolderSearch, TheIndexPageFindsTheSameFromTheFileSystem)
{
    if (ChromiumProgram().isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/deps.sh lists it)";
    Copy(Target.Path());
    for (const TQuery& query : Queries()) {
        SCOPED_TRACE(query.Words);
        const QString results = SearchResults(SearchAddress(Target.File("index.html"), QString::fromUtf8(query.Words)));
        ASSERT_FALSE(results.isEmpty()) << "chromium did not run";
        EXPECT_EQ(MatchLinks(results), query.Matches) << results.toStdString();
        EXPECT_FALSE(results.contains(QStringLiteral("class=\"notice\""))) << results.toStdString();
        if (query.Matches.empty()) {
            EXPECT_TRUE(results.contains(QStringLiteral("Ничего не нашлось."))) << results.toStdString();
            continue;
        }
        // Passages with the words marked, and the site's title as text;
        // nothing of the site's frame.
        EXPECT_TRUE(results.contains(QStringLiteral("<mark>"))) << results.toStdString();
        for (const char* frame : {"Фкусно жрать", "Версия для печати", "Каменты", "Кельво"})
            EXPECT_FALSE(results.contains(QString::fromUtf8(frame))) << results.toStdString();
        EXPECT_FALSE(results.contains(QStringLiteral("<img"))) << results.toStdString();
        if (std::find(query.Matches.begin(), query.Matches.end(), QStringLiteral("news/6.html"))
            != query.Matches.end()) {
            EXPECT_TRUE(results.contains(QStringLiteral(">&lt;img src=x onerror=alert(1)&gt;</a>")))
                << results.toStdString();
        }
    }
}

// Many matches in two word shards and many text shards: the pages
// written straight into the folder, the search data made by
// kelvo32 --update-library.
class ManyMatches : public FolderSearch {
protected:
    void SetUp() override
    {
        for (const char* folder : {"creo", "news", "images"})
            QDir().mkpath(Target.File(QString::fromLatin1(folder)));
        for (std::uint32_t n = 1; n <= 65; ++n) {
            Write("creo", n);
            Write("news", 512 + n);
        }
    }

    void Write(const char* section, std::uint32_t number)
    {
        TTempFolder::WriteBytes(
            Target.File(QStringLiteral("%1/%2.html").arg(QString::fromLatin1(section)).arg(number)),
            Page(QStringLiteral("Баян %1").arg(number).toUtf8().constData(), "<p>Старый баян, и ещё раз баян.</p>"));
    }

    void Update()
    {
        const TKelvoResult update = Kelvo({"--update-library", "--dir", Target.Path(), "--quiet"});
        ASSERT_EQ(update.ExitCode, 0) << update.Err.toStdString();
    }

    // Every match, best first: all have the word in the title, so by number.
    static std::vector<QString> AllMatches(const QString& prefix = {}, bool news = true)
    {
        std::vector<QString> all;
        for (std::uint32_t n = 65; news && n >= 1; --n)
            all.push_back(prefix + QStringLiteral("news/%1.html").arg(512 + n));
        for (std::uint32_t n = 65; n >= 1; --n)
            all.push_back(prefix + QStringLiteral("creo/%1.html").arg(n));
        return all;
    }
};

TEST_F(ManyMatches, EveryOneIsReachableInThePageAndOnTheCommandLine)
{
    Update();
    const std::vector<QString> all = AllMatches();
    EXPECT_EQ(Searched(Target.Path(), "баян").first, all);
    if (ChromiumProgram().isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/deps.sh lists it)";

    // The first hundred, the count of all, and the button for the rest.
    QString results = SearchResults(SearchAddress(Target.File("index.html"), QStringLiteral("баян")));
    ASSERT_FALSE(results.isEmpty()) << "chromium did not run";
    EXPECT_EQ(MatchLinks(results), std::vector<QString>(all.begin(), all.begin() + 100));
    EXPECT_TRUE(results.contains(QStringLiteral("Нашлось: 130<"))) << results.toStdString();
    EXPECT_TRUE(results.contains(QStringLiteral("<button class=\"more\" type=\"button\">Ещё 30 из 30</button>")))
        << results.toStdString();
    // What the button leaves in the address: the query and how many are shown.
    results = SearchResults(SearchAddress(Target.File("index.html"), QStringLiteral("баян"), QStringLiteral("&n=200")));
    EXPECT_EQ(MatchLinks(results), all);
    EXPECT_FALSE(results.contains(QStringLiteral("<button"))) << results.toStdString();

    // A section's index finds the articles of its section, and links to the
    // search of them all.
    results = SearchResults(SearchAddress(Target.File("creo/index.html"), QStringLiteral("баян")));
    EXPECT_EQ(MatchLinks(results), AllMatches(QStringLiteral("../"), false));
    EXPECT_TRUE(results.contains(
        QStringLiteral("Нашлось в этом разделе: 65 <a href=\"../index.html#q=%D0%B1%D0%B0%D1%8F%D0%BD\">")))
        << results.toStdString();
}

TEST_F(ManyMatches, ADamagedDataFileIsSaidOnThePageWhichShowsWhatItCan)
{
    if (ChromiumProgram().isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/deps.sh lists it)";
    // A word file of an earlier state of the folder, then the folder as it is.
    QFile::remove(Target.File("news/577.html"));
    Update();
    const std::string stale = TTempFolder::ReadBytes(Target.File("search/w1.js"));
    Write("news", 577);
    Update();
    const QString words = Target.File("search/w1.js");
    const std::string good = TTempFolder::ReadBytes(words);
    const std::vector<QString> all = AllMatches();
    const std::vector<QString> creo(all.begin() + 65, all.end());

    struct TDamage {
        const char* What;
        std::function<void()> Do;
        std::vector<QString> Shown;
    };
    const TDamage damages[] = {
        {"a word file cut short", [&] { TTempFolder::WriteBytes(words, good.substr(0, good.size() / 2)); }, creo},
        {"a word file gone", [&] { QFile::remove(words); }, creo},
        {"a word file of an earlier state", [&] { TTempFolder::WriteBytes(words, stale); }, creo},
        {"a word file with one byte changed",
         [&] {
             std::string changed = good;
             changed[changed.find(ToCp1251(QStringLiteral("Баян 577"))) + 7] = '8';
             TTempFolder::WriteBytes(words, changed);
         },
         creo},
        {"a text file gone", [&] { QFile::remove(Target.File("search/t18.js")); }, all},
    };
    for (const TDamage& damage : damages) {
        SCOPED_TRACE(damage.What);
        damage.Do();
        const QString results = SearchResults(
            SearchAddress(Target.File("index.html"), QStringLiteral("баян"), QStringLiteral("&n=200")));
        ASSERT_FALSE(results.isEmpty()) << "chromium did not run";
        EXPECT_EQ(MatchLinks(results), damage.Shown);
        EXPECT_TRUE(results.contains(QStringLiteral("<p class=\"notice\">Поиск неполный: ")
                                     + QStringLiteral("часть его файлов побита или пропала, так что нашлось не всё. ")
                                     + QStringLiteral("Почини: kelvo32 --update-library --dir ") + Target.Path()
                                     + QStringLiteral("</p>")))
            << results.toStdString();
        // The command line reads the pages where the data fail.
        EXPECT_EQ(Searched(Target.Path(), "баян").first, all);
        Update();
    }
}

} // namespace
