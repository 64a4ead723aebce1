#include "cli/CommandLineRun.h"

#include "cli/CommandLine.h"
#include "cli/ConsoleRunView.h"
#include "cli/ConsoleSystem.h"
#include "cli/FolderChoice.h"
#include "cli/FolderSearch.h"
#include "cli/LibraryUpdate.h"
#include "cli/ProxyEnvironment.h"
#include "cli/StoredInputs.h"
#include "cli/ZimExport.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "library/LibraryStep.h"
#include "run/Lifecycle.h"
#include "run/RunController.h"
#include "settings/PerUserStore.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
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

// Makes the folder given with --dir when it is not there, as wget and curl
// do; false, with the reason printed, when it cannot be made.
bool MakeFolder(const QString& folder, TProgressPrinter& printer)
{
    try {
        CreateFolders(folder);
        return true;
    } catch (const TFileError& error) {
        QString why = error.Reason();
        if (QFileInfo(error.Path()).absoluteFilePath() != QFileInfo(folder).absoluteFilePath())
            why = NativePath(error.Path()) + QStringLiteral(": ") + why;
        printer.Error(QStringLiteral("не могу создать каталог «") + NativePath(folder) + QStringLiteral("»: ") + why);
        return false;
    }
}

// What the run copies, where to, and what of it came from the window's
// last inputs or from the environment.
QString StartNote(const TCommandLine& line, const TStoredInputs& stored, const TConsoleRunView& view,
                  const TRunProxy& proxy, const std::string& site, const TPictureSet& pictures,
                  std::int32_t firstNumber)
{
    QString note = line.New ? QStringLiteral("Новое с номера %1 (пока не будет %2 пустых номеров подряд) в каталог ")
                                  .arg(firstNumber)
                                  .arg(line.NewGap.value_or(DefaultNewGap))
                            : QStringLiteral("Номера с %1 по %2 в каталог ")
                                  .arg(std::min(view.From, view.To))
                                  .arg(std::max(view.From, view.To));
    note += NativePath(view.Directory);
    QStringList fromWindow;
    if (!line.From && !line.New)
        fromWindow << QStringLiteral("--from %1").arg(stored.From);
    if (!line.To && !line.New)
        fromWindow << QStringLiteral("--to %1").arg(stored.To);
    if (!line.Directory)
        fromWindow << QStringLiteral("--dir");
    if (!fromWindow.isEmpty())
        note += QStringLiteral("; из последних полей окна: ") + fromWindow.join(QStringLiteral(", "));
    if (const std::string through = ProxyFor(proxy.Proxy, site); !through.empty()) {
        const bool secure = site.starts_with("https:");
        note += QStringLiteral("; через прокси ") + QString::fromStdString(ShownProxy(through)) + QStringLiteral(" (")
            + (secure ? proxy.HttpsOrigin : proxy.HttpOrigin) + QLatin1Char(')');
    }
    // Pages without their pictures look broken offline: say so while it can be mended.
    if (pictures.Empty())
        note += line.Pictures ? QStringLiteral("; без картинок (--pictures none)")
                              : QStringLiteral("; без картинок, как в настройках (качать их: --pictures gif,jpg,png)");
    return note;
}

// How to give the site when the address in force is only the built-in example.
QString SiteHint(const std::string& site)
{
    return QStringLiteral("адрес сайта не задан, а встроенный ") + QString::fromStdString(site)
        + QStringLiteral(" — только пример; задай настоящий ключом --site АДРЕС, переменной окружения "
                         "KELVO_SITE_URL или значением SiteUrl в группе [Settings] настроек (")
        + NativePath(TPerUserStore::Location()) + QLatin1Char(')');
}

// What --new found: how many articles were new, or that nothing was.
QString NewArticlesText(int pages, std::int32_t from, std::int32_t to, int gap)
{
    if (pages == 0)
        return QStringLiteral("Нового нет: после номера %1 — %2 пустых номеров подряд").arg(from - 1).arg(gap);
    return QStringLiteral("Новых статей: %1 (номера %2–%3)").arg(pages).arg(from).arg(to);
}

int Run(const TCommandLine& line, const QString& program, TProgram& objects)
{
    ApplyOptions(line, *objects.Settings);
    const TStoredInputs stored = ReadStoredInputs();
    // What is new goes into a copy, which must be there; any other run
    // makes its folder.
    const TFolderChoice folder = ChooseFolder(line.Directory, stored.Directory,
                                              line.New ? TFolderUse::Update : TFolderUse::Copy);
    // An unusable address is refused by the run's start, with its reason.
    // What is new comes from the site the copy was made of, unless --site says.
    std::optional<std::string> siteOption = Utf8(line.Site);
    if (line.New && !siteOption && folder.Error.isEmpty())
        if (std::string recorded = LibrarySiteAddress(folder.Folder); !recorded.empty())
            siteOption = std::move(recorded);
    objects.SiteAddress = ChosenSiteBaseAddress(siteOption, Utf8(objects.Settings->SiteUrl));
    const std::string& site = objects.SiteAddress.Address;

    const bool terminal = StandardErrorIsTerminal();
    const auto output = line.Quiet ? TProgressPrinter::TOutput::Quiet
        : terminal                 ? TProgressPrinter::TOutput::LiveLine
                                   : TProgressPrinter::TOutput::PlainLines;
    TProgressPrinter printer(output, terminal ? std::function<int()>(TerminalColumns) : std::function<int()>());
    TConsoleRunView view(printer);
    view.Directory = folder.Folder;
    view.From = line.From.value_or(stored.From);
    view.To = line.To.value_or(stored.To);
    if (line.New)
        view.From = view.To = 1; // for a folder without articles, which is refused below

    // No resolver knows the example domain: such a run could only fail.
    if (objects.SiteAddress.IsPlaceholder()) {
        printer.Error(SiteHint(site));
        return RefusedExitStatus;
    }
    const TRunProxy proxy = ChooseProxy(line.Proxy, line.NoProxy, ProcessEnvironment);
    if (!proxy.Error.isEmpty()) {
        printer.Error(proxy.Error);
        return RefusedExitStatus;
    }
    if (!folder.Error.isEmpty()) {
        printer.Error(folder.Error);
        return RefusedExitStatus;
    }
    if (line.New && FolderArticles(folder.Folder).empty()) {
        printer.Error(QStringLiteral("в каталоге ") + QStringLiteral("«") + NativePath(folder.Folder)
                      + QStringLiteral("» нет ни одной статьи; --new докачивает новое в готовую копию, а первую "
                                       "закачку делают с --from и --to"));
        return RefusedExitStatus;
    }
    // Only for a run that can start: a refused one makes no folder.
    if (line.Directory && !line.New && !site.empty() && !objects.Settings->Sections.Empty()
        && !MakeFolder(*line.Directory, printer))
        return RefusedExitStatus;

    TRunController controller(view, ProgramRunContext(objects));
    // The range of --new is found at the start, under the folder's lock.
    view.StartNote = [&] {
        return StartNote(line, stored, view, proxy, site, objects.Settings->Pictures, controller.FromNumber());
    };
    view.NumberCount = [&controller] { return std::int64_t{controller.ToNumber()} - controller.FromNumber() + 1; };
    controller.SetContinueCopy(line.Continue);
    if (line.New)
        controller.SetOpenEnd(static_cast<std::uint32_t>(line.NewGap.value_or(DefaultNewGap)));
    controller.SetConnections(line.Connections.value_or(DefaultConnections));
    TRetryPolicy retries;
    retries.Tries = line.Tries.value_or(DefaultTries);
    controller.SetRetryPolicy(retries);
    controller.SetInternetPacing({line.Wait.value_or(std::chrono::milliseconds{0}), line.LimitRate.value_or(0)});
    controller.SetInternetProxy(proxy.Proxy);
    std::int32_t from = std::min(view.From, view.To);
    std::int32_t to = std::max(view.From, view.To);
    // A Ctrl-C that ends the program at once says how to go on from there:
    // during the download the run continued, during the library step the step.
    const QString interrupted = (output == TProgressPrinter::TOutput::LiveLine ? QStringLiteral("\n") : QString())
        + ProgramName() + QStringLiteral(": прервано сразу; ");
    SetInterruptLine(interrupted + QStringLiteral("продолжить: ")
                     + ContinueCommand(program, line, from, to, view.Directory));
    view.StopRequests = [] { return StopRequests(); };
    view.OnStop = [&controller] { controller.Stop(); };
    view.OnStatisticsTick = [&controller] { controller.StatisticsTimerTick(); };
    view.OnLibraryStep = [&] {
        AllowOneMoreStop();
        SetInterruptLine(interrupted + QStringLiteral("ссылки и поиск ")
                         + LibraryWayOn(program, view.Directory, QStringLiteral(" ")));
    };

    InstallStopSignals();
    controller.Start();

    if (!view.LoopEntered()) {
        if (view.ErrorCount() > 0)
            return RefusedExitStatus; // the folder, the sections, the shipped files, the site address
        // The Internet session could not be opened: its text is the status line.
        printer.Error(view.Label(TRunLabel::StatusLabel));
        return static_cast<int>(TFetchResult::NetworkFailure);
    }
    if (line.New) {
        from = controller.FromNumber();
        to = controller.ToNumber();
    }
    const bool rangeDone = controller.CurrentNumber() > static_cast<std::uint32_t>(to);
    const bool nothingNew = line.New && rangeDone && view.Pages() == 0;
    if (!nothingNew)
        view.Finish(); // (nothing new: no range to sum up)
    if (line.Continue && view.LoopEntered())
        printer.Summary(QStringLiteral("Уже было в каталоге, пропущено: номеров %1, картинок %2")
                            .arg(controller.SkippedNumbers())
                            .arg(controller.SkippedPictures()));
    int status = DoneExitStatus;
    if (StopRequested()) {
        if (!rangeDone || !view.LibraryStepStopped())
            printer.Error(QStringLiteral("закачка остановлена"));
        status = InterruptedExitStatus;
    } else if (view.ErrorCount() > 0) {
        status = SaveFailedExitStatus; // its message is printed already
    } else if (const TFetchResult result = controller.LastFetchResult(); result != TFetchResult::Ok) {
        printer.Error(view.Label(TRunLabel::StatusLabel));
        status = static_cast<int>(result);
    }
    // A run stopped, or one that failed after it got somewhere, goes on
    // from there; one that failed at its first number is only run again.
    const bool gotSomewhere = controller.CurrentNumber() > static_cast<std::uint32_t>(from);
    if (status != DoneExitStatus && (status == InterruptedExitStatus || gotSomewhere) && !rangeDone)
        printer.Error(QStringLiteral("продолжить с того же места:\n  ")
                      + ContinueCommand(program, line, from, to, view.Directory));
    else if (view.LibraryStepStopped())
        printer.Error(QStringLiteral("ссылки и поиск не доделаны, страницы целы; их ")
                      + LibraryWayOn(program, view.Directory, QStringLiteral(":\n  ")));
    if (line.New && rangeDone && status == DoneExitStatus)
        printer.Summary(NewArticlesText(view.Pages(), from, to, line.NewGap.value_or(DefaultNewGap)));
    return status;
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
    case TCommandLine::TAction::Search:
    case TCommandLine::TAction::Zim:
        break;
    }

    TProgram objects = GeneralStartup(TStoreAccess::ReadOnly);
    const QString program = arguments.isEmpty() ? ProgramName() : arguments.first();
    int status = 0;
    switch (line.Action) {
    case TCommandLine::TAction::UpdateLibrary:
        status = UpdateLibrary(line, *objects.Settings, program);
        break;
    case TCommandLine::TAction::Search:
        status = SearchCopy(line);
        break;
    case TCommandLine::TAction::Zim:
        status = MakeZim(line, *objects.Settings);
        break;
    case TCommandLine::TAction::Run:
    default:
        status = Run(line, program, objects);
    }
    GeneralShutdown(objects);
    return status;
}

} // namespace kelvo::cli
