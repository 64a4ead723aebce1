// The run controller's range with an open end: what is new since the
// folder's copy, up to where the site's pages end.
#include "run/RunController.h"

#include "fs/CopyLayout.h"

#include <algorithm>
#include <limits>

namespace kelvo {
namespace {

constexpr std::uint32_t LargestNumber = std::numeric_limits<std::int32_t>::max();

} // namespace

void TRunController::StartOpenEnd()
{
    // Under the folder's lock: no other run adds to the folder meanwhile.
    std::uint32_t highest = 0;
    for (const TArticle& article : FolderArticles(FDirectory))
        highest = std::max(highest, article.Number);
    if (highest >= LargestNumber) {
        FFromNumber = static_cast<std::int32_t>(LargestNumber);
        FToNumber = FFromNumber - 1; // nothing after the largest number
    } else {
        if (highest > 0)
            FFromNumber = static_cast<std::int32_t>(highest + 1);
        FToNumber = static_cast<std::int32_t>(std::min<std::uint64_t>(
            std::uint64_t{static_cast<std::uint32_t>(FFromNumber)} + FOpenEnd - 1, LargestNumber));
    }
    FNumberCount = FToNumber - FFromNumber + 1;
    FLastFound.reset();
}

void TRunController::ExtendOpenEnd(std::uint32_t number)
{
    FLastFound = number;
    const auto last = static_cast<std::int32_t>(
        std::min<std::uint64_t>(std::uint64_t{number} + FOpenEnd, LargestNumber));
    if (last <= FToNumber)
        return;
    FToNumber = last;
    FNumberCount = FToNumber - FFromNumber + 1;
    if (FAhead)
        FAhead->SetLastNumber(static_cast<std::uint32_t>(FToNumber));
}

void TRunController::CloseOpenEnd()
{
    // A walk that ran out of numbers found where the pages end: the range
    // ends at the last page found (before its first number when none was).
    // A walk that stopped or failed keeps the range it was in.
    if (FCurrentNumber <= static_cast<std::uint32_t>(FToNumber))
        return;
    FToNumber = FLastFound ? static_cast<std::int32_t>(*FLastFound) : FFromNumber - 1;
    FNumberCount = FToNumber - FFromNumber + 1;
    FCurrentNumber = static_cast<std::uint32_t>(FToNumber) + 1;
    FStepped.Number = FCurrentNumber;
    if (FNumberCount > 0)
        ProgressStep();
}

} // namespace kelvo
