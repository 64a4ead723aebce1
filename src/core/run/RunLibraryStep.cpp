// The run controller's library step at the end of a run, and the hint of
// the status line after it.
#include "run/RunController.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "library/LibraryStep.h"
#include "run/RunTexts.h"
#include "settings/Settings.h"

#include <QStringList>

namespace kelvo {

void TRunController::MakeLibrary()
{
    // A run ended by the stop button still gets its step: the stop flag
    // is cleared for it, so that only a stop asked for during the step ends
    // the step, and set again afterwards.
    const bool stopped = FStop; // stop: MakeLibrary
    FStop = false;
    TLibraryStepOptions options;
    options.Folder = FDirectory;
    options.SiteAddress = FContext.SiteBaseAddress;
    options.OnProgress = [this](const TLibraryProgress& progress) {
        FView.SetLabelText(TRunLabel::StatusLabel, LibraryProgressText(progress));
        FView.LibraryProgress(progress);
        FView.ProcessMessages(); // pump: MakeLibrary
    };
    options.Stopped = [this] { return FStop; }; // stop: MakeLibrary
    const TLibraryStepResult result = RunLibraryStep(options);
    FStop = FStop || stopped; // stop: MakeLibrary
    FView.LibraryStepEnded(result);
    if (!result.FailedPath.isEmpty())
        FView.ShowError(QStringLiteral("Бля, не могу скинуть на винт ") + NativePath(result.FailedPath)
                            + QStringLiteral("."),
                        QStringLiteral("Ашыпка!"));
}

QString TRunController::EndHint() const
{
    QStringList lines;
    if (FEndingFailure)
        lines << FetchFailureText(*FEndingFailure);
    if (const QString index = RootIndexPath(FDirectory); FileExists(index))
        lines << IndexHintText(index);
    return lines.join(QLatin1Char('\n'));
}

} // namespace kelvo
