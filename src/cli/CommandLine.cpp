#include "cli/CommandLine.h"

#include "cli/Usage.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

#include <limits>
#include <string_view>

namespace kelvo::cli {
namespace {

constexpr std::int32_t LargestNumber = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t LargestBuffer = 65535; // a transfer reads at most that many bytes at once

// A whole decimal number within first..last, or nothing.
std::optional<std::int32_t> WholeNumber(const QString& text, std::int32_t first, std::int32_t last)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < first || value > last)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The index of a name in a table, letter case aside, or -1.
template <std::size_t N>
int IndexOf(const std::array<std::string_view, N>& table, const QString& name, std::size_t skip = 0)
{
    for (std::size_t i = 0; i < N; ++i) {
        const std::string_view entry = table[i].substr(skip);
        if (QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size())).compare(name, Qt::CaseInsensitive)
            == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QStringList Names(const QString& list)
{
    QStringList names;
    for (const QString& name : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!name.trimmed().isEmpty())
            names.push_back(name.trimmed());
    return names;
}

TCommandLine Refused(QString why)
{
    TCommandLine line;
    line.Action = TCommandLine::TAction::Refuse;
    line.Error = std::move(why);
    return line;
}

} // namespace

bool HasCommandLineArguments(int argc)
{
    return argc > 1;
}

TCommandLine ParseCommandLine(const QStringList& arguments)
{
    if (arguments.size() <= 1)
        return Refused(QStringLiteral("не заданы ключи (список ключей: %1 --help)").arg(ProgramName()));

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const TOptionUsage& usage : Options()) {
        const QString name = QString::fromLatin1(usage.Name.data(), static_cast<qsizetype>(usage.Name.size()));
        parser.addOption(usage.Value.Russian.empty()
                             ? QCommandLineOption(name)
                             : QCommandLineOption(name, QString(), usage.Value.In(TLanguage::English)));
    }
    const auto isSet = [&parser](const char* name) { return parser.isSet(QLatin1String(name)); };
    const auto value = [&parser](const char* name) { return parser.value(QLatin1String(name)); };

    if (!parser.parse(arguments)) {
        if (!parser.unknownOptionNames().isEmpty())
            return Refused(QStringLiteral("неизвестный ключ «%1» (список ключей: %2 --help)")
                               .arg(parser.unknownOptionNames().first(), ProgramName()));
        // The only other failure: an option that needs a value ends the arguments.
        return Refused(QStringLiteral("у ключа «%1» нет значения").arg(arguments.last()));
    }
    if (!parser.positionalArguments().isEmpty())
        return Refused(QStringLiteral("лишний аргумент «%1» (список ключей: %2 --help)")
                           .arg(parser.positionalArguments().first(), ProgramName()));

    TCommandLine line;
    if (isSet("help")) {
        line.Action = TCommandLine::TAction::Help;
        return line;
    }
    if (isSet("version")) {
        line.Action = TCommandLine::TAction::Version;
        return line;
    }

    for (const auto& [name, number] : {std::pair{"from", &line.From}, std::pair{"to", &line.To}}) {
        if (!isSet(name))
            continue;
        *number = WholeNumber(value(name), 1, LargestNumber);
        if (!*number)
            return Refused(QStringLiteral("--%1: «%2» не номер; нужно целое число от 1 до 2147483647")
                               .arg(QLatin1String(name), value(name)));
    }

    if (isSet("dir")) {
        const QString folder = value("dir");
        line.Directory = folder.isEmpty() ? folder : QFileInfo(folder).absoluteFilePath();
    }

    if (isSet("sections")) {
        TSectionSet set;
        for (const QString& name : Names(value("sections"))) {
            const int index = IndexOf(SectionPaths, name);
            if (index < 0)
                return Refused(QStringLiteral("--sections: нет такого раздела «%1»; есть creo, news, skazki, "
                                              "polemika, sport, ask, politsru, books, movie, fzr")
                                   .arg(name));
            set.Include(index);
        }
        line.Sections = set;
    }

    if (isSet("pictures")) {
        TPictureSet set;
        const QStringList names = Names(value("pictures"));
        if (!(names.size() == 1 && names.first().compare(QStringLiteral("none"), Qt::CaseInsensitive) == 0)) {
            for (const QString& name : names) {
                const int index = IndexOf(PictureMasks, name, 2); // the mask without its "*."
                if (index < 0)
                    return Refused(
                        QStringLiteral("--pictures: нет такого типа картинок «%1»; есть gif, jpg, png или none")
                            .arg(name));
                set.Include(index);
            }
        }
        line.Pictures = set;
    }

    if (isSet("buffer")) {
        line.BufferSize = WholeNumber(value("buffer"), 1, LargestBuffer);
        if (!line.BufferSize)
            return Refused(
                QStringLiteral("--buffer: «%1» не годится; нужно целое число байт от 1 до 65535").arg(value("buffer")));
    }

    if (isSet("site"))
        line.Site = value("site");
    line.Continue = isSet("continue");
    line.Quiet = isSet("quiet");
    return line;
}

} // namespace kelvo::cli
