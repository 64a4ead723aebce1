// The few system calls of the command line, kept in one place: the stop
// signals, whether standard error is a terminal, and its width.
#pragma once

namespace kelvo::cli {

// The exit status after an interrupt.
inline constexpr int InterruptedExitStatus = 130;

// On Windows, where the program belongs to the window subsystem and starts
// without a console, writes its output to the console it was started from
// unless the output is redirected.  Nothing elsewhere.
void UseParentConsole();

// From now on Ctrl-C and SIGTERM (on Windows: Ctrl-C, Ctrl-Break and closing
// the console) only note a stop request, which StopRequested() reports; a
// second Ctrl-C ends the process at once with InterruptedExitStatus.
void InstallStopSignals();
bool StopRequested();

// Prepares standard error for UTF-8 text and reports whether it is a
// terminal (then a line can be rewritten in place).
bool StandardErrorIsTerminal();

// The width of the terminal behind standard error in characters, 0 when unknown.
int TerminalColumns();

} // namespace kelvo::cli
