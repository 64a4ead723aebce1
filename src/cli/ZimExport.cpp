#include "cli/ZimExport.h"

#include "cli/CommandLineRun.h"
#include "cli/ConsoleSystem.h"
#include "cli/LibraryUpdate.h"
#include "cli/ProgressPrinter.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "run/RunTexts.h"
#include "text/SizeText.h"
#include "zim/ZimWriter.h"

namespace kelvo::cli {

int MakeZim(const TCommandLine& line, const TSettings& settings)
{
    TProgressPrinter printer = ActionPrinter(line);

    const QString folder = FolderOfCopy(line);
    if (!DirectoryExists(folder)) {
        printer.Error(QStringLiteral("Чото не нахажу каталог, чего паковать."));
        return RefusedExitStatus;
    }
    std::string site;
    if (!GivenSiteAddress(line, printer, site))
        return RefusedExitStatus;
    if (site.empty())
        site = FolderSiteAddress(folder, settings);

    InstallStopSignals();
    TZimOptions options;
    options.Folder = folder;
    options.File = line.ZimFile;
    options.SiteAddress = site;
    options.Scraper = ProgramName().toStdString() + " " KELVO_VERSION;
    options.OnProgress = [&printer](std::size_t done, std::size_t due) {
        if (done == due || done % 64 == 0)
            printer.Live(QStringLiteral("Пакую в ZIM [%1/%2]").arg(done).arg(due));
    };
    options.OnFinishing = [&printer] { printer.Live(QStringLiteral("Дописываю ZIM: сжатие и индексы поиска")); };
    options.Stopped = [] { return StopRequested(); };
    const TZimResult result = WriteZim(options);

    switch (result.Outcome) {
    case TZimOutcome::Written:
        // The summary fits a terminal's line; the file's name, of any length, follows on its own.
        printer.Summary(QStringLiteral("Статей: %1  других страниц: %2  файлов: %3  ZIM: %4")
                            .arg(result.Articles)
                            .arg(result.OtherPages)
                            .arg(result.Files)
                            .arg(SizeText(result.Size)));
        printer.Note(QStringLiteral("ZIM готов: ") + NativePath(line.ZimFile)
                     + QStringLiteral(". Скопируй его на телефон и открой в Kiwix."));
        return DoneExitStatus;
    case TZimOutcome::NoFolder:
        printer.Error(QStringLiteral("Чото не нахажу каталог, чего паковать."));
        return RefusedExitStatus;
    case TZimOutcome::NotACopy:
        printer.Error(QStringLiteral("В каталоге ") + NativePath(folder)
                      + QStringLiteral(" ни одной слитой статьи: это не копия, паковать нечего."));
        return RefusedExitStatus;
    case TZimOutcome::NoIndex:
        printer.Error(QStringLiteral("В каталоге ") + NativePath(folder) + QStringLiteral(" нет ")
                      + QString::fromLatin1(IndexPageName.data(), static_cast<qsizetype>(IndexPageName.size()))
                      + QStringLiteral(": копия слита без библиотеки. Сначала: ") + ProgramName()
                      + QStringLiteral(" --update-library --dir ") + NativePath(folder));
        return RefusedExitStatus;
    case TZimOutcome::FolderInUse:
        printer.Error(FolderInUseText(folder));
        return RefusedExitStatus;
    case TZimOutcome::CannotRead:
        printer.Error(QStringLiteral("Бля, не могу прочитать ") + NativePath(result.FailedPath) + QStringLiteral("."));
        return SaveFailedExitStatus;
    case TZimOutcome::CannotWrite:
        printer.Error(QStringLiteral("Бля, не могу скинуть на винт ") + NativePath(result.FailedPath)
                      + (result.Reason.isEmpty() ? QString() : QStringLiteral(": ") + result.Reason)
                      + QStringLiteral("."));
        return SaveFailedExitStatus;
    case TZimOutcome::Stopped:
        printer.Error(QStringLiteral("упаковка остановлена, файла нет"));
        return InterruptedExitStatus;
    }
    return SaveFailedExitStatus;
}

} // namespace kelvo::cli
