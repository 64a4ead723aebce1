// The small functions of a run: page addresses, the absent-page test, the
// status texts of fetch results and system errors, the refusal of a folder
// in use, the texts of a failed fetch and of the library step, and the
// number, speed and time texts of the statistics.
#pragma once

#include "net/Downloader.h"
#include "run/RunView.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

// The site base address + "/" + the section's path segment + "/" + the number + ".html".
std::string PageAddress(std::string_view SiteBaseAddress, int Section, std::uint32_t Number);

// True for the site's "not found" answer: a content of at most 32768 bytes
// that contains ">404 ".  A longer content is present without a look at it.
bool IsAbsentPage(const std::string& Content);

// The status text of a fetch result; empty for Ok.
QString FetchResultText(TFetchResult Result);

// "Error #" + the code + ". " + the system's text of the code, or a fixed
// complaint when that is shorter than 20 characters.
QString SystemErrorText(std::int32_t Code);

// The refusal of a folder that another run (of this program or another
// process) holds: "В каталог <folder> уже сливает другой Kelvo32, ...".
QString FolderInUseText(const QString& folder);

// The refusal of a folder in which one of the copy's own files or folders
// is not what it must be (CopyObstacle, or a lock file that is no plain
// file): it names the path and says what to do.
QString InTheWayText(const QString& path);

// An address as a view shows it: a page's references may hold any byte,
// control characters too, which show as U+FFFD.
QString ShownAddress(const std::string& address);

// A fetch that failed for good: "<address>: <reason>", with "; попыток: N"
// after more than one attempt.
QString FetchFailureText(const TFetchTrouble& trouble);

// Where the copy's index page is, after a run that has one.
QString IndexHintText(const QString& indexPath);

// The status line during the library step: "Шью ссылки..." while the
// folder is listed, "Шью ссылки [n/m]" over the pages, "Пешу поиск [n/m]"
// over the search's files.
QString LibraryProgressText(const TLibraryProgress& progress);

// A number of hundredths with two decimals after a comma under every locale,
// no grouping: 150 gives "1,50", 0 gives "0,00".
QString HundredthsText(std::uint64_t Hundredths);

// A speed in bytes per second as "1,50 Кб/с" or "1,00 Мб/с": two decimals
// after a comma under every locale, no grouping.
QString SpeedText(std::uint32_t BytesPerSecond);

// A duration as hours:minutes:seconds ("0:05:07"): whole seconds, the
// fraction cut off, whole days dropped.
QString TimeText(std::chrono::milliseconds duration);

} // namespace kelvo
