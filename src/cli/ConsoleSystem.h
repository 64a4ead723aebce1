// The few system calls of the command line, kept in one place: the stop
// signals, whether standard error is a terminal, and its width.
#pragma once

#include <QString>

namespace kelvo::cli {

// The exit status after an interrupt.
inline constexpr int InterruptedExitStatus = 130;

// On Windows, where the program belongs to the window subsystem and starts
// without a console, writes its output to the console it was started from
// unless the output is redirected.  Nothing elsewhere.
void UseParentConsole();

// From now on Ctrl-C and SIGTERM (on Windows: Ctrl-C, Ctrl-Break and closing
// the console) only note a stop request, which StopRequests() counts; a
// second Ctrl-C writes the interrupt line to standard error and ends the
// process at once with InterruptedExitStatus.
void InstallStopSignals();
int StopRequests();
bool StopRequested();
// One more Ctrl-C is a stop request rather than the end: the library step
// after a stopped run is stopped by a Ctrl-C of its own.
void AllowOneMoreStop();
// The line (a line end follows) that a Ctrl-C which ends the process at
// once writes: how to go on from there.
void SetInterruptLine(const QString& text);

// Prepares standard error for UTF-8 text and reports whether it is a
// terminal (then a line can be rewritten in place).
bool StandardErrorIsTerminal();

// The width of the terminal behind standard error in characters, 0 when unknown.
int TerminalColumns();

} // namespace kelvo::cli
