/*
 * Turns stop signals into a count that the program polls, and answers what standard error is
 * connected to. The handlers that InstallStopSignals sets only pass through NoteStopSignal, and
 * ordinary code reads the result by StopRequested. The count never goes back to zero, so a stop
 * request holds for the rest of the process.
 */
#include "cli/ConsoleSystem.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace kelvo::cli {
namespace {

// The one type that a signal handler may write while ordinary code reads it; volatile makes each
// poll read it afresh.
volatile std::sig_atomic_t StopSignals = 0;

void NoteStopSignal(bool interrupt)
{
    // Any earlier stop counts: SIGTERM and then Ctrl-C ends the process at once, while Ctrl-C and
    // then SIGTERM only adds to the count.
    if (interrupt && StopSignals != 0)
        std::_Exit(InterruptedExitStatus); // async-signal-safe: no clean-up, no log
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

bool StopRequested()
{
    return StopSignals != 0;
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
