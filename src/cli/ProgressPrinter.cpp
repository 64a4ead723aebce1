#include "cli/ProgressPrinter.h"

#include "cli/LiveLine.h"
#include "cli/Usage.h"

#include <algorithm>
#include <utility>

#include <cstdio>

namespace kelvo::cli {
namespace {

// The columns of the "^C" that a terminal echoes after the line.
constexpr int EchoRoom = 2;

} // namespace

TProgressPrinter::TProgressPrinter(TOutput output, std::function<int()> columns)
    : FOutput(output)
    , FColumns(std::move(columns))
{
}

int TProgressPrinter::LineWidth() const
{
    const int columns = FColumns ? FColumns() : 0;
    return columns > 1 + EchoRoom ? columns - 1 - EchoRoom : 0;
}

void TProgressPrinter::Live(const QString& text)
{
    if (FOutput != TOutput::LiveLine)
        return;
    const int width = LineWidth();
    const QString line = width > 0 ? text.left(width) : text; // a line that wraps could not be rewritten
    // Blanks over the rest of a longer line before and over a "^C" echoed
    // after it, within the terminal's width; then the cursor goes back to
    // the end of the text, where the next echo lands.
    const qsizetype covered = std::min<qsizetype>(Covered(), width > 0 ? width + EchoRoom : Covered());
    const qsizetype blanks = std::max<qsizetype>(covered - line.size(), 0);
    FLiveLength = line.size();
    FLiveText = line;
    Write(QLatin1Char('\r') + line + QString(blanks, QLatin1Char(' ')) + QString(blanks, QLatin1Char('\b')));
}

qsizetype TProgressPrinter::Covered() const
{
    return FLiveLength > 0 ? FLiveLength + EchoRoom : 0;
}

void TProgressPrinter::Line(const QString& text)
{
    if (FOutput == TOutput::PlainLines)
        Write(text + QLatin1Char('\n'));
}

void TProgressPrinter::Summary(const QStringList& fields)
{
    switch (FOutput) {
    case TOutput::LiveLine: {
        const QStringList lines = WrappedFields(fields, LineWidth());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i == 0) {
                Live(lines[i]);
                EndLiveLine();
            } else {
                Write(lines[i] + QLatin1Char('\n'));
            }
        }
        break;
    }
    case TOutput::PlainLines:
        Line(WrappedFields(fields, 0).join(QString()));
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
    if (FLiveLength == 0) {
        Write(text + QLatin1Char('\n'));
        return;
    }
    // Blanks over the live line, the line in its place, the live line below.
    Write(QLatin1Char('\r') + QString(Covered(), QLatin1Char(' ')) + QLatin1Char('\r') + text + QLatin1Char('\n')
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
