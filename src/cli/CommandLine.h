// The options of a run from the command line, and how they are read (their
// names and texts: Usage.h).
//
//   kelvo32 --from N --to N --dir FOLDER [--sections creo,news,...]
//           [--pictures gif,jpg,png|none] [--buffer BYTES] [--site URL] [--connections N]
//           [--continue] [--no-library] [--quiet] [--tries N] [--wait SECONDS] [--limit-rate RATE]
//           [--proxy URL | --no-proxy]
//   kelvo32 --new [--new-gap N] [the options of a run but --from, --to, --continue]
//   kelvo32 --update-library [--dir FOLDER] [--site URL] [--quiet]
//   kelvo32 --search WORDS [--dir FOLDER]
//   kelvo32 --zim FILE [--dir FOLDER] [--site URL] [--quiet]
//   kelvo32 --help | --version
//
// An option that is not given leaves its value to the stored settings and
// inputs.  Section names are the path segments of the section table, picture
// names the extensions of the picture masks.
#pragma once

#include "settings/Settings.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

namespace kelvo::cli {

struct TCommandLine {
    enum class TAction {
        Run,
        UpdateLibrary, // the library step over the folder, without any request
        Search,        // the articles of the folder with the words of Query
        Zim,           // the folder as one ZIM file, ZimFile
        Help,
        Version,
        Refuse, // Error says why
    };
    TAction Action = TAction::Run;
    QString Error;

    std::optional<std::int32_t> From;
    std::optional<std::int32_t> To;
    std::optional<QString> Directory;
    std::optional<TSectionSet> Sections;
    std::optional<TPictureSet> Pictures;
    std::optional<std::int32_t> BufferSize;
    std::optional<QString> Site;
    // Connections to the site; the run's folder is the same for every count.
    std::optional<int> Connections;
    bool Continue = false; // skip what the folder holds already
    // What is new: from the number after the highest the folder holds
    // until NewGap numbers in a row are absent (a run whose range it finds).
    bool New = false;
    std::optional<std::int32_t> NewGap;
    bool NoLibrary = false; // the pages as the site gave them: no links pointed, no index
    bool Quiet = false;
    QString Query;   // --search and the arguments after the options
    QString ZimFile; // --zim, as an absolute path

    // The network: attempts per fetch (1..100), the pause between two
    // requests, the bytes per second of the whole run, the proxy.
    std::optional<int> Tries;
    std::optional<std::chrono::milliseconds> Wait;
    std::optional<std::uint64_t> LimitRate;
    std::optional<QString> Proxy;
    bool NoProxy = false;

    // The options given besides the range, the folder and --continue, as
    // they were given ("--sections", "creo,news", "--quiet", ...): the
    // command that continues the run repeats them.
    QStringList Repeated;
};

// The connections of a run from the command line when --connections is not given.
inline constexpr int DefaultConnections = 4;
// Attempts per fetch of a run from the command line when --tries is not given.
inline constexpr int DefaultTries = 3;
inline constexpr int MostTries = 100;
// Absent numbers in a row after which --new takes the last article found
// for the newest, when --new-gap is not given, and the most it takes.
inline constexpr int DefaultNewGap = 50;
inline constexpr int MostNewGap = 10000;

// True when the program was started with any argument at all: it then runs
// from the command line instead of opening its window.
bool HasCommandLineArguments(int argc);

// Reads the arguments (the first one, the program, is skipped).  Without
// any other argument the line is refused with a hint at --help: the program
// without a window has nothing else to do then.
TCommandLine ParseCommandLine(const QStringList& arguments);

// The command that continues a run of these options over the range into the
// folder: the program, the options repeated, then --continue, --from, --to
// and --dir, each quoted for the shell where it needs to be; for --new, the
// same --new again (it goes on after what the folder holds).
QString ContinueCommand(const QString& program, const TCommandLine& line, std::int32_t from, std::int32_t to,
                        const QString& folder);
// The command that makes the library step over the folder: the program,
// --update-library and --dir, quoted for the shell where they need to be.
QString UpdateLibraryCommand(const QString& program, const QString& folder);

} // namespace kelvo::cli
