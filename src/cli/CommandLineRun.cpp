#include "cli/CommandLineRun.h"

#include "cli/CommandLine.h"
#include "cli/ConsoleRunView.h"
#include "cli/ConsoleSystem.h"
#include "cli/LibraryUpdate.h"
#include "cli/StoredInputs.h"

#include "run/Lifecycle.h"
#include "run/RunController.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"

#include <cstdio>
#include <optional>
#include <string>

namespace kelvo::cli {
namespace {

void Print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

std::optional<std::string> Utf8(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return text->toStdString();
}

// Options given replace the stored settings for this run only.
void ApplyOptions(const TCommandLine& line, TSettings& settings)
{
    if (line.Sections)
        settings.Sections = *line.Sections;
    if (line.Pictures)
        settings.Pictures = *line.Pictures;
    if (line.BufferSize)
        settings.BufferSize = *line.BufferSize;
    if (line.NoLibrary)
        settings.OfflineLibrary = false;
}

int Run(const TCommandLine& line)
{
    ApplyOptions(line, *Settings);
    // An unusable address is refused by the run's start, with its reason.
    UseSiteBaseAddress(Utf8(line.Site), Utf8(Settings->SiteUrl));

    const bool terminal = StandardErrorIsTerminal();
    const auto output = line.Quiet ? TProgressPrinter::TOutput::Quiet
        : terminal                 ? TProgressPrinter::TOutput::LiveLine
                                   : TProgressPrinter::TOutput::PlainLines;
    TProgressPrinter printer(output, terminal ? TerminalColumns() : 0);
    TConsoleRunView view(printer);
    const TStoredInputs stored = ReadStoredInputs();
    view.Directory = line.Directory.value_or(stored.Directory);
    view.From = line.From.value_or(stored.From);
    view.To = line.To.value_or(stored.To);

    TRunController controller(view, ProgramRunContext());
    controller.SetContinueCopy(line.Continue);
    controller.SetConnections(line.Connections.value_or(DefaultConnections));
    view.StopRequested = [] { return StopRequested(); };
    view.OnStop = [&controller] { controller.Stop(); };
    view.OnStatisticsTick = [&controller] { controller.StatisticsTimerTick(); };

    InstallStopSignals();
    controller.Start();

    if (!view.LoopEntered()) {
        if (view.ErrorCount() > 0)
            return RefusedExitStatus; // the folder, the sections, the shipped files, the site address
        // The Internet session could not be opened: its text is the status line.
        printer.Error(view.Label(TRunLabel::StatusLabel));
        return static_cast<int>(TFetchResult::NetworkFailure);
    }
    view.Finish();
    if (line.Continue && view.LoopEntered())
        printer.Summary(QStringLiteral("Уже было в каталоге, пропущено: номеров %1, картинок %2")
                            .arg(controller.SkippedNumbers())
                            .arg(controller.SkippedPictures()));
    if (StopRequested())
        return InterruptedExitStatus;
    if (view.ErrorCount() > 0)
        return SaveFailedExitStatus; // its message is printed already
    if (const TFetchResult result = controller.LastFetchResult(); result != TFetchResult::Ok) {
        printer.Error(view.Label(TRunLabel::StatusLabel));
        return static_cast<int>(result);
    }
    return DoneExitStatus;
}

} // namespace

int RunCommandLine(const QStringList& arguments, TProgramKind kind)
{
    UseParentConsole();
    const TCommandLine line = ParseCommandLine(arguments);
    switch (line.Action) {
    case TCommandLine::TAction::Help:
        Print(stdout, HelpText(ProgramName(), kind));
        return DoneExitStatus;
    case TCommandLine::TAction::Version:
        Print(stdout, ProgramName() + QStringLiteral(" " KELVO_VERSION "\n"));
        return DoneExitStatus;
    case TCommandLine::TAction::Refuse:
        TProgressPrinter(TProgressPrinter::TOutput::Quiet).Error(line.Error);
        return RefusedExitStatus;
    case TCommandLine::TAction::Run:
    case TCommandLine::TAction::UpdateLibrary:
        break;
    }

    GeneralStartup(TStoreAccess::ReadOnly);
    const int status = line.Action == TCommandLine::TAction::UpdateLibrary ? UpdateLibrary(line) : Run(line);
    GeneralShutdown();
    return status;
}

} // namespace kelvo::cli
