#include "cli/Usage.h"

#include "cli/CommandLineRun.h"
#include "cli/ConsoleSystem.h"
#include "net/Downloader.h"

#include <QCoreApplication>

namespace kelvo::cli {
namespace {

using TPlace = TOptionUsage::TPlace;

constexpr TOptionUsage OptionTable[] = {
    {"from",
     {"N", "N"},
     TPlace::Required,
     {"первый номер (1..2147483647)", "the first article number (1 to 2147483647)"},
     {}},
    {"to",
     {"N", "N"},
     TPlace::Required,
     {"последний номер (1..2147483647)", "the last article number (1 to 2147483647)"},
     {"Диапазон можно задать и задом наперёд, как в окне.", "The range may be given backwards, as in the window."}},
    {"dir",
     {"КАТАЛОГ", "folder"},
     TPlace::Required,
     {"куда сливать", "the target folder"},
     {"Каталог должен существовать.", "It must exist."}},
    {"sections",
     {"раздел,...", "section,..."},
     TPlace::Optional,
     {"где искать; разделы пробуются всегда в порядке\n"
      "creo news skazki polemika sport ask politsru books movie fzr",
      "the sections to search, by the path segments of the site; they are always tried in the order\n"
      "creo news skazki polemika sport ask politsru books movie fzr"},
     {}},
    {"pictures",
     {"gif,jpg,png|none", "gif,jpg,png|none"},
     TPlace::Optional,
     {"какие картинки качать; none — одни страницы", "the picture types to download; none for the pages alone"},
     {}},
    {"buffer",
     {"БАЙТ", "bytes"},
     TPlace::Optional,
     {"размер буфера чтения (1..65535)", "the size of the read buffer of one transfer (1 to 65535)"},
     {"Окно настроек предлагает степени двойки от 64 до 32768.",
      "The settings dialog offers the powers of two from 64 to 32768."}},
    {"site",
     {"АДРЕС", "URL"},
     TPlace::Optional,
     {"адрес сайта (http:// или https://)", "the site base address (http:// or https://)"},
     {"Абсолютный адрес без запроса.", "An absolute address without a query."}},
    {"continue",
     {},
     TPlace::Optional,
     {"докачать: номера, чья страница уже есть в каталоге,\n"
      "и картинки, которые уже лежат в images, не качать",
      "continue a copy in the same folder: skip the numbers whose page the folder holds\n"
      "already and the pictures that lie in images already"},
     {"Номер пропускается без запроса, если его страница уже есть в каталоге в любом включённом разделе; "
      "картинка — если её знает запись images/kelvo32→index.txt и она лежит в каталоге. Сначала качаются "
      "картинки, которые запись знает, а в каталоге их нет. Всё остальное — обычная закачка, так что "
      "прерванная закачка, продолженная по тому же диапазону, кончается теми же файлами, что и непрерванная. "
      "В конце печатается, сколько номеров и картинок пропущено.",
      "A number is skipped without a request when its page is in the folder in any enabled section, a picture "
      "when the record images/kelvo32→index.txt knows it and the folder holds it. First the pictures that the "
      "record knows and the folder lacks are fetched. Everything else is an ordinary run, so a stopped run "
      "continued over the same range ends with the files of one never stopped. At the end it prints how many "
      "numbers and pictures were skipped."}},
    {"quiet", {}, TPlace::Optional, {"писать только ошибки", "print only errors"}, {}},
    {"help", {}, TPlace::Alone, {"справка по ключам", "print the options and exit"}, {}},
    {"version", {}, TPlace::Alone, {"версия программы", "print the version and exit"}, {}},
};

constexpr TExitStatusUsage ExitStatusTable[] = {
    {DoneExitStatus, {"всё слито", "the range was done"}, {}},
    {static_cast<int>(TFetchResult::NetworkFailure), {"ошибка сети", "the last fetch failed on the network"}, {}},
    {static_cast<int>(TFetchResult::ProgramError), {"ошибка программы", "the last fetch failed in the program"}, {}},
    {static_cast<int>(TFetchResult::FileNotFound), {"файл не найден", "the last fetch found no file"}, {}},
    {SaveFailedExitStatus,
     {"не удалось записать на диск", "a file could not be saved"},
     {"Сообщение — в стандартном выводе ошибок.", "The message is on standard error."}},
    {RefusedExitStatus,
     {"неверные ключи или каталог", "the options were refused before any request"},
     {"Неизвестный раздел или тип картинок, нет каталога или он не годится, ни одного раздела, диапазон не "
      "число, негодный адрес сайта, или ключей нет вовсе у программы без окна; одна строка в стандартном "
      "выводе ошибок.",
      "An unknown section or picture type, a missing or unusable folder, no section, a range that is not a "
      "number, an unusable site address, or no options at all for the program without a window; one line on "
      "standard error."}},
    {InterruptedExitStatus, {"прервано", "the run was interrupted"}, {}},
};

constexpr int HelpColumn = 31; // where the texts of the option list begin
constexpr int HelpWidth = 80;

QString Utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "--name value" as the user types it.
QString OptionWords(const TOptionUsage& option)
{
    QString words = QStringLiteral("--") + Utf8(option.Name);
    if (!option.Value.Russian.empty())
        words += QLatin1Char(' ') + option.Value.In(TLanguage::Russian);
    return words;
}

// Appends the words to the text, starting a new line indented by indent
// whenever the line would grow past the width.
void AppendWrapped(QString& text, const QStringList& words, const QString& first, const QString& indent)
{
    QString line = first;
    for (const QString& word : words) {
        if (line.size() > indent.size() && line.size() + 1 + word.size() >= HelpWidth) {
            text += line + QLatin1Char('\n');
            line = indent + word;
        } else {
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
    }
    text += line + QLatin1Char('\n');
}

// A left column and a text of one or more lines beside it.
void AppendRow(QString& text, const QString& left, const QString& right)
{
    QString column = QStringLiteral("  ") + left;
    if (right.isEmpty()) {
        text += column + QLatin1Char('\n');
        return;
    }
    if (column.size() >= HelpColumn) {
        text += column + QLatin1Char('\n');
        column.clear();
    }
    for (const QString& line : right.split(QLatin1Char('\n'))) {
        text += column.leftJustified(HelpColumn) + line + QLatin1Char('\n');
        column.clear();
    }
}

} // namespace

QString TText::In(TLanguage language) const
{
    return Utf8(language == TLanguage::Russian ? Russian : English);
}

std::span<const TOptionUsage> Options()
{
    return OptionTable;
}

std::span<const TExitStatusUsage> ExitStatuses()
{
    return ExitStatusTable;
}

QString ProgramName()
{
    const QString name = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    return name.isEmpty() ? QStringLiteral("kelvo32") : name;
}

QString HelpText(const QString& program, TProgramKind kind)
{
    QString text = QStringLiteral("Использование:\n");
    if (kind == TProgramKind::WithWindow)
        AppendRow(text, program, QStringLiteral("окно программы"));
    QStringList run;
    QStringList alone;
    for (const TOptionUsage& option : Options()) {
        if (option.Place == TPlace::Alone)
            alone.push_back(QStringLiteral("--") + Utf8(option.Name));
        else
            run.push_back(option.Place == TPlace::Optional ? QLatin1Char('[') + OptionWords(option) + QLatin1Char(']')
                                                           : OptionWords(option));
    }
    AppendWrapped(text, run, QStringLiteral("  ") + program, QString(3 + program.size(), QLatin1Char(' ')));
    AppendRow(text, QString(), QStringLiteral("одна закачка без окна, потом выход"));
    AppendRow(text, program + QLatin1Char(' ') + alone.join(QStringLiteral(" | ")), QString());

    text += QStringLiteral("\nКлючи:\n");
    for (const TOptionUsage& option : Options())
        AppendRow(text, OptionWords(option), option.Summary.In(TLanguage::Russian));

    text += QStringLiteral("\nЧто не задано, берётся из настроек и последних полей окна (их запись не меняется).\n"
                           "Адрес сайта: --site, иначе KELVO_SITE_URL, иначе SiteUrl из настроек, иначе встроенный.\n"
                           "\n");
    // One exit status and its meaning are never split across lines.
    QStringList statuses{QStringLiteral("Код выхода:")};
    const auto table = ExitStatuses();
    for (std::size_t i = 0; i < table.size(); ++i)
        statuses.push_back(QString::number(table[i].Status) + QLatin1Char(' ') + table[i].Summary.In(TLanguage::Russian)
                           + QLatin1Char(i + 1 < table.size() ? ';' : '.'));
    AppendWrapped(text, statuses, QString(), QString());
    return text;
}

} // namespace kelvo::cli
