// The live line of the library step, for the step after a run and for
// --update-library alike: what it does with its percentage and count
// ("37% Шью ссылки [1550/4196]"), how fast, and the time left of the stage
// it is in.
#pragma once

#include "cli/LiveLine.h"
#include "library/LibraryStep.h"

#include <chrono>

namespace kelvo::cli {

class TLibraryLine {
public:
    using TClock = std::chrono::steady_clock;

    TLibraryLine();

    // Whether a report is worth drawing: a new stage, its last item, or a
    // tenth of a second since the line was last drawn (a step reports after
    // every page, tens of thousands of times).
    bool Due(const TLibraryProgress& progress, TClock::time_point now = TClock::now());
    // The line for the report, fitted to width characters (0: any).
    QString Text(const TLibraryProgress& progress, int width, TClock::time_point now = TClock::now());

private:
    std::vector<TLiveField> Fields(const TLibraryProgress& progress, TClock::time_point now);
    void Follow(const TLibraryProgress& progress, TClock::time_point now);

    TLiveLayout FLayout;
    TLibraryStage FStage = TLibraryStage::Listing;
    bool FStarted = false;
    TClock::time_point FStageStart;
    TClock::time_point FLastDrawn;
};

} // namespace kelvo::cli
