// The run controller's library step at the end of a run.
#include "run/RunController.h"

#include "fs/FileSystem.h"
#include "library/LibraryStep.h"
#include "settings/Settings.h"

namespace kelvo {

void TRunController::MakeLibrary()
{
    // A run ended by the stop button still gets its step: the stop flag
    // is cleared for it, so that only a stop asked for during the step ends
    // the step, and set again afterwards.
    const bool stopped = FStop;
    FStop = false;
    TLibraryStepOptions options;
    options.Folder = FDirectory;
    options.SiteAddress = FContext.SiteBaseAddress;
    options.OnProgress = [this](std::size_t done, std::size_t due) {
        FView.SetLabelText(TRunLabel::StatusLabel, QStringLiteral("Шью ссылки [%1/%2]").arg(done).arg(due));
        FView.ProcessMessages();
    };
    options.Stopped = [this] { return FStop; };
    const TLibraryStepResult result = RunLibraryStep(options);
    FStop = FStop || stopped;
    if (!result.FailedPath.isEmpty())
        FView.ShowError(QStringLiteral("Бля, не могу скинуть на винт ") + NativePath(result.FailedPath)
                            + QStringLiteral("."),
                        QStringLiteral("Ашыпка!"));
}

} // namespace kelvo
