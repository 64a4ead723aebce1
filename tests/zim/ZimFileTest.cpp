// A copy of the demo site, made by a whole run, written as one ZIM file and
// read back as the readers read it: libzim's reader, zimcheck, zimdump,
// kiwix-search and kiwix-serve on a loopback port (Debian's zim-tools and
// kiwix-tools, which scripts/deps.sh installs).
#include "support/FakeRunView.h"
#include "support/TempFolder.h"
#include "zim/ZimReading.h"

#include "archive/Archive.h"
#include "archive/ImageMap.h"
#include "demo/DemoSite.h"
#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "library/Article.h"
#include "library/LibraryRecord.h"
#include "library/LibraryStep.h"
#include "page/PageTitle.h"
#include "run/RunContext.h"
#include "run/RunController.h"
#include "settings/Settings.h"
#include "text/Cp1251.h"
#include "zim/ZimWriter.h"

#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;

namespace {

// The article that the search tests look for: a demo page with pictures,
// given a title and a sentence of its own.
constexpr char SoughtTitle[] = "Пылесос Жорика";
constexpr char SoughtSentence[] = "Жорик чинит соседям пылесосами всё, что гудит.";

struct TToolRun {
    int ExitCode = -1;
    QString Output; // standard output and error
};

TToolRun RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    TToolRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        run.Output = QStringLiteral("(did not finish)");
        return run;
    }
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Output = QString::fromUtf8(process.readAll());
    return run;
}

class ZimFile : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Folders = std::make_unique<TScopedUserFolders>();
        Scratch = std::make_unique<TTempFolder>();
        Copy = Scratch->File(QStringLiteral("copy"));
        File = Scratch->File(QStringLiteral("kelvo.zim"));

        TDemoSite site;
        ASSERT_TRUE(site.Start());
        SiteAddress = site.BaseAddress();
        TSettings settings;
        settings.Sections = TSectionSet::Of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        settings.Pictures = TPictureSet::Of({0, 1, 2});
        TImageMap imageMap;
        TFakeRunView view;
        QDir().mkpath(Copy);
        view.Directory = Copy;
        view.From = 1;
        view.To = 60;
        TRunController(view, MakeRunContext(settings, imageMap, SiteAddress)).Start();
        ASSERT_TRUE(view.Errors.empty());
        site.Stop();

        // The first article with a picture of the copy becomes the sought one.
        for (const TArticle article : FolderArticles(Copy)) {
            const QString path = PagePath(Copy, article);
            std::string page = TTempFolder::ReadBytes(path);
            if (page.find("SRC=\"../images/") == std::string::npos || page.find("</H1>") == std::string::npos)
                continue;
            const std::size_t title = page.rfind(" :: ", page.find("</TITLE>")) + 4;
            page.replace(title, page.find("</TITLE>") - title, ToCp1251(QString::fromUtf8(SoughtTitle)));
            page.insert(page.find("</H1>") + 5, "<P>" + ToCp1251(QString::fromUtf8(SoughtSentence)) + "</P>");
            TTempFolder::WriteBytes(path, page);
            Sought = QDir(Copy).relativeFilePath(path).toStdString();
            break;
        }
        ASSERT_FALSE(Sought.empty());
        TLibraryStepOptions step;
        step.Folder = Copy;
        step.AllPages = true;
        ASSERT_TRUE(RunLibraryStep(step).Complete());

        TZimOptions options;
        options.Folder = Copy;
        options.File = File;
        options.SiteAddress = SiteAddress;
        options.Scraper = "kelvo32 test";
        Written = WriteZim(options);
        ASSERT_EQ(Written.Outcome, TZimOutcome::Written) << Written.Reason.toStdString();
    }

    static void TearDownTestSuite()
    {
        Scratch.reset();
        Folders.reset();
    }

    void SetUp() override { ASSERT_EQ(Written.Outcome, TZimOutcome::Written) << "the copy or its ZIM was not made"; }

    static QString Tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

    static inline std::unique_ptr<TScopedUserFolders> Folders;
    static inline std::unique_ptr<TTempFolder> Scratch;
    static inline QString Copy;
    static inline QString File;
    static inline std::string SiteAddress;
    static inline std::string Sought; // the sought article's path
    static inline TZimResult Written = [] {
        TZimResult result;
        result.Outcome = TZimOutcome::NoFolder;
        return result;
    }();
};

TEST_F(ZimFile, ZimcheckFindsNoError)
{
    if (Tool("zimcheck").isEmpty())
        GTEST_SKIP() << "zimcheck is not installed (scripts/deps.sh lists zim-tools)";
    const TToolRun check = RunTool(Tool("zimcheck"), {QStringLiteral("-A"), File});
    EXPECT_EQ(check.ExitCode, 0) << check.Output.toStdString();
    EXPECT_FALSE(check.Output.contains(QStringLiteral("[ERROR]"))) << check.Output.toStdString();
}

// zimdump lists every article, index page and picture of the copy, and
// nothing of what the folder keeps for itself.
TEST_F(ZimFile, ZimdumpListsEveryArticleAndPicture)
{
    if (Tool("zimdump").isEmpty())
        GTEST_SKIP() << "zimdump is not installed (scripts/deps.sh lists zim-tools)";
    const TToolRun list = RunTool(Tool("zimdump"), {QStringLiteral("list"), File});
    ASSERT_EQ(list.ExitCode, 0) << list.Output.toStdString();
    const QStringList lines = list.Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const std::set<QString> listed(lines.begin(), lines.end());

    std::set<QString> expected;
    const QStringList records{PictureRecordName, LibraryRecordName, SearchRecordName};
    for (const auto& [path, bytes] : TTempFolder::FilesUnder(Copy)) {
        const QString pictures = QString::fromLatin1(PictureFolderName.data(), PictureFolderName.size());
        const QString folder = path.section(QLatin1Char('/'), 0, -2);
        if (path.endsWith(QLatin1String(".html"))
            || (folder == pictures && !records.contains(path.mid(pictures.size() + 1))))
            expected.insert(path);
    }
    ASSERT_GT(expected.size(), 80u);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(Written.Articles, FolderArticles(Copy).size());
    EXPECT_EQ(Written.Articles + Written.OtherPages + Written.Files, expected.size());
}

// Read with libzim's reader: every reference of every page leads to an
// entry (or out of the ZIM on purpose), the pages are UTF-8 and say so, and
// each article bears the title that the index shows.
TEST_F(ZimFile, EveryReferenceOfEveryPageLeadsToAnEntry)
{
    const zim::Archive archive(File.toStdString());
    EXPECT_EQ(ReferencesLeadingNowhere(archive), QStringList());
    const std::map<std::string, TZimEntry> entries = ZimEntries(archive);
    const TLibraryRecord record = TLibraryRecord::Read(Copy);
    std::size_t articles = 0;
    for (const auto& [path, entry] : entries) {
        if (entry.MimeType != "text/html")
            continue;
        SCOPED_TRACE(path);
        EXPECT_EQ(QString::fromUtf8(entry.Data).toUtf8().toStdString(), entry.Data); // UTF-8 throughout
        EXPECT_EQ(entry.Data.find("windows-1251"), std::string::npos);
        EXPECT_NE(entry.Data.find("charset=utf-8"), std::string::npos);
        const std::optional<TArticle> article = ParseArticleName(path.substr(0, path.size() - 5));
        if (!article)
            continue;
        ++articles;
        EXPECT_EQ(entry.Title, FromCp1251(ArticleTitle(record.Articles.at(*article).Title)).toStdString());
    }
    EXPECT_EQ(articles, record.Articles.size());
    EXPECT_EQ(archive.getArticleCount(), record.Articles.size());
    EXPECT_EQ(entries.at(Sought).Title, SoughtTitle);
    EXPECT_NE(entries.at(Sought).Data.find(SoughtSentence), std::string::npos);
}

// The full-text index finds the article by a word of its text and by
// other forms of that word (the Russian stemming), the title index by the
// beginning of its title.
TEST_F(ZimFile, KiwixSearchFindsAnArticleByAWordAndByAnotherFormOfIt)
{
    if (Tool("kiwix-search").isEmpty())
        GTEST_SKIP() << "kiwix-search is not installed (scripts/deps.sh lists kiwix-tools)";
    for (const char* word : {"пылесосами", "пылесос", "пылесосу"}) {
        const TToolRun search = RunTool(Tool("kiwix-search"), {File, QString::fromUtf8(word)});
        EXPECT_EQ(search.ExitCode, 0) << word;
        EXPECT_TRUE(search.Output.contains(QString::fromUtf8(SoughtTitle)))
            << word << ": " << search.Output.toStdString();
    }
    const TToolRun none = RunTool(Tool("kiwix-search"), {File, QStringLiteral("пылесоситель")});
    EXPECT_FALSE(none.Output.contains(QString::fromUtf8(SoughtTitle))) << none.Output.toStdString();
    // A word of the site's menu, which stands on every page, is the frame's:
    // it finds no article, as in the folder's own search.
    const TToolRun frame = RunTool(Tool("kiwix-search"), {File, QStringLiteral("Фкусно")});
    EXPECT_EQ(frame.ExitCode, 0);
    EXPECT_TRUE(frame.Output.trimmed().isEmpty()) << frame.Output.toStdString();
    const TToolRun suggested = RunTool(Tool("kiwix-search"),
                                       {QStringLiteral("--suggestion"), File, QStringLiteral("Пылесос")});
    EXPECT_TRUE(suggested.Output.contains(QString::fromUtf8(SoughtTitle))) << suggested.Output.toStdString();
}

struct THttpAnswer {
    int Status = 0;
    QByteArray Head;
    QByteArray Body;
};

// One GET to 127.0.0.1:port, read to the end of the answer (the server
// closes the connection); nothing when no answer came.
std::optional<THttpAnswer> Get(quint16 port, const QByteArray& target)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return std::nullopt;
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray bytes;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        socket.waitForReadyRead(1000);
        bytes += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState) {
            bytes += socket.readAll();
            break;
        }
    }
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0 || !bytes.startsWith("HTTP/1."))
        return std::nullopt;
    THttpAnswer answer;
    answer.Head = bytes.left(end);
    answer.Status = bytes.mid(9, 3).toInt();
    answer.Body = bytes.mid(end + 4);
    if (answer.Head.toLower().contains("transfer-encoding: chunked")) {
        QByteArray body;
        qsizetype at = 0;
        while (at < answer.Body.size()) {
            const qsizetype line = answer.Body.indexOf("\r\n", at);
            const qsizetype size = line < 0 ? 0 : answer.Body.mid(at, line - at).toLongLong(nullptr, 16);
            if (size <= 0)
                break;
            body += answer.Body.mid(line + 2, size);
            at = line + 2 + size + 2;
        }
        answer.Body = body;
    }
    return answer;
}

// kiwix-serve serving the file on a free loopback port, answering.
class TKiwixServe {
public:
    explicit TKiwixServe(const QString& file)
    {
        // A port found free may be taken before the server binds it: then
        // it ends at once, and another one is tried.
        for (int attempt = 0; attempt < 5 && !FPort; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                continue;
            const quint16 port = probe.serverPort();
            probe.close();
            FProcess.setProcessChannelMode(QProcess::MergedChannels);
            FProcess.start(QStandardPaths::findExecutable(QStringLiteral("kiwix-serve")),
                           {QStringLiteral("--address=127.0.0.1"), QStringLiteral("--port=%1").arg(port), file});
            if (!FProcess.waitForStarted(10000))
                continue;
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            while (std::chrono::steady_clock::now() < deadline && FProcess.state() == QProcess::Running) {
                if (const std::optional<THttpAnswer> answer = Get(port, "/"); answer && answer->Status == 200) {
                    FPort = port;
                    break;
                }
                FProcess.waitForFinished(100); // returns at once once it has ended
            }
            if (!FPort)
                Stop();
        }
    }
    ~TKiwixServe() { Stop(); }
    TKiwixServe(const TKiwixServe&) = delete;
    TKiwixServe& operator=(const TKiwixServe&) = delete;

    quint16 Port() const { return FPort; }
    QString Output() { return QString::fromUtf8(FProcess.readAll()); }

private:
    void Stop()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.terminate();
            if (!FProcess.waitForFinished(10000)) {
                FProcess.kill();
                FProcess.waitForFinished(5000);
            }
        }
    }

    QProcess FProcess;
    quint16 FPort = 0;
};

TEST_F(ZimFile, KiwixServeServesTheMainPageAnArticleWithItsPicturesAndTheSearch)
{
    if (Tool("kiwix-serve").isEmpty())
        GTEST_SKIP() << "kiwix-serve is not installed (scripts/deps.sh lists kiwix-tools)";
    TKiwixServe server(File);
    ASSERT_NE(server.Port(), 0) << "kiwix-serve did not answer: " << server.Output().toStdString();
    const QByteArray book = "/kelvo/"; // kiwix-serve names the book after its file

    const std::optional<THttpAnswer> main = Get(server.Port(), book);
    ASSERT_TRUE(main);
    if (main->Status / 100 == 3) { // to the main page
        const QRegularExpressionMatch location = QRegularExpression(QStringLiteral("(?i)\\r\\nlocation: *([^\\r\\n]+)"))
                                                     .match(QString::fromLatin1(main->Head));
        ASSERT_TRUE(location.hasMatch()) << main->Head.toStdString();
        const std::optional<THttpAnswer> page = Get(server.Port(), QUrl(location.captured(1)).path().toUtf8());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->Status, 200);
        EXPECT_TRUE(page->Body.contains("Разделы")) << page->Body.left(2000).toStdString();
    } else {
        EXPECT_EQ(main->Status, 200);
        EXPECT_TRUE(main->Body.contains("Разделы")) << main->Body.left(2000).toStdString();
    }

    const std::optional<THttpAnswer> article = Get(server.Port(), book + QByteArray::fromStdString(Sought));
    ASSERT_TRUE(article);
    EXPECT_EQ(article->Status, 200);
    EXPECT_TRUE(article->Body.contains(SoughtSentence));
    static const QRegularExpression picture(QStringLiteral("(?i)<img [^>]*src=\"?\\.\\./images/([^\" >]+)"));
    std::size_t pictures = 0;
    for (auto found = picture.globalMatch(QString::fromUtf8(article->Body)); found.hasNext();) {
        const QString name = found.next().captured(1);
        SCOPED_TRACE(name.toStdString());
        const std::optional<THttpAnswer> bytes = Get(server.Port(), book + "images/" + name.toUtf8());
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->Status, 200);
        EXPECT_EQ(bytes->Body.toStdString(),
                  TTempFolder::ReadBytes(Copy + QStringLiteral("/images/") + QUrl::fromPercentEncoding(name.toUtf8())));
        ++pictures;
    }
    EXPECT_GT(pictures, 0u);

    const std::optional<THttpAnswer> found = Get(
        server.Port(), "/search?content=kelvo&pattern=" + QUrl::toPercentEncoding(QStringLiteral("пылесосу")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Status, 200);
    EXPECT_TRUE(found->Body.contains(book + QByteArray::fromStdString(Sought))) << found->Body.toStdString();
    EXPECT_TRUE(found->Body.contains(SoughtTitle));
}

} // namespace
