/*
 * Writes messages to standard error so that a line rewritten in place and lines that stay do not
 * spoil each other. FLiveLength and FLiveText remember what the terminal shows: Live sets them,
 * Above uses them to clear and redraw the line, and EndLiveLine forgets them once the line is
 * finished.
 */
#include "cli/ProgressPrinter.h"

#include "cli/Usage.h"

#include <cstdio>

namespace kelvo::cli {

TProgressPrinter::TProgressPrinter(TOutput output, int columns)
    : FOutput(output)
    , FColumns(columns)
{
}

void TProgressPrinter::Live(const QString& text)
{
    if (FOutput != TOutput::LiveLine)
        return;
    QString line = text;
    // With 80 columns at most 79 characters remain; a width of 0 or 1 cuts nothing.
    if (FColumns > 1 && line.size() > FColumns - 1)
        line.truncate(FColumns - 1); // a line that wraps could not be rewritten
    const qsizetype length = line.size();
    if (length < FLiveLength)
        line += QString(FLiveLength - length, QLatin1Char(' ')); // blanks over the longer line before
    // The length without the padding: after 40 characters a text of 30 gets 10 blanks, and the
    // next one needs to cover only 30, as the rest is blank already.
    FLiveLength = length;
    FLiveText = line;
    Write(QLatin1Char('\r') + line);
}

void TProgressPrinter::Line(const QString& text)
{
    if (FOutput == TOutput::PlainLines)
        Write(text + QLatin1Char('\n'));
}

void TProgressPrinter::Summary(const QString& text)
{
    switch (FOutput) {
    case TOutput::LiveLine:
        Live(text);
        // Ends the line with a line feed, so that later output cannot overwrite the summary.
        EndLiveLine();
        break;
    case TOutput::PlainLines:
        Line(text);
        break;
    case TOutput::Quiet:
        break;
    }
}

void TProgressPrinter::Error(const QString& text)
{
    Above(ProgramName() + QStringLiteral(": ") + text);
}

void TProgressPrinter::Warning(const QString& text)
{
    // Goes through Error and so carries the program's name too, which Note does not.
    if (FOutput != TOutput::Quiet)
        Error(text);
}

void TProgressPrinter::Note(const QString& text)
{
    if (FOutput != TOutput::Quiet)
        Above(text);
}

void TProgressPrinter::Above(const QString& text)
{
    // No live line is on the screen, as is the case throughout in the other two forms, so a plain
    // line will do.
    if (FLiveLength == 0) {
        Write(text + QLatin1Char('\n'));
        return;
    }
    // Blanks over the live line, the line in its place, the live line below.
    Write(QLatin1Char('\r') + QString(FLiveLength, QLatin1Char(' ')) + QLatin1Char('\r') + text + QLatin1Char('\n')
          + FLiveText);
}

void TProgressPrinter::EndLiveLine()
{
    if (FLiveLength == 0)
        return;
    Write(QStringLiteral("\n"));
    FLiveLength = 0;
    FLiveText.clear();
}

void TProgressPrinter::Write(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace kelvo::cli
