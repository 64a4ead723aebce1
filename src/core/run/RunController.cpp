#include "run/RunController.h"

#include "archive/Archive.h"
#include "archive/ImageMap.h"
#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "library/LibraryStep.h"
#include "page/PageParser.h"
#include "run/RunTexts.h"
#include "settings/Settings.h"
#include "text/Numbers.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace kelvo {
namespace {

// Every page a run saves is read back whole by the library step and the search.
static_assert(MaxPageFileSize >= MaxPageSize);

const QString RefusalCaption = QStringLiteral("Ашыпка");
const QString FailureCaption = QStringLiteral("Ашыпка!");

// Sets a flag for the lifetime of a scope.
class TScopedFlag {
public:
    explicit TScopedFlag(bool& flag)
        : FFlag(flag)
    {
        FFlag = true;
    }
    ~TScopedFlag() { FFlag = false; }
    TScopedFlag(const TScopedFlag&) = delete;
    TScopedFlag& operator=(const TScopedFlag&) = delete;

private:
    bool& FFlag;
};

QString PlaceholderSiteText(const std::string& builtIn)
{
    return QStringLiteral("Адрес сайта не задан, падонак! Впеши его в Сетупе, в поле «Откуда сливать:» (встроенный ")
        + QString::fromStdString(builtIn) + QStringLiteral(" — только для примера).");
}

const QString CannotSaveResources = QStringLiteral("Не могу сохранить рисурсы. Ачисть каталог назначения, бля.");

QString RecordSetAsideText(const QString& record, const QString& aside)
{
    return QStringLiteral("Списак картинак ") + NativePath(record)
        + QStringLiteral(" какой-то ахуенно бальшой, паходу битый. Атлажил его в ") + NativePath(aside)
        + QStringLiteral(" и начинаю новый.");
}

} // namespace

TRunController::TRunController(TRunView& view, TRunContext context)
    : FView(view)
    , FContext(std::move(context))
    , FStatistics(view)
    , FOpenSession([](const std::string& agent, int* errorCode) { return TInternetSession::Open(agent, errorCode); })
{
}

TRunController::~TRunController() = default;

void TRunController::Stop()
{
    FStop = true;
}

void TRunController::SetSiteAddress(const TSiteAddressCheck& site)
{
    FContext.SiteBaseAddress = site.Ok() ? site.Address : std::string();
    FContext.SiteBaseAddressError = site.Error;
    FContext.SiteAddressIsPlaceholder = site.Ok() && site.IsPlaceholder();
}

void TRunController::StatisticsTimerTick()
{
    FStatistics.Update(true);
}

void TRunController::GraphTimerTick()
{
    FStatistics.GraphTick();
}

std::uint32_t TRunController::GraphColorQuery(int /*Index*/, std::uint32_t /*AColor*/) const
{
    return 17919; // RGB(255, 69, 0), the window's orange-red
}

void TRunController::Start()
{
    if (FRunning)
        return;

    FStatistics.Start();
    FContext.ImageMap.Clear();
    FLastFetchResult = TFetchResult::Ok;
    FLastFailure.reset();
    FEndingFailure.reset();
    FSkippedNumbers = 0;
    FSkippedPictures = 0;
    FSaveFailed = false;
    FDirectory = WithoutTrailingSeparator(FView.DirectoryText());

    if (FContext.SiteBaseAddress.empty()) {
        FView.ShowError(FContext.SiteBaseAddressError, RefusalCaption);
        return;
    }
    // The built-in example names no site: a run of it could only fail.
    if (FContext.SiteAddressIsPlaceholder) {
        FView.ShowError(PlaceholderSiteText(FContext.SiteBaseAddress), RefusalCaption);
        return;
    }
    if (!DirectoryExists(FDirectory)) {
        FView.ShowError(QStringLiteral("Чото не нахажу каталог, куды сливать."), RefusalCaption);
        return;
    }
    if (!FirstSection(FContext.Settings.Sections, FFirstSection)) {
        FView.ShowError(QStringLiteral("Задай сабжы в настройках, мудило!"), RefusalCaption);
        return;
    }
    FCurrentSection = FFirstSection;
    // The folder is this run's from here to the end of Start: a second run
    // into it (from this program or another) is refused before it writes
    // or asks for anything, and only the run holding it cleans it up.
    TFolderLock::TFailure lockFailure = TFolderLock::TFailure::CannotWrite;
    const std::unique_ptr<TFolderLock> folderLock = TFolderLock::Acquire(FDirectory, &lockFailure);
    if (!folderLock) {
        FView.ShowError(lockFailure == TFolderLock::TFailure::InUse ? FolderInUseText(FDirectory)
                            : lockFailure == TFolderLock::TFailure::NotAFile
                            ? InTheWayText(JoinPath(FDirectory, LockFileName))
                            : CannotSaveResources,
                        RefusalCaption);
        return;
    }
    // A folder of the copy that leads out of it, or a record that is no
    // plain file, is refused before anything is removed, written or asked
    // for: nothing of the run may land outside the copy or wait on a pipe.
    std::vector<int> sections;
    for (int section = 0; section < SectionCount; ++section)
        if (FContext.Settings.Sections.Contains(section))
            sections.push_back(section);
    if (const QString obstacle = CopyObstacle(FDirectory, sections); !obstacle.isEmpty()) {
        FView.ShowError(InTheWayText(obstacle), RefusalCaption);
        return;
    }
    RemoveLeftovers(*folderLock);
    if (!SaveResources(FDirectory)) {
        FView.ShowError(CannotSaveResources, RefusalCaption);
        return;
    }
    // The run copies from here on: the image map is its record.
    FContext.ImageMap.MarkRunBegun();
    FPictureFolder.emplace(FDirectory, FContext.SiteBaseAddress);

    const std::int32_t first = FView.FromIntervalValue();
    const std::int32_t second = FView.ToIntervalValue();
    FFromNumber = std::min(first, second);
    FToNumber = std::max(first, second);
    FNumberCount = FToNumber - FFromNumber + 1;
    if (FOpenEnd > 0)
        StartOpenEnd();

    int errorCode = 0;
    FInternet = FOpenSession(MainFormCaption, &errorCode);
    if (!FInternet) {
        FView.SetLabelText(TRunLabel::StatusLabel, SystemErrorText(errorCode));
        return;
    }
    FInternet->Timeouts = FInternetTimeouts;
    FInternet->Limits = FInternetLimits;
    FInternet->Pacing = FInternetPacing;
    FInternet->Proxy = FInternetProxy;

    {
        TScopedFlag running(FRunning);
        FCurrentNumber = static_cast<std::uint32_t>(FFromNumber);
        FSavedPages = 0;
        FStepped = {FCurrentNumber, 0, 0};
        FView.SetStatusHint(QString());
        EnableControls(false);
        FStop = false;
        TFetchResult lastResult = TFetchResult::Ok;
        FStartedAhead = 0;
        if (OpenPictureIndex()) {
            FAhead = MakeFetchAhead();
            lastResult = Run();
            if (FOpenEnd > 0)
                CloseOpenEnd();
            // Whatever was fetched ahead and not asked for goes with the loop.
            if (FAhead)
                FStartedAhead = FAhead->Started();
            FAhead.reset();
        }
        FLastFetchResult = lastResult;
        if (lastResult != TFetchResult::Ok)
            FEndingFailure = FLastFailure;
        try {
            FPictureFolder->Save(); // the record's canonical form; the lines appended stand without it
        } catch (const std::exception&) {
        }
        if (FContext.Settings.OfflineLibrary && !FSaveFailed)
            MakeLibrary();

        FView.SetLabelText(TRunLabel::StatusLabel,
                           lastResult != TFetchResult::Ok ? FetchResultText(lastResult)
                                                          : QStringLiteral("Нихуя не делаю..."));
        FView.SetStatusHint(EndHint());
        FInternet.reset();
        // The last page or picture (or the part of one that a stop cut
        // short), the picture list and the picture folder's record (saved
        // above) are of no use once the run is over; an idle window holds
        // none of their memory.
        std::string().swap(FContent);
        std::vector<std::string>().swap(FImageList);
        FPictureFolder.reset();
        EnableControls(true);
    }
}

bool TRunController::OpenPictureIndex()
{
    // A large record takes a while to read: the window is served meanwhile,
    // and the stop button ends the run before its first request, leaving
    // the record as it was.
    int shownPercent = -1;
    const auto onProgress = [this, &shownPercent](std::uint64_t done, std::uint64_t size) {
        const auto percent = static_cast<int>(size > 0 ? std::min<std::uint64_t>(done * 100 / size, 100) : 100);
        if (percent != shownPercent) {
            shownPercent = percent;
            FView.SetLabelText(TRunLabel::StatusLabel, QStringLiteral("Читаю списак картинак - [%1%]").arg(percent));
        }
        FView.ProcessMessages(); // pump: OpenPictureIndex
        return !FStop;           // stop: OpenPictureIndex
    };
    try {
        const TPictureFolderIndex::TOpened opened = FPictureFolder->OpenRecord(onProgress);
        if (opened.Status == TPictureFolderIndex::TOpenStatus::SetAside)
            FView.ShowNotice(RecordSetAsideText(PictureRecordPath(FDirectory), opened.SetAsideAs), RefusalCaption);
        return opened.Status != TPictureFolderIndex::TOpenStatus::Stopped;
    } catch (const std::exception&) {
        FView.ShowError(CannotSaveResources, RefusalCaption);
        return false;
    }
}

TFetchResult TRunController::Run()
{
    TFetchResult lastResult = TFetchResult::Ok;
    FScanCancelled = false;
    // A copy that is a library (it has the library's record) has the pages
    // it saves noted even when this run makes no step: the next step points
    // them into the copy again, rather than leave them with the site's
    // links for good.
    const bool notePages = FContext.Settings.OfflineLibrary || FileExists(LibraryRecordPath(FDirectory));

    if (FContinueCopy)
        FetchMissingPictures();
    // (The last number moves on with an open end.)
    const auto last = [this] { return static_cast<std::uint32_t>(FToNumber); };
    while (!FStop && lastResult == TFetchResult::Ok && FCurrentNumber <= last()) { // stop: Run
        if (FContinueCopy && SkipSavedNumber()) {
            ProgressStep();
            continue;
        }
        if (FAhead)
            FAhead->AtPage(FCurrentSection, FCurrentNumber);
        lastResult = DownloadHtml(PageAddress(FContext.SiteBaseAddress, FCurrentSection, FCurrentNumber));
        // A failed fetch ends the run at once; a fetch that the stop flag cut
        // short delivers only part of the page, which is neither judged nor
        // saved (it must not replace a complete page saved earlier).
        if (lastResult != TFetchResult::Ok || FFetchCutShort)
            break;

        try {
            // A page the site answers with 404 or 410 is absent whatever it says.
            if (FFetchMissing || IsAbsentPage(FContent)) {
                if (!NextSection(FContext.Settings.Sections, FCurrentSection)) {
                    FCurrentSection = FFirstSection;
                    ++FCurrentNumber;
                }
            } else {
                const std::int32_t pictures = FContext.Settings.Pictures.Empty() ? 0 : ParsePage(FContent);
                // A scan that the stop button cancelled knows only part of the
                // page's references: the page ends like a fetch cut short,
                // unsaved, and none of its pictures is fetched.
                if (FScanCancelled)
                    break;
                // The record holds the page's new names before the page names them.
                FPictureFolder->Flush();
                // The page's library step is noted before the page changes.
                if (notePages)
                    NoteSavedPage(FDirectory, TArticle{FCurrentSection, FCurrentNumber});
                SavePage(FContent, FCurrentSection, static_cast<std::int32_t>(FCurrentNumber), FDirectory,
                         FContext.ImageMap, FContext.SiteBaseAddress);
                FView.PageSaved(FCurrentSection, FCurrentNumber);
                ++FSavedPages;
                if (FOpenEnd > 0)
                    ExtendOpenEnd(FCurrentNumber);
                if (pictures > 0)
                    lastResult = FetchPictures(FCurrentNumber + 1);
                ++FCurrentNumber;
            }
            ProgressStep();
        } catch (const std::exception& error) {
            FStop = true;
            FSaveFailed = true;
            // The file that could not be written: the page, also when its
            // section folder could not be made, or the record that the
            // page's save writes first, named as itself.
            QString failed = PagePath(FDirectory, TArticle{FCurrentSection, FCurrentNumber});
            if (const auto* fileError = dynamic_cast<const TFileError*>(&error);
                fileError && fileError->Path() != SectionFolderPath(FDirectory, FCurrentSection))
                failed = fileError->Path();
            FView.ShowError(QStringLiteral("Бля, не могу скинуть на винт ") + NativePath(failed) + QStringLiteral("."),
                            FailureCaption);
        }
    }
    return lastResult;
}

TFetchResult TRunController::FetchPictures(std::uint32_t thenNumber)
{
    // The last picture fetched decides: a failure followed by a success
    // leaves Ok and the run goes on.
    TFetchResult lastResult = TFetchResult::Ok;
    const std::size_t count = FImageList.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (FStop) // stop: FetchPictures
            break;
        const std::string& address = FImageList[i];
        if (FContinueCopy && FPictureFolder->Holds(address)) {
            ++FSkippedPictures;
            continue;
        }
        if (FAhead)
            FAhead->AtPictures(FImageList, i, FCurrentSection, thenNumber);
        lastResult = DownloadImage(address);
        // A cut-short picture is not saved (the stop flag ends the loop); a
        // picture that the site does not have is skipped like a success, so
        // that one missing picture does not end a long run.
        if (lastResult != TFetchResult::Ok || FFetchCutShort || FFetchMissing)
            continue;
        try {
            FPictureFolder->SavePicture(FContent, address);
            FStatistics.PictureSaved();
        } catch (const std::exception&) {
            FStop = true;
            FSaveFailed = true;
            const QString picture = FPictureFolder->PicturePath(address);
            FView.ShowError(QStringLiteral("Бля, не могу скинуть на винт ") + NativePath(picture) + QStringLiteral("."),
                            FailureCaption);
        }
        // The picture is on disk: its bytes go before the next one arrives,
        // so that two of the largest pictures are never held at once.
        std::string().swap(FContent);
    }
    return lastResult;
}

std::optional<int> TRunController::SavedSection(int section, std::uint32_t number) const
{
    // The section the walk is in first, then the enabled ones after it,
    // then those before it: where the walk would have found the page.
    for (int step = 0; step < SectionCount; ++step) {
        const int candidate = (section + step) % SectionCount;
        if (FContext.Settings.Sections.Contains(candidate)
            && FileExists(PagePath(FDirectory, TArticle{candidate, number})))
            return candidate;
    }
    return std::nullopt;
}

bool TRunController::SkipSavedNumber()
{
    const std::optional<int> section = SavedSection(FCurrentSection, FCurrentNumber);
    if (!section)
        return false;
    FCurrentSection = *section;
    ++FCurrentNumber;
    ++FSkippedNumbers;
    return true;
}

std::unique_ptr<TFetchAhead> TRunController::MakeFetchAhead()
{
    // A pause between requests asks for one request at a time: nothing is
    // fetched ahead then.
    if (FConnections <= 1 || FInternetPacing.Wait > std::chrono::milliseconds{0})
        return nullptr;
    TFetchAhead::TWalk walk;
    walk.Sections = FContext.Settings.Sections;
    walk.Pictures = FContext.Settings.Pictures;
    walk.LastNumber = static_cast<std::uint32_t>(FToNumber);
    walk.SiteBaseAddress = FContext.SiteBaseAddress;
    walk.ImageMap = &FContext.ImageMap;
    if (FContinueCopy) {
        walk.SavedSection = [this](int section, std::uint32_t number) { return SavedSection(section, number); };
        walk.PictureHeld = [this](const std::string& address) { return FPictureFolder->Holds(address); };
    }
    return std::make_unique<TFetchAhead>(*FInternet, FConnections, std::move(walk));
}

void TRunController::FetchMissingPictures()
{
    if (FContext.Settings.Pictures.Empty())
        return;
    const TPageParser types(PictureMasksOf(FContext.Settings.Pictures), FContext.SiteBaseAddress);
    std::vector<std::string> missing = FPictureFolder->MissingReferences(
        [&types](std::string_view reference) { return types.IsPictureName(reference); });
    if (missing.empty())
        return;
    // A stop while they are entered leaves FStop set: none is fetched.
    FImageList = FPictureFolder->RegisterPictures(
        std::move(missing), {},
        [this] {
            FView.ProcessMessages(); // pump: TPictureFolder::RegisterPictures
            return !FStop;           // stop: TPictureFolder::RegisterPictures
        },
        FContext.ImageMap);
    FetchPictures(FCurrentNumber); // a picture that fails here does not end the run
}

void TRunController::ProgressStep()
{
    const std::uint64_t done = FCurrentNumber - static_cast<std::uint32_t>(FFromNumber);
    const auto position = static_cast<int>(RoundHalfEven(done * 100u, static_cast<std::uint64_t>(FNumberCount)));
    FView.SetBarPosition(TRunBar::ProgressBar, position);
    FView.SetLabelText(TRunLabel::ProgressLabel,
                       QStringLiteral("%1% [%2/%3]").arg(position).arg(done).arg(FNumberCount));
    FStatistics.SetNumbers(done, FSkippedNumbers, static_cast<std::uint64_t>(FNumberCount));
    // A step that moved on to the next number: how that number ended.
    if (FCurrentNumber != FStepped.Number) {
        using TOutcome = TRunStatistics::TNumberOutcome;
        FStatistics.NumberDone(FSkippedNumbers != FStepped.Skipped ? TOutcome::Skipped
                                   : FSavedPages != FStepped.Saved ? TOutcome::Saved
                                                                   : TOutcome::Absent);
        FStepped = {FCurrentNumber, FSkippedNumbers, FSavedPages};
    }
    FStatistics.Update(false);
}

std::int32_t TRunController::ParsePage(const std::string& Content)
{
    TPageParser parser(PictureMasksOf(FContext.Settings.Pictures), FContext.SiteBaseAddress);
    FScanCancelled = false;
    FView.SetLabelText(TRunLabel::StatusLabel, QStringLiteral("Парсинг..."));
    std::vector<std::string> references;
    parser.PictureList = &references;
    parser.Stream = &Content;
    parser.OnProgress = [this](TPageParser& sender) { PageParserProgress(sender); };
    // A long page takes a while to split before its first report: the
    // window is served meanwhile, and the stop button cancels the scan.
    parser.OnPump = [this](TPageParser& sender) {
        FView.ProcessMessages(); // pump: ParsePage
        if (FStop) {             // stop: ParsePage
            sender.Cancel();
            FScanCancelled = true;
        }
    };
    parser.PageName = PageFileName(FCurrentNumber);
    std::vector<std::string> spellings;
    parser.SpellingList = &spellings;
    parser.Scan();
    if (FScanCancelled) {
        // Part of the references only: none of them enters the image map.
        FImageList.clear();
        return 0;
    }
    // A page of very many pictures takes a while to enter: the window is
    // served meanwhile, and a stop ends the page as a cancelled scan does
    // (what was entered of it names pictures of no saved page, as the
    // pictures a stop leaves unfetched do).
    FImageList = FPictureFolder->RegisterPictures(
        std::move(references), spellings,
        [this] {
            FView.ProcessMessages(); // pump: TPictureFolder::RegisterPictures
            FScanCancelled = FStop;  // stop: TPictureFolder::RegisterPictures
            return !FStop;           // stop: TPictureFolder::RegisterPictures
        },
        FContext.ImageMap);
    if (FScanCancelled) {
        FImageList.clear();
        return 0;
    }
    return static_cast<std::int32_t>(FImageList.size());
}

void TRunController::PageParserProgress(TPageParser& Sender)
{
    FView.SetLabelText(TRunLabel::StatusLabel,
                       QStringLiteral("Парсинг ") + QString::fromStdString(Sender.PageName) + QStringLiteral(" - [")
                           + QString::number(Sender.Percent) + QStringLiteral("%]"));
    FView.ProcessMessages(); // pump: PageParserProgress
    FView.Pause(10);
    if (FStop) { // stop: PageParserProgress
        Sender.Cancel();
        FScanCancelled = true;
    }
}

void TRunController::EnableControls(bool Enable)
{
    FView.SetControlEnabled(TRunControl::SettingsButton, Enable);
    FView.SetControlEnabled(TRunControl::ExitButton, Enable);
    FView.SetBarPosition(TRunBar::ProgressBar, 0);
    FView.SetBarPosition(TRunBar::SpeedProgressBar, 0);
    FView.SetControlEnabled(TRunControl::IntervalGroupBox, Enable);
    FView.SetControlEnabled(TRunControl::DirectoryEdit, Enable);
    FView.SetControlEnabled(TRunControl::BrowseButton, Enable);
    FView.SetControlVisible(TRunControl::StopButton, !Enable);
    FView.SetControlVisible(TRunControl::StartButton, Enable);
    FView.SetControlVisible(TRunControl::TimeRemainLabel, !Enable);
    FView.SetStatisticsTimerEnabled(!Enable);
    FStatistics.Update(false);
    FView.SetBarPosition(TRunBar::SpeedProgressBar, 0);
    if (Enable) {
        FStatistics.ResetSpeed();
        FView.SetApplicationTitle(QStringLiteral("Kelvo32"));
        FView.SetTrayHint(FView.ApplicationTitle());
        FView.SetLabelText(TRunLabel::SpeedLabel, QStringLiteral("Скорасть: ") + SpeedText(0));
    }
}

} // namespace kelvo
