#include "cli/LibraryUpdate.h"

#include "cli/CommandLineRun.h"
#include "cli/ConsoleSystem.h"
#include "cli/ProgressPrinter.h"
#include "cli/StoredInputs.h"

#include "archive/Archive.h"
#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "library/LibraryStep.h"
#include "run/RunTexts.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"

#include <memory>

namespace kelvo::cli {

TProgressPrinter ActionPrinter(const TCommandLine& line)
{
    // A Ctrl-C from the start on ends the step after the page at hand.
    InstallStopSignals();
    const bool terminal = StandardErrorIsTerminal();
    return TProgressPrinter(line.Quiet     ? TProgressPrinter::TOutput::Quiet
                                : terminal ? TProgressPrinter::TOutput::LiveLine
                                           : TProgressPrinter::TOutput::PlainLines,
                            terminal ? TerminalColumns() : 0);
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

int UpdateLibrary(const TCommandLine& line, const TSettings& settings)
{
    TProgressPrinter printer = ActionPrinter(line);

    const QString folder = FolderOfCopy(line);
    if (!DirectoryExists(folder)) {
        printer.Error(QStringLiteral("Чото не нахажу каталог, куды сливать."));
        return RefusedExitStatus;
    }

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

    TLibraryStepOptions options;
    options.Folder = folder;
    options.SiteAddress = site;
    options.AllPages = true;
    options.OnProgress = [&printer](const TLibraryProgress& progress) {
        if (progress.Stage == TLibraryStage::Pages && progress.Done > 0
            && (progress.Done == progress.Due || progress.Done % 64 == 0))
            printer.Live(LibraryProgressText(progress));
    };
    options.Stopped = [] { return StopRequested(); };
    const TLibraryStepResult result = RunLibraryStep(options);

    printer.Summary(QStringLiteral("Статей в каталоге: %1  прочитано: %2  переписано: %3")
                        .arg(result.Articles)
                        .arg(result.PagesRead)
                        .arg(result.PagesChanged));
    if (result.Stopped)
        return InterruptedExitStatus;
    if (!result.FailedPath.isEmpty()) {
        printer.Error(QStringLiteral("Бля, не могу скинуть на винт ") + NativePath(result.FailedPath)
                      + QStringLiteral("."));
        return SaveFailedExitStatus;
    }
    return DoneExitStatus;
}

} // namespace kelvo::cli
