// What a run from the command line writes to standard error, in one of three
// forms: on a terminal one line rewritten in place; on a pipe or into a file
// plain lines; quiet, only the errors.  Text goes out as UTF-8.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kelvo::cli {

class TProgressPrinter {
public:
    enum class TOutput {
        LiveLine,   // a terminal
        PlainLines, // a pipe or a file
        Quiet,      // errors only
    };

    // columns: the terminal's width now (0 when unknown), asked at every
    // line, so that a terminal made narrower meanwhile is met.
    explicit TProgressPrinter(TOutput output, std::function<int()> columns = {});

    TOutput Output() const { return FOutput; }
    // The characters a live line may take (0: any number): the terminal's
    // width less room for the cursor and for the "^C" that the terminal
    // echoes when Ctrl-C is pressed, either of which would wrap a full line.
    int LineWidth() const;

    // Rewrites the live line (LiveLine only), cut at the width.
    void Live(const QString& text);
    // One plain line (PlainLines only).
    void Line(const QString& text);
    // The last lines of a run: its fields in place of the live line, on as
    // many lines as they need at the terminal's width; or one plain line.
    void Summary(const QStringList& fields);
    void Summary(const QString& text) { Summary(QStringList{text}); }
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
    // The columns that the live line may cover on the screen: its text and
    // an echoed "^C" after it.
    qsizetype Covered() const;
    // A line of text above the live line.
    void Above(const QString& text);
    static void Write(const QString& text);

    TOutput FOutput;
    std::function<int()> FColumns;
    qsizetype FLiveLength = 0; // characters of the live line on the screen
    QString FLiveText;         // and the line itself
};

} // namespace kelvo::cli
