#include "cli/ConsoleSystem.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace kelvo::cli {
namespace {

volatile std::sig_atomic_t StopSignals = 0;
volatile std::sig_atomic_t AllowedStops = 1;

// The interrupt line, read by the signal handler: a pointer swapped whole,
// to texts that are kept to the end (the handler may be writing an earlier one).
std::atomic<const std::string*> InterruptLine{nullptr};
std::vector<std::unique_ptr<std::string>> InterruptLines;

void WriteInterruptLine()
{
    const std::string* line = InterruptLine.load();
    if (line == nullptr)
        return;
#ifdef _WIN32
    _write(2, line->data(), static_cast<unsigned>(line->size()));
#else
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line->data(), line->size());
#endif
}

void NoteStopSignal(bool interrupt)
{
    if (interrupt && StopSignals >= AllowedStops) {
        WriteInterruptLine();
        std::_Exit(InterruptedExitStatus); // async-signal-safe: no clean-up, no log
    }
    StopSignals = StopSignals + 1;
}

#ifdef _WIN32
BOOL WINAPI ConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        NoteStopSignal(true);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        NoteStopSignal(false);
        return TRUE;
    default:
        return FALSE;
    }
}
#else
void OnSignal(int signal)
{
    NoteStopSignal(signal == SIGINT);
}
#endif

} // namespace

void UseParentConsole()
{
#ifdef _WIN32
    // A null handle means that the program was started without a standard error; a redirected one
    // is left alone.
    if (GetStdHandle(STD_ERROR_HANDLE) == nullptr && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::FILE* stream = nullptr;
        freopen_s(&stream, "CONOUT$", "w", stdout);
        freopen_s(&stream, "CONOUT$", "w", stderr);
    }
#endif
}

void InstallStopSignals()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(ConsoleControl, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART a signal could make a blocked read or write fail with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

int StopRequests()
{
    return StopSignals;
}

bool StopRequested()
{
    return StopSignals != 0;
}

void AllowOneMoreStop()
{
    AllowedStops = StopSignals + 1;
}

void SetInterruptLine(const QString& text)
{
    static_assert(std::atomic<const std::string*>::is_always_lock_free);
    InterruptLines.push_back(std::make_unique<std::string>((text + QLatin1Char('\n')).toStdString()));
    InterruptLine.store(InterruptLines.back().get());
}

bool StandardErrorIsTerminal()
{
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

int TerminalColumns()
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    // The visible window, not the buffer behind it; both edges are inclusive, so 0 and 79 give 80.
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 0;
#else
    struct winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0)
        return size.ws_col;
    return 0;
#endif
}

} // namespace kelvo::cli
