// kelvo32 --zim FILE: the copy written as one ZIM file from the command
// line, what it says, its refusals and exit statuses, and a stop (Ctrl-C)
// in the middle, which leaves no file under the name.
#include "KelvoProcess.h"
#include "support/TempFolder.h"

#include "archive/Archive.h"
#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "library/LibraryStep.h"

#include <zim/archive.h>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <signal.h>
#endif

using namespace kelvo;
using namespace kelvo::test;

namespace {

constexpr char Site[] = "http://kelvo.example";

// count articles that link to the next, made a library by the library step.
void WriteCopy(const QString& folder, int count)
{
    QDir().mkpath(folder + QStringLiteral("/creo"));
    ASSERT_TRUE(SaveResources(folder));
    for (int number = 1; number <= count; ++number)
        TTempFolder::WriteBytes(PagePath(folder, TArticle{0, static_cast<std::uint32_t>(number)}),
                                "<html><head><title>Kelvo :: " + std::to_string(number)
                                    + "</title><link rel=stylesheet href=\"../images/main.css\"></head><body><p>Text "
                                    + std::to_string(number) + "</p><a href=\"/creo/" + std::to_string(number + 1)
                                    + ".html\">&raquo;</a></body></html>");
    TLibraryStepOptions step;
    step.Folder = folder;
    step.SiteAddress = Site;
    step.AllPages = true;
    ASSERT_TRUE(RunLibraryStep(step).Complete());
}

QString Line(const QString& text)
{
    return QStringLiteral("kelvo32: ") + text + QLatin1Char('\n');
}

TEST(ZimCommand, WritesTheCopyAsOneFileAndSaysHowToReadIt)
{
    TTempFolder copy;
    WriteCopy(copy.Path(), 5);
    TTempFolder out;
    const QString file = out.File(QStringLiteral("copy.zim"));
    TTempFolder::WriteBytes(file, "an earlier file, replaced");
    const TKelvoResult made = TKelvoProcess().Run({"--zim", file, "--dir", copy.Path()});
    EXPECT_FALSE(made.Crashed);
    EXPECT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    EXPECT_EQ(made.Out, QString()); // libzim's own words kept off standard output
    const QStringList lines = made.Err.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << made.Err.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Статей: 5  других страниц: 2  файлов: 2  ZIM: ")))
        << made.Err.toStdString();
    EXPECT_EQ(lines[1],
              QStringLiteral("ZIM готов: ") + NativePath(file)
                  + QStringLiteral(". Скопируй его на телефон и открой в Kiwix."));
    EXPECT_EQ(zim::Archive(file.toStdString()).getArticleCount(), 5u);
    EXPECT_EQ(QDir(out.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("copy.zim")});
    // The folder is only read.
    EXPECT_FALSE(QFileInfo::exists(copy.File(LockFileName)));

    const TKelvoResult quiet
        = TKelvoProcess(QStringLiteral(KELVO32_CLI_PROGRAM)).Run({"--zim", file, "--dir", copy.Path(), "--quiet"});
    EXPECT_EQ(quiet.ExitCode, 0);
    EXPECT_EQ(quiet.Out + quiet.Err, QString());
}

TEST(ZimCommand, RefusesWhatItCannotPackAndAFileItCannotWrite)
{
    TTempFolder root;
    const QString copy = root.File(QStringLiteral("copy"));
    WriteCopy(copy, 2);
    const QString empty = root.File(QStringLiteral("empty"));
    QDir().mkpath(empty);
    const QString plain = root.File(QStringLiteral("plain"));
    QDir().mkpath(plain + QStringLiteral("/creo"));
    TTempFolder::WriteBytes(PagePath(plain, TArticle{0, 1}), "<html><title>1</title></html>");
    const QString zim = root.File(QStringLiteral("out.zim"));
    const QString unwritable = root.File(QStringLiteral("missing/out.zim"));

    struct TRefusal {
        QStringList Arguments;
        int ExitCode;
        QString Err;
    };
    const TRefusal refusals[] = {
        {{"--zim", zim, "--dir", root.File(QStringLiteral("nowhere"))},
         64,
         Line(QStringLiteral("Чото не нахажу каталог, чего паковать."))},
        {{"--zim", zim, "--dir", empty},
         64,
         Line(QStringLiteral("В каталоге ") + NativePath(empty)
              + QStringLiteral(" ни одной слитой статьи: это не копия, паковать нечего."))},
        {{"--zim", zim, "--dir", plain},
         64,
         Line(QStringLiteral("В каталоге ") + NativePath(plain)
              + QStringLiteral(" нет index.html: копия слита без библиотеки. Сначала: kelvo32 --update-library --dir ")
              + NativePath(plain))},
        {{"--zim", unwritable, "--dir", copy},
         4,
         QStringLiteral("kelvo32: Бля, не могу скинуть на винт ") + NativePath(unwritable)
             + QStringLiteral(": ")}, // and the system's reason
        {{"--zim", zim, "--dir", copy, "--site", "ftp://x"}, 64, {}},
        {{"--zim", zim, "--dir", copy, "--from", "1"},
         64,
         Line(QStringLiteral("--zim только пакует каталог в файл: --from тут ни к чему"))},
        {{"--zim", zim, "--dir", copy, "--update-library"},
         64,
         Line(QStringLiteral("--zim только пакует каталог в файл: --update-library тут ни к чему"))},
        {{"--dir", copy, "--zim", ""}, 64, Line(QStringLiteral("--zim: не задано имя файла"))},
    };
    const std::map<QString, std::string> before = TTempFolder::FilesUnder(root.Path());
    for (const TRefusal& refusal : refusals) {
        SCOPED_TRACE(refusal.Arguments.join(QLatin1Char(' ')).toStdString());
        const TKelvoResult refused = TKelvoProcess().Run(refusal.Arguments);
        EXPECT_FALSE(refused.Crashed);
        EXPECT_EQ(refused.ExitCode, refusal.ExitCode);
        EXPECT_TRUE(refused.Err.startsWith(refusal.Err)) << refused.Err.toStdString();
        EXPECT_EQ(refused.Err.count(QLatin1Char('\n')), 1);
        EXPECT_EQ(TTempFolder::FilesUnder(root.Path()), before);
    }
}

#ifdef Q_OS_UNIX
QStringList NamesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A folder that a run holds is refused as a second run would be; and a
// Ctrl-C while the file is written stops it there: exit 130, nothing under
// the name (an earlier file stays), no partial file beside it.
TEST(ZimCommand, AFolderARunHoldsIsRefusedAndAStopLeavesNoFile)
{
    TTempFolder copy;
    WriteCopy(copy.Path(), 1500);
    TTempFolder out;
    const QString file = out.File(QStringLiteral("copy.zim"));
    {
        const std::unique_ptr<TFolderLock> run = TFolderLock::Acquire(copy.Path());
        ASSERT_TRUE(run);
        const TKelvoResult refused = TKelvoProcess().Run({"--zim", file, "--dir", copy.Path()});
        EXPECT_EQ(refused.ExitCode, 64);
        EXPECT_EQ(refused.Err,
                  Line(QStringLiteral("В каталог ") + NativePath(copy.Path())
                       + QStringLiteral(" уже сливает другой Kelvo32, бля. Падажди, пака он закончит.")));
        EXPECT_TRUE(NamesIn(out.Path()).isEmpty());
    }

    TTempFolder::WriteBytes(file, "an earlier file");
    // Caught writing: held still by SIGSTOP once its partial file stands,
    // then interrupted.  One that ends before it is caught is run again.
    bool caught = false;
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
        TKelvoProcess zim;
        zim.Start({"--zim", file, "--dir", copy.Path()});
        while (NamesIn(out.Path()).size() < 2 && zim.Running())
            ;
        if (zim.Running()) {
            ::kill(static_cast<pid_t>(zim.Pid()), SIGSTOP);
            caught = zim.WaitUntilStopped();
            ::kill(static_cast<pid_t>(zim.Pid()), SIGINT);
            ::kill(static_cast<pid_t>(zim.Pid()), SIGCONT);
        }
        const TKelvoResult ended = zim.Finish();
        if (!caught) {
            ASSERT_EQ(ended.ExitCode, 0) << ended.Err.toStdString();
            TTempFolder::WriteBytes(file, "an earlier file");
            continue;
        }
        if (ended.ExitCode == 0) { // the signal came after its last look: it finished
            caught = false;
            TTempFolder::WriteBytes(file, "an earlier file");
            continue;
        }
        EXPECT_EQ(ended.ExitCode, 130) << ended.Err.toStdString();
        EXPECT_TRUE(ended.Err.endsWith(Line(QStringLiteral("упаковка остановлена, файла нет"))))
            << ended.Err.toStdString();
    }
    ASSERT_TRUE(caught) << "--zim was never caught writing";
    EXPECT_EQ(TTempFolder::FilesUnder(out.Path()),
              (std::map<QString, std::string>{{QStringLiteral("copy.zim"), "an earlier file"}}));
    EXPECT_FALSE(QFileInfo::exists(copy.File(LockFileName)));
}
#endif

} // namespace
