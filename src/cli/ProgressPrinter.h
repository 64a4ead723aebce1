// What a run from the command line writes to standard error, in one of three
// forms: on a terminal one line rewritten in place; on a pipe or into a file
// plain lines; quiet, only the errors.  Text goes out as UTF-8.
#pragma once

#include <QString>

namespace kelvo::cli {

class TProgressPrinter {
public:
    enum class TOutput {
        LiveLine,   // a terminal
        PlainLines, // a pipe or a file
        Quiet,      // errors only
    };

    // columns: the terminal's width (0 when unknown); a live line is cut to fit.
    explicit TProgressPrinter(TOutput output, int columns = 0);

    TOutput Output() const { return FOutput; }

    // Rewrites the live line (LiveLine only).
    void Live(const QString& text);
    // One plain line (PlainLines only).
    void Line(const QString& text);
    // The last line of a run: in place of the live line, or a plain line.
    void Summary(const QString& text);
    // "kelvo32: " (the program's name) + the text on a line of its own, in
    // every form; on a terminal it takes the live line's place, and the live
    // line follows.
    void Error(const QString& text);
    // The same, but not when quiet: a trouble the run gets over.
    void Warning(const QString& text);
    // A line of its own about the run (what it copies), but not when quiet.
    void Note(const QString& text);

private:
    void EndLiveLine();
    // A line of text above the live line.
    void Above(const QString& text);
    static void Write(const QString& text);

    TOutput FOutput;
    int FColumns;
    qsizetype FLiveLength = 0; // characters of the live line on the screen
    QString FLiveText;         // and the line itself
};

} // namespace kelvo::cli
