#include "cli/LibraryUpdate.h"

#include "cli/CommandLineRun.h"
#include "cli/ConsoleSystem.h"
#include "cli/FolderChoice.h"
#include "cli/LibraryLine.h"
#include "cli/ProgressPrinter.h"
#include "cli/StoredInputs.h"
#include "cli/Usage.h"

#include "archive/Archive.h"
#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "library/LibraryStep.h"
#include "run/RunTexts.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"

#include <memory>

namespace kelvo::cli {

QString LibraryWayOn(const QString& program, const QString& folder, const QString& separator)
{
    return QStringLiteral("доделает следующая закачка в этот каталог или") + separator
        + UpdateLibraryCommand(program, folder);
}

TProgressPrinter ActionPrinter(const TCommandLine& line)
{
    // A Ctrl-C from the start on ends the step after the page at hand.
    InstallStopSignals();
    const bool terminal = StandardErrorIsTerminal();
    return TProgressPrinter(line.Quiet     ? TProgressPrinter::TOutput::Quiet
                                : terminal ? TProgressPrinter::TOutput::LiveLine
                                           : TProgressPrinter::TOutput::PlainLines,
                            terminal ? std::function<int()>(TerminalColumns) : std::function<int()>());
}

bool GivenSiteAddress(const TCommandLine& line, TProgressPrinter& printer, std::string& site)
{
    site.clear();
    if (!line.Site)
        return true;
    const TSiteAddressCheck check = CheckSiteBaseAddress(line.Site->toStdString());
    if (!check.Ok()) {
        printer.Error(check.Error);
        return false;
    }
    site = check.Address;
    return true;
}

QString FolderOfCopy(const TCommandLine& line)
{
    return WithoutTrailingSeparator(line.Directory.value_or(ReadStoredInputs().Directory));
}

std::string FolderSiteAddress(const QString& folder, const TSettings& settings)
{
    std::string site = LibrarySiteAddress(folder);
    if (site.empty())
        site = ChosenSiteBaseAddress(std::nullopt,
                                     settings.SiteUrl ? std::optional(settings.SiteUrl->toStdString()) : std::nullopt)
                   .Address;
    return site;
}

int UpdateLibrary(const TCommandLine& line, const TSettings& settings, const QString& program)
{
    TProgressPrinter printer = ActionPrinter(line);

    const TFolderChoice choice = ChooseFolder(line.Directory, ReadStoredInputs().Directory, TFolderUse::Update);
    if (!choice.Error.isEmpty()) {
        printer.Error(choice.Error);
        return RefusedExitStatus;
    }
    const QString folder = WithoutTrailingSeparator(choice.Folder);

    std::string site;
    if (!GivenSiteAddress(line, printer, site))
        return RefusedExitStatus;

    // The pages, the index and the library's record are rewritten here as a
    // run's step rewrites them: the folder is held as a run holds it, so
    // that no run copies into it meanwhile, and a folder that a run holds
    // is refused as a second run would be.
    TFolderLock::TFailure lockFailure = TFolderLock::TFailure::CannotWrite;
    const std::unique_ptr<TFolderLock> folderLock = TFolderLock::Acquire(folder, &lockFailure);
    if (!folderLock) {
        if (lockFailure == TFolderLock::TFailure::InUse || lockFailure == TFolderLock::TFailure::NotAFile) {
            printer.Error(lockFailure == TFolderLock::TFailure::InUse ? FolderInUseText(folder)
                                                                      : InTheWayText(JoinPath(folder, LockFileName)));
            return RefusedExitStatus;
        }
        printer.Error(QStringLiteral("Бля, не могу скинуть на винт ") + NativePath(JoinPath(folder, LockFileName))
                      + QStringLiteral("."));
        return SaveFailedExitStatus;
    }
    // As a run refuses them: a picture or search folder that leads out of
    // the copy (the records would be written through it), a record that is
    // no plain file.  Section folders that are links are none of the copy's
    // and are left alone.
    if (const QString obstacle = CopyObstacle(folder, {}); !obstacle.isEmpty()) {
        printer.Error(InTheWayText(obstacle));
        return RefusedExitStatus;
    }
    RemoveLeftovers(*folderLock);

    if (site.empty())
        site = FolderSiteAddress(folder, settings);

    SetInterruptLine((printer.Output() == TProgressPrinter::TOutput::LiveLine ? QStringLiteral("\n") : QString())
                     + ProgramName() + QStringLiteral(": прервано сразу; ссылки и поиск ")
                     + LibraryWayOn(program, folder, QStringLiteral(" ")));
    TLibraryStepOptions options;
    options.Folder = folder;
    options.SiteAddress = site;
    options.AllPages = true;
    TLibraryLine libraryLine;
    options.OnProgress = [&printer, &libraryLine](const TLibraryProgress& progress) {
        if (libraryLine.Due(progress))
            printer.Live(libraryLine.Text(progress, printer.LineWidth()));
    };
    options.Stopped = [] { return StopRequested(); };
    const TLibraryStepResult result = RunLibraryStep(options);

    printer.Summary(QStringList{QStringLiteral("Статей в каталоге: %1").arg(result.Articles),
                                QStringLiteral("прочитано: %1").arg(result.PagesRead),
                                QStringLiteral("переписано: %1").arg(result.PagesChanged)});
    if (result.Stopped) {
        printer.Error(QStringLiteral("остановлено, страницы целы; ссылки и поиск ")
                      + LibraryWayOn(program, folder, QStringLiteral(":\n  ")));
        return InterruptedExitStatus;
    }
    if (!result.FailedPath.isEmpty()) {
        printer.Error(QStringLiteral("Бля, не могу скинуть на винт ") + NativePath(result.FailedPath)
                      + QStringLiteral("."));
        return SaveFailedExitStatus;
    }
    return DoneExitStatus;
}

} // namespace kelvo::cli
