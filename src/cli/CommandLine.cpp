#include "cli/CommandLine.h"

#include "net/InternetSession.h"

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

QString HelpText()
{
    return QStringLiteral(
        "Использование:\n"
        "  kelvo32                      окно программы\n"
        "  kelvo32 --from N --to N --dir КАТАЛОГ [--sections creo,news,politsru]\n"
        "          [--pictures gif,jpg,png|none] [--buffer БАЙТ] [--site АДРЕС] [--connections N]\n"
        "          [--continue] [--no-library] [--quiet]\n"
        "                               одна закачка без окна, потом выход\n"
        "  kelvo32 --update-library [--dir КАТАЛОГ] [--site АДРЕС] [--quiet]\n"
        "                               ничего не качая, связать ссылками все страницы\n"
        "                               каталога и переписать его index.html\n"
        "  kelvo32 --help | --version\n"
        "\n"
        "Ключи:\n"
        "  --from N                     первый номер (1..2147483647)\n"
        "  --to N                       последний номер (1..2147483647)\n"
        "  --dir КАТАЛОГ                куда сливать\n"
        "  --sections creo,news,...     где искать; разделы пробуются всегда в порядке\n"
        "                               creo news skazki polemika sport ask politsru books movie fzr\n"
        "  --pictures gif,jpg,png|none  какие картинки качать\n"
        "  --buffer БАЙТ                размер буфера чтения (1..65535)\n"
        "  --site АДРЕС                 адрес сайта (http:// или https://)\n"
        "  --connections N              сколько соединений с сайтом держать (1..16, по умолчанию 4);\n"
        "                               что попадёт в каталог, от этого не меняется\n"
        "  --continue                   докачать: номера, чья страница уже есть в каталоге,\n"
        "                               и картинки, которые уже лежат в images, не качать\n"
        "  --no-library                 страницы как их отдал сайт: ссылки между слитыми\n"
        "                               статьями не трогать, index.html не писать\n"
        "  --update-library             только связать страницы и переписать index.html\n"
        "  --quiet                      писать только ошибки\n"
        "  --help                       эта справка\n"
        "  --version                    версия\n"
        "\n"
        "Что не задано, берётся из настроек и последних полей окна (их запись не меняется).\n"
        "После каждой закачки ссылки между слитыми статьями ведут в каталог, а index.html\n"
        "в нём открывает копию без сети (выключается OfflineLibrary=0 в настройках).\n"
        "Адрес сайта: --site, иначе KELVO_SITE_URL, иначе SiteUrl из настроек, иначе встроенный.\n"
        "\n"
        "Код выхода: 0 всё слито; 1 ошибка сети; 2 ошибка программы; 3 файл не найден;\n"
        "4 не удалось записать на диск; 64 неверные ключи или каталог; 130 прервано.\n");
}

TCommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption from(QStringLiteral("from"), QString(), QStringLiteral("N"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("N"));
    const QCommandLineOption dir(QStringLiteral("dir"), QString(), QStringLiteral("folder"));
    const QCommandLineOption sections(QStringLiteral("sections"), QString(), QStringLiteral("names"));
    const QCommandLineOption pictures(QStringLiteral("pictures"), QString(), QStringLiteral("names"));
    const QCommandLineOption buffer(QStringLiteral("buffer"), QString(), QStringLiteral("bytes"));
    const QCommandLineOption site(QStringLiteral("site"), QString(), QStringLiteral("address"));
    const QCommandLineOption connections(QStringLiteral("connections"), QString(), QStringLiteral("N"));
    const QCommandLineOption continueCopy(QStringLiteral("continue"));
    const QCommandLineOption noLibrary(QStringLiteral("no-library"));
    const QCommandLineOption updateLibrary(QStringLiteral("update-library"));
    const QCommandLineOption quiet(QStringLiteral("quiet"));
    const QCommandLineOption help(QStringLiteral("help"));
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({from, to, dir, sections, pictures, buffer, site, connections, continueCopy, noLibrary,
                       updateLibrary, quiet, help, version});

    if (!parser.parse(arguments)) {
        if (!parser.unknownOptionNames().isEmpty())
            return Refused(QStringLiteral("неизвестный ключ «%1» (список ключей: kelvo32 --help)")
                               .arg(parser.unknownOptionNames().first()));
        // The only other failure: an option that needs a value ends the arguments.
        return Refused(QStringLiteral("у ключа «%1» нет значения").arg(arguments.last()));
    }
    if (!parser.positionalArguments().isEmpty())
        return Refused(QStringLiteral("лишний аргумент «%1» (список ключей: kelvo32 --help)")
                           .arg(parser.positionalArguments().first()));

    TCommandLine line;
    if (parser.isSet(help)) {
        line.Action = TCommandLine::TAction::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.Action = TCommandLine::TAction::Version;
        return line;
    }
    if (parser.isSet(updateLibrary)) {
        // Without a request: the options of a download have nothing to do.
        for (const QCommandLineOption* option :
             {&from, &to, &sections, &pictures, &buffer, &connections, &continueCopy, &noLibrary})
            if (parser.isSet(*option))
                return Refused(QStringLiteral("--update-library ничего не качает: --%1 тут ни к чему")
                                   .arg(option->names().first()));
        line.Action = TCommandLine::TAction::UpdateLibrary;
    }

    for (const auto& [option, value] : {std::pair{&from, &line.From}, std::pair{&to, &line.To}}) {
        if (!parser.isSet(*option))
            continue;
        *value = WholeNumber(parser.value(*option), 1, LargestNumber);
        if (!*value)
            return Refused(QStringLiteral("--%1: «%2» не номер; нужно целое число от 1 до 2147483647")
                               .arg(option->names().first(), parser.value(*option)));
    }

    if (parser.isSet(dir)) {
        const QString folder = parser.value(dir);
        line.Directory = folder.isEmpty() ? folder : QFileInfo(folder).absoluteFilePath();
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
        line.BufferSize = WholeNumber(parser.value(buffer), 1, LargestBuffer);
        if (!line.BufferSize)
            return Refused(QStringLiteral("--buffer: «%1» не годится; нужно целое число байт от 1 до 65535")
                               .arg(parser.value(buffer)));
    }

    if (parser.isSet(connections)) {
        line.Connections = WholeNumber(parser.value(connections), 1, MaxConnections);
        if (!line.Connections)
            return Refused(QStringLiteral("--connections: «%1» не годится; нужно целое число от 1 до %2")
                               .arg(parser.value(connections))
                               .arg(MaxConnections));
    }

    if (parser.isSet(site))
        line.Site = parser.value(site);
    line.Continue = parser.isSet(continueCopy);
    line.NoLibrary = parser.isSet(noLibrary);
    line.Quiet = parser.isSet(quiet);
    return line;
}

} // namespace kelvo::cli
