#include "cli/CommandLine.h"

#include "cli/Usage.h"
#include "net/InternetSession.h"
#include "settings/SettingDeclarations.h"
#include "text/Numbers.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace kelvo::cli {
namespace {

// The refusal text for --from and --to spells this number out, so the two must change together.
constexpr std::int32_t LargestNumber = std::numeric_limits<std::int32_t>::max();

// A whole decimal number within first..last, or nothing.
std::optional<std::int32_t> WholeNumber(const QString& text, std::int32_t first, std::int32_t last)
{
    bool ok = false;
    // Parsed as 64 bits so that a value such as 3000000000 is read whole and then fails the range
    // check instead of wrapping. Empty text or trailing letters clear ok.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < first || value > last)
        return std::nullopt;
    // Loses nothing: the value lies between two 32-bit bounds by now.
    return static_cast<std::int32_t>(value);
}

// Whether the text is a whole decimal number at all, however large.
bool IsWholeNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^\\s*[-+]?\\d+\\s*$"));
    return digits.match(text).hasMatch();
}

// The option of the table that an argument names ("--dir", "-dir", "--dir=x"), if any.
const TOptionUsage* NamedOption(const QString& argument)
{
    if (!argument.startsWith(QLatin1Char('-')))
        return nullptr;
    QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
    name = name.section(QLatin1Char('='), 0, 0);
    for (const TOptionUsage& usage : Options())
        if (QString::fromLatin1(usage.Name.data(), static_cast<qsizetype>(usage.Name.size())) == name)
            return &usage;
    return nullptr;
}

// An option that needs a value followed by another option: the parser
// would take that option for the value ("--search --dir D" searching for
// "--dir").  --search then has no words of its own (they may follow as
// arguments); any other such option is refused by its name.
struct TValueCheck {
    QStringList Arguments;
    QString MissingValue; // "--dir" when it lacks its value
};

TValueCheck CheckValues(const QStringList& arguments)
{
    TValueCheck check{arguments, {}};
    for (qsizetype i = 1; i < check.Arguments.size(); ++i) {
        const QString& argument = check.Arguments[i];
        if (argument == QStringLiteral("--"))
            break;
        const TOptionUsage* option = NamedOption(argument);
        if (option == nullptr || option->Value.English.empty() || argument.contains(QLatin1Char('=')))
            continue;
        const bool last = i + 1 == check.Arguments.size();
        if (!last && NamedOption(check.Arguments[i + 1]) == nullptr) {
            ++i; // its value
            continue;
        }
        if (option->Name == "search") {
            check.Arguments[i] = QStringLiteral("--search=");
            continue;
        }
        if (last)
            break; // the parser says so
        check.MissingValue = QStringLiteral("--")
            + QString::fromLatin1(option->Name.data(), static_cast<qsizetype>(option->Name.size()));
        break;
    }
    return check;
}

// The index of a name in a table, letter case aside, or -1.
template <std::size_t N>
int IndexOf(const std::array<std::string_view, N>& table, const QString& name, std::size_t skip = 0)
{
    for (std::size_t i = 0; i < N; ++i) {
        // substr throws when skip is past the end of the entry, so every entry of the table must
        // have at least skip characters.
        const std::string_view entry = table[i].substr(skip);
        if (QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size())).compare(name, Qt::CaseInsensitive)
            == 0)
            return static_cast<int>(i);
    }
    // Callers must test for a negative result before using it as an index into a set.
    return -1;
}

QStringList Names(const QString& list)
{
    QStringList names;
    // Blanks around names and empty parts are dropped: "creo, news,," gives creo and news. A value
    // of commas alone gives an empty list, which is not an error here.
    for (const QString& name : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!name.trimmed().isEmpty())
            names.push_back(name.trimmed());
    return names;
}

// Seconds with an optional fraction ("0.2", "0,2", "3"), within 0..one day.
std::optional<std::chrono::milliseconds> Seconds(QString text)
{
    text = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    // The C locale keeps the result independent of the user's regional settings; the comma was
    // turned into a point above for the same reason. "0,2" becomes 0.2 and then 200 ms.
    const double seconds = QLocale::c().toDouble(text, &ok);
    // Written as !(seconds >= 0) rather than seconds < 0 so that NaN, which fails every
    // comparison, is refused too.
    if (!ok || !(seconds >= 0) || seconds > 24 * 3600)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// Bytes per second, with a k (1024) or m (1024 * 1024) after them as wget and
// curl take them ("100k", "1.5m"); at least 1.
std::optional<std::uint64_t> Rate(const QString& text)
{
    // The pattern admits no sign and no exponent, so what reaches the conversion is a plain number
    // with at most one fraction and one unit letter.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d+(?:[.,]\\d+)?)\\s*([kKmM]?)\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    double rate = QLocale::c().toDouble(match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    const QString unit = match.captured(2).toLower();
    // "1.5m" gives 1.5 * 1048576 = 1572864.
    rate *= unit == QLatin1String("k") ? 1024.0 : unit == QLatin1String("m") ? 1048576.0 : 1.0;
    // The limits apply after the unit: "0.5" is refused, while "0.5k" passes as 512. The upper
    // limit also keeps the value well inside what llround can return.
    if (!ok || rate < 1 || rate > 1e15)
        return std::nullopt;
    return static_cast<std::uint64_t>(std::llround(rate));
}

// A word as the shell reads it back.
QString ShellWord(const QString& word)
{
    // The pattern needs at least one character, so an empty word is quoted and stays an argument
    // of its own instead of vanishing from the command.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9@%+=:,./_-]+$"));
    if (plain.match(word).hasMatch())
        return word;
#ifdef _WIN32
    return QLatin1Char('"') + QString(word).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
#else
    // Nothing can be escaped inside single quotes, so a quote in the word closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    return QLatin1Char('\'') + QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
#endif
}

// An option of the table (Usage.h) as the parser knows it.
QCommandLineOption ParserOption(const TOptionUsage& usage)
{
    const QString name = QString::fromLatin1(usage.Name.data(), static_cast<qsizetype>(usage.Name.size()));
    // An empty value text in the table marks a flag. The parser then leaves the argument after it
    // alone instead of taking it as a value.
    if (usage.Value.English.empty())
        return QCommandLineOption(name);
    // A value name that is not empty is what makes Qt expect a value; the loop over Repeated
    // relies on the same test.
    return QCommandLineOption(name, QString(), usage.Value.In(TLanguage::English));
}

QCommandLineOption ParserOption(std::string_view name)
{
    // The parser finds options by name, so an option built here stands for the one registered from
    // the same table entry.
    for (const TOptionUsage& usage : Options())
        if (usage.Name == name)
            return ParserOption(usage);
    Q_ASSERT_X(false, "ParserOption", "an option that the table of options lacks");
    return QCommandLineOption(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

TCommandLine Refused(QString why)
{
    // The other fields keep their defaults; whatever the caller had read so far is dropped with
    // its own line.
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
    for (const TOptionUsage& usage : Options())
        parser.addOption(ParserOption(usage));
    const QCommandLineOption from = ParserOption("from");
    const QCommandLineOption to = ParserOption("to");
    const QCommandLineOption dir = ParserOption("dir");
    const QCommandLineOption sections = ParserOption("sections");
    const QCommandLineOption pictures = ParserOption("pictures");
    const QCommandLineOption buffer = ParserOption("buffer");
    const QCommandLineOption site = ParserOption("site");
    const QCommandLineOption connections = ParserOption("connections");
    const QCommandLineOption continueCopy = ParserOption("continue");
    const QCommandLineOption noLibrary = ParserOption("no-library");
    const QCommandLineOption updateLibrary = ParserOption("update-library");
    const QCommandLineOption searchWords = ParserOption("search");
    const QCommandLineOption zim = ParserOption("zim");
    const QCommandLineOption quiet = ParserOption("quiet");
    const QCommandLineOption help = ParserOption("help");
    const QCommandLineOption version = ParserOption("version");
    const QCommandLineOption tries = ParserOption("tries");
    const QCommandLineOption wait = ParserOption("wait");
    const QCommandLineOption limitRate = ParserOption("limit-rate");
    const QCommandLineOption proxy = ParserOption("proxy");
    const QCommandLineOption noProxy = ParserOption("no-proxy");
    const QCommandLineOption newArticles = ParserOption("new");
    const QCommandLineOption newGap = ParserOption("new-gap");

    const TValueCheck values = CheckValues(arguments);
    if (!values.MissingValue.isEmpty())
        return Refused(QStringLiteral("у ключа «%1» нет значения").arg(values.MissingValue));
    if (!parser.parse(values.Arguments)) {
        if (!parser.unknownOptionNames().isEmpty())
            return Refused(QStringLiteral("неизвестный ключ «%1» (список ключей: %2 --help)")
                               .arg(parser.unknownOptionNames().first(), ProgramName()));
        // The only other failure: an option that needs a value ends the arguments.
        return Refused(QStringLiteral("у ключа «%1» нет значения").arg(arguments.last()));
    }
    if (!parser.positionalArguments().isEmpty() && !parser.isSet(searchWords))
        return Refused(QStringLiteral("лишний аргумент «%1» (список ключей: %2 --help)")
                           .arg(parser.positionalArguments().first(), ProgramName()));

    TCommandLine line;
    if (parser.isSet(help)) {
        line.Action = TCommandLine::TAction::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.Action = TCommandLine::TAction::Version;
        return line;
    }
    // An option of an action only with it.
    for (const TOptionUsage& usage : Options()) {
        const QCommandLineOption option = ParserOption(usage);
        if (!usage.Of.empty() && parser.isSet(option) && !parser.isSet(ParserOption(usage.Of)))
            return Refused(QStringLiteral("--%1 бывает только вместе с --%2")
                               .arg(option.names().first(),
                                    QString::fromLatin1(usage.Of.data(), static_cast<qsizetype>(usage.Of.size()))));
    }
    if (parser.isSet(newArticles)) {
        // The range is the one it finds, and it starts after what the folder holds.
        for (const QCommandLineOption* option : {&from, &to, &continueCopy})
            if (parser.isSet(*option))
                return Refused(QStringLiteral("--new сам находит номера после тех, что есть в каталоге: --%1 тут "
                                              "ни к чему")
                                   .arg(option->names().first()));
        line.New = true;
    }
    if (parser.isSet(newGap)) {
        line.NewGap = WholeNumber(parser.value(newGap), 1, MostNewGap);
        if (!line.NewGap)
            return Refused(QStringLiteral("--new-gap: «%1» не годится; нужно целое число от 1 до %2")
                               .arg(parser.value(newGap))
                               .arg(MostNewGap));
    }
    if (parser.isSet(searchWords)) {
        // A search reads the folder only: the options of a download, or of
        // another action, have nothing to do.
        for (const TOptionUsage& usage : Options()) {
            const QCommandLineOption option = ParserOption(usage);
            if (usage.Name != "search" && !usage.WithAction && usage.Place != TOptionUsage::TPlace::Alone
                && parser.isSet(option))
                return Refused(
                    QStringLiteral("--search только ищет в каталоге: --%1 тут ни к чему").arg(option.names().first()));
        }
        line.Action = TCommandLine::TAction::Search;
        line.Query = (QStringList{parser.value(searchWords)} + parser.positionalArguments()).join(QLatin1Char(' '));
    }
    if (parser.isSet(zim)) {
        // The folder is only read and packed: the options of a download,
        // or of another action, have nothing to do.
        for (const TOptionUsage& usage : Options()) {
            const QCommandLineOption option = ParserOption(usage);
            if (usage.Name != "zim" && !usage.WithAction && usage.Place != TOptionUsage::TPlace::Alone
                && parser.isSet(option))
                return Refused(QStringLiteral("--zim только пакует каталог в файл: --%1 тут ни к чему")
                                   .arg(option.names().first()));
        }
        if (parser.value(zim).isEmpty())
            return Refused(QStringLiteral("--zim: не задано имя файла"));
        line.Action = TCommandLine::TAction::Zim;
        line.ZimFile = QFileInfo(parser.value(zim)).absoluteFilePath();
    }
    if (parser.isSet(updateLibrary)) {
        // Without a request: the options of a download have nothing to do.
        for (const TOptionUsage& usage : Options()) {
            const bool ofARun = usage.Place == TOptionUsage::TPlace::Required
                || usage.Place == TOptionUsage::TPlace::Optional;
            const QCommandLineOption option = ParserOption(usage);
            if (ofARun && !usage.WithAction && parser.isSet(option))
                return Refused(QStringLiteral("--update-library ничего не качает: --%1 тут ни к чему")
                                   .arg(option.names().first()));
        }
        line.Action = TCommandLine::TAction::UpdateLibrary;
    }

    // One action at a time (the checks of each above name most pairs).
    QStringList actions;
    for (const TOptionUsage& usage : Options())
        if (usage.Place == TOptionUsage::TPlace::Action && parser.isSet(ParserOption(usage)))
            actions << QStringLiteral("--") + ParserOption(usage).names().first();
    if (actions.size() > 1)
        return Refused(QStringLiteral("%1 и %2 вместе не бывают: что-то одно").arg(actions[0], actions[1]));

    for (const auto& [option, value] : {std::pair{&from, &line.From}, std::pair{&to, &line.To}}) {
        if (!parser.isSet(*option))
            continue;
        *value = WholeNumber(parser.value(*option), 1, LargestNumber);
        if (!*value)
            return Refused(QStringLiteral("--%1: «%2» %3; нужно целое число от 1 до 2147483647")
                               .arg(option->names().first(), parser.value(*option),
                                    IsWholeNumber(parser.value(*option)) ? QStringLiteral("— нет такого номера")
                                                                         : QStringLiteral("не номер")));
    }

    if (parser.isSet(dir)) {
        const QString folder = parser.value(dir);
        if (folder.isEmpty())
            return Refused(QStringLiteral("--dir: пустое имя каталога; укажи каталог, куда сливать"));
        line.Directory = QFileInfo(folder).absoluteFilePath();
    }

    if (parser.isSet(sections)) {
        TSectionSet set;
        for (const QString& name : Names(parser.value(sections))) {
            const int index = IndexOf(SectionPaths, name);
            if (index < 0)
                return Refused(QStringLiteral("--sections: нет такого раздела «%1»; есть creo, news, skazki, "
                                              "polemika, sport, ask, politsru, books, movie, fzr")
                                   .arg(name));
            set.Include(index);
        }
        line.Sections = set;
    }

    if (parser.isSet(pictures)) {
        TPictureSet set;
        const QStringList names = Names(parser.value(pictures));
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

    if (parser.isSet(buffer)) {
        line.BufferSize = WholeNumber(parser.value(buffer), BufferSizeSetting.Least, BufferSizeSetting.Most);
        if (!line.BufferSize)
            return Refused(QStringLiteral("--buffer: «%1» не годится; нужно целое число байт от %2 до %3")
                               .arg(parser.value(buffer), QString::number(BufferSizeSetting.Least),
                                    QString::number(BufferSizeSetting.Most)));
    }

    if (parser.isSet(connections)) {
        line.Connections = WholeNumber(parser.value(connections), 1, MaxConnections);
        if (!line.Connections)
            return Refused(QStringLiteral("--connections: «%1» не годится; нужно целое число от 1 до %2")
                               .arg(parser.value(connections))
                               .arg(MaxConnections));
    }
    if (parser.isSet(tries)) {
        line.Tries = WholeNumber(parser.value(tries), 1, MostTries);
        if (!line.Tries)
            return Refused(
                QStringLiteral("--tries: «%1» не годится; нужно целое число от 1 до 100").arg(parser.value(tries)));
    }
    if (parser.isSet(wait)) {
        line.Wait = Seconds(parser.value(wait));
        if (!line.Wait)
            return Refused(QStringLiteral("--wait: «%1» не годится; нужно число секунд от 0 до 86400, например 0.5")
                               .arg(parser.value(wait)));
    }
    if (parser.isSet(limitRate)) {
        line.LimitRate = Rate(parser.value(limitRate));
        if (!line.LimitRate)
            return Refused(
                QStringLiteral("--limit-rate: «%1» не годится; нужно число байт в секунду, можно с k или m: 200k")
                    .arg(parser.value(limitRate)));
    }
    if (parser.isSet(proxy) && parser.isSet(noProxy))
        return Refused(QStringLiteral("--proxy и --no-proxy друг другу противоречат"));
    if (parser.isSet(proxy))
        line.Proxy = parser.value(proxy);
    line.NoProxy = parser.isSet(noProxy);

    if (parser.isSet(site))
        line.Site = parser.value(site);
    line.Continue = parser.isSet(continueCopy);
    line.NoLibrary = parser.isSet(noLibrary);
    line.Quiet = parser.isSet(quiet);

    // In the order given, each once with the value that counts (the last).
    const std::vector<const QCommandLineOption*> repeated{&sections, &pictures,    &buffer, &site,      &noLibrary,
                                                          &quiet,    &tries,       &wait,   &limitRate, &proxy,
                                                          &noProxy,  &connections, &newGap};
    QStringList seen;
    for (const QString& name : parser.optionNames()) {
        if (seen.contains(name))
            continue;
        seen << name;
        for (const QCommandLineOption* option : repeated) {
            if (option->names().first() != name)
                continue;
            line.Repeated << QStringLiteral("--") + name;
            if (!option->valueName().isEmpty())
                line.Repeated << parser.value(*option);
        }
    }
    return line;
}

QString ContinueCommand(const QString& program, const TCommandLine& line, std::int32_t from, std::int32_t to,
                        const QString& folder)
{
    QStringList words{program};
    words << line.Repeated;
    if (line.New)
        words << QStringLiteral("--new");
    else
        words << QStringLiteral("--continue") << QStringLiteral("--from") << QString::number(from)
              << QStringLiteral("--to") << QString::number(to);
    words << QStringLiteral("--dir") << folder;
    for (QString& word : words)
        word = ShellWord(word);
    return words.join(QLatin1Char(' '));
}

QString UpdateLibraryCommand(const QString& program, const QString& folder)
{
    return QStringList{ShellWord(program), QStringLiteral("--update-library"), QStringLiteral("--dir"),
                       ShellWord(folder)}
        .join(QLatin1Char(' '));
}

} // namespace kelvo::cli
