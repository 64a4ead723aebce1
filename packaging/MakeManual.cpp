// kelvo-make-manual <template> <ru|en> <program> <window|cli> <version> <date> <output>:
// writes the manual page of a program from a template of its prose
// (packaging/kelvo32.1.in, kelvo32.ru.1.in) and the table of options and
// exit statuses that --help is made from (src/cli/Usage.h).  In the template:
//   @PROGRAM@ @TITLE@ @VERSION@ @DATE@   the program's name (and in capitals),
//                                        version and date
//   @SYNOPSIS@ @OPTIONS@ @EXIT_STATUS@   on a line of their own: made from the table
//   "@window@ " / "@cli@ " at the start of a line: the line is only for the
//                                        program with a window / without one
#include "cli/Usage.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <utility>

using namespace kelvo::cli;

namespace {

// Text as roff prints it: backslashes, hyphens (an option's "-" must not
// become a typographic hyphen) and the arrow escaped; a line that would start
// with a control character starts with a zero-width space instead.
QString Escaped(const QString& text)
{
    QString roff;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            roff += QStringLiteral("\\e");
        else if (c == QLatin1Char('-'))
            roff += QStringLiteral("\\-");
        else if (c == QChar(0x2192))
            roff += QStringLiteral("\\(->");
        else
            roff += c;
    }
    if (roff.startsWith(QLatin1Char('.')) || roff.startsWith(QLatin1Char('\'')))
        roff.prepend(QStringLiteral("\\&"));
    return roff;
}

// Running text: the line ends of --help become spaces, every sentence goes
// on a line of its own (so that roff puts the wider space between them), and
// the options it names are set in bold.
QString Prose(const QString& text)
{
    static const QRegularExpression sentenceEnd(QStringLiteral("(?<=\\.) +"));
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    QStringList lines;
    for (const QString& sentence : QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).split(sentenceEnd)) {
        QString roff;
        qsizetype done = 0;
        for (const QRegularExpressionMatch& match : option.globalMatch(sentence)) {
            roff += Escaped(sentence.mid(done, match.capturedStart() - done));
            roff += QStringLiteral("\\fB") + Escaped(match.captured()) + QStringLiteral("\\fR");
            done = match.capturedEnd();
        }
        lines << roff + Escaped(sentence.mid(done));
    }
    return lines.join(QLatin1Char('\n'));
}

// A summary of --help as the first sentence of the manual's entry, and the
// details after it.
QString Entry(const TText& summary, const TText& details, TLanguage language)
{
    QString sentence = summary.In(language);
    sentence[0] = sentence[0].toUpper();
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    const QString more = details.In(language);
    return Prose(more.isEmpty() ? sentence : sentence + QLatin1Char(' ') + more);
}

QString Name(const TOptionUsage& option)
{
    return Escaped(QStringLiteral("--")
                   + QString::fromLatin1(option.Name.data(), static_cast<qsizetype>(option.Name.size())));
}

// "--name value" in the synopsis, in brackets when it may be left out.
QStringList SynopsisWords(const TOptionUsage& option, bool optional, TLanguage language)
{
    const QString value = Escaped(option.Value.In(language));
    if (!optional)
        return value.isEmpty()
            ? QStringList{QStringLiteral(".B ") + Name(option)}
            : QStringList{QStringLiteral(".B ") + Name(option), QStringLiteral(".I \"%1\"").arg(value)};
    if (value.isEmpty())
        return {QStringLiteral(".RB [ %1 ]").arg(Name(option))};
    return {QStringLiteral(".RB [ %1").arg(Name(option)), QStringLiteral(".IR \"%1\" ]").arg(value)};
}

QString Synopsis(const QString& program, TProgramKind kind, TLanguage language)
{
    using TPlace = TOptionUsage::TPlace;
    QStringList lines{QStringLiteral(".ad l")}; // no stretched gaps between the words
    if (kind == TProgramKind::WithWindow)
        lines << QStringLiteral(".B ") + program << QStringLiteral(".br");
    lines << QStringLiteral(".B ") + program;
    QStringList withAction;
    QStringList alone;
    for (const TOptionUsage& option : Options()) {
        if (!option.Of.empty())
            continue; // on the line of its action
        if (option.Place == TPlace::Required || option.Place == TPlace::Optional)
            lines << SynopsisWords(option, option.Place == TPlace::Optional, language);
        else if (option.Place == TPlace::Alone)
            alone << Name(option);
        if (option.WithAction)
            withAction << SynopsisWords(option, true, language);
    }
    for (const TOptionUsage& action : Options()) {
        if (action.Place != TPlace::Action)
            continue;
        lines << QStringLiteral(".br") << QStringLiteral(".B ") + program << SynopsisWords(action, false, language);
        for (const TOptionUsage& option : Options())
            if (option.Of == action.Name)
                lines << SynopsisWords(option, true, language);
        if (action.RunOptions)
            lines << QStringLiteral(".RI [ \"%1\" ]").arg(Escaped(RunOptionsText().In(language)));
        else
            lines << withAction;
    }
    lines << QStringLiteral(".br") << QStringLiteral(".B ") + program
          << QStringLiteral(".BR ") + alone.join(QStringLiteral(" \" | \" ")) << QStringLiteral(".ad");
    return lines.join(QLatin1Char('\n'));
}

QString OptionList(TLanguage language)
{
    QStringList lines;
    for (const TOptionUsage& option : Options()) {
        const QString value = Escaped(option.Value.In(language));
        lines << QStringLiteral(".TP")
              << (value.isEmpty() ? QStringLiteral(".B ") + Name(option)
                                  : QStringLiteral(".BI %1 \" %2\"").arg(Name(option), value))
              << Entry(option.Summary, option.Details, language);
    }
    return lines.join(QLatin1Char('\n'));
}

QString ExitStatusList(TLanguage language)
{
    QStringList lines;
    for (const TExitStatusUsage& status : ExitStatuses())
        lines << QStringLiteral(".TP") << QStringLiteral(".B %1").arg(status.Status)
              << Entry(status.Summary, status.Details, language);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 8 || (arguments[2] != QLatin1String("ru") && arguments[2] != QLatin1String("en"))
        || (arguments[4] != QLatin1String("window") && arguments[4] != QLatin1String("cli"))) {
        std::fprintf(stderr,
                     "usage: kelvo-make-manual <template> <ru|en> <program> <window|cli> <version> <date> <output>\n");
        return 64;
    }
    const TLanguage language = arguments[2] == QLatin1String("ru") ? TLanguage::Russian : TLanguage::English;
    const QString program = Escaped(arguments[3]);
    const TProgramKind kind = arguments[4] == QLatin1String("window") ? TProgramKind::WithWindow
                                                                      : TProgramKind::CommandLineOnly;

    QFile source(arguments[1]);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kelvo-make-manual: %s cannot be read\n", qPrintable(arguments[1]));
        return 2;
    }
    QStringList page;
    for (QString line : QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'))) {
        bool keep = true;
        for (const auto& [marker, kindOfLine] : {std::pair{QStringLiteral("@window@ "), TProgramKind::WithWindow},
                                                 std::pair{QStringLiteral("@cli@ "), TProgramKind::CommandLineOnly}}) {
            if (line.startsWith(marker)) {
                keep = kind == kindOfLine;
                line = line.mid(marker.size());
            }
        }
        if (!keep)
            continue;
        if (line == QLatin1String("@SYNOPSIS@"))
            line = Synopsis(program, kind, language);
        else if (line == QLatin1String("@OPTIONS@"))
            line = OptionList(language);
        else if (line == QLatin1String("@EXIT_STATUS@"))
            line = ExitStatusList(language);
        line.replace(QLatin1String("@PROGRAM@"), program)
            .replace(QLatin1String("@TITLE@"), program.toUpper())
            .replace(QLatin1String("@VERSION@"), Escaped(arguments[5]))
            .replace(QLatin1String("@DATE@"), Escaped(arguments[6]));
        page << line;
    }
    QFile output(arguments[7]);
    const QByteArray bytes = page.join(QLatin1Char('\n')).toUtf8();
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) || output.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "kelvo-make-manual: %s cannot be written\n", qPrintable(arguments[7]));
        return 1;
    }
    return 0;
}
