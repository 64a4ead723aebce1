#include "cli/Usage.h"

#include "cli/CommandLine.h"
#include "cli/CommandLineRun.h"
#include "cli/ConsoleSystem.h"
#include "net/Downloader.h"
#include "settings/SettingDeclarations.h"

#include <QCoreApplication>

#include <cstdint>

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
     {"куда сливать (если его нет, он будет создан)", "the target folder (made when it does not exist)"},
     {"Вместе с ним создаются и каталоги над ним; каталог из последних полей окна должен существовать.",
      "The folders above it are made too; a folder taken from the window's last inputs must exist."},
     true},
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
     {"размер буфера чтения ({buffer-least}..{buffer-most})",
      "the size of the read buffer of one transfer ({buffer-least} to {buffer-most})"},
     {"Окно настроек предлагает степени двойки от {offered-least} до {offered-most}.",
      "The settings dialog offers the powers of two from {offered-least} to {offered-most}."}},
    {"site",
     {"АДРЕС", "URL"},
     TPlace::Optional,
     {"адрес сайта (http:// или https://)", "the site base address (http:// or https://)"},
     {"Абсолютный адрес без запроса.", "An absolute address without a query."},
     true},
    {"connections",
     {"N", "N"},
     TPlace::Optional,
     {"сколько соединений с сайтом держать (1..16, по умолчанию 4); каталог с любым числом выйдет тот же",
      "the connections to the site (1 to 16, default 4); the folder ends the same\n"
      "for every count"},
     {"По стольким соединениям, не больше, заранее качается то, что закачка, скорее всего, попросит "
      "следующим: страницы следующих номеров в том разделе, где она будет искать сперва, и новые картинки "
      "страницы, как только она пришла. Сама закачка идёт по номерам одна за другой и берёт готовые ответы "
      "вместо новых запросов, так что каталог, ImageCache.log, строки и итог те же, что с одним "
      "соединением; сбой, остановка и Ctrl-C оставляют то, что оставило бы одно соединение. Неверные "
      "догадки стоят запросов: на демо-сайте около 15 % сверх одного соединения. --limit-rate действует на все "
      "соединения вместе, с --wait заранее не качается ничего. С --connections 1 запросы те же и в том же "
      "порядке, что у окна.",
      "Over that many connections, never more, it fetches ahead what the run is likely to ask for next: the "
      "pages of the next numbers in the section the run tries first, and the new pictures of a page once it "
      "is in. The run itself works through the numbers one after another and takes those answers over "
      "instead of asking again, so the folder, ImageCache.log, the lines and the summary are those of one "
      "connection; a failure, a stop and Ctrl-C leave what one connection would have left. Wrong guesses "
      "cost requests: about 15 % beyond one connection on the demo site. --limit-rate holds for all connections "
      "together; with --wait nothing is fetched ahead. With --connections 1 the requests are the window's, in "
      "its order."}},
    {"continue",
     {},
     TPlace::Optional,
     {"докачать: номера, чья страница уже есть в каталоге, и картинки, которые уже лежат в images, не "
      "качать",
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
    {"no-library",
     {},
     TPlace::Optional,
     {"страницы как их отдал сайт: ссылки между слитыми\n"
      "статьями не трогать, index.html не писать",
      "keep the pages as the site gave them: no link between them is changed\n"
      "and no index is written"},
     {"То же для каждой закачки делает сохранённое значение OfflineLibrary=0 группы [Settings].",
      "The stored value OfflineLibrary=0 of the group [Settings] does the same for every run."}},
    {"update-library",
     {},
     TPlace::Action,
     {"только связать страницы и переписать index.html",
      "point the links of every page of the folder into the copy and write its index, without any request"},
     {"Например, для каталога, слитого с --no-library. Ссылки на статьи, которых в каталоге нет, получают "
      "адрес --site, иначе тот, что называет запись каталога images/kelvo32→library.txt, иначе действующий. "
      "Каталог занят, как его занимает закачка: каталог, в который качает закачка, отвергается (код выхода "
      "64), и так же закачка в каталог, пока он занят.",
      "For example for a folder copied with --no-library. Links to articles the folder lacks get the address "
      "of --site, else the one the folder's record images/kelvo32→library.txt names, else the address in "
      "force. The folder is held as a run holds it: a folder that a run is copying into is refused (exit "
      "status 64), and so is a run into the folder meanwhile."},
     false,
     {"ничего не качая, связать ссылками все страницы\n"
      "каталога и переписать его index.html",
      "without any request, link the pages of the folder\n"
      "and rewrite its index.html"}},
    {"search",
     {"СЛОВА", "words"},
     TPlace::Action,
     {"найти статьи копии (код выхода 0 нашлось, 1 нет)",
      "find the articles of the copy with all the words (exit status 0 found, 1 nothing)"},
     {"Слово находит все свои формы, какие есть в копии («тёщу» — «тёща», «тёщи»), а слово, которого в копии "
      "нет, — слова, которые с него начинаются; без разницы больших и малых букв, «ё» и «е»; в заголовке, "
      "тексте и каментах статьи, не в разметке и не в том, что сайт повторяет на каждой странице (меню, "
      "подвал). Слова после ключей тоже ищутся. Лучшие сначала: больше слов в самой статье, а не в каментах, "
      "потом в заголовке, потом в том виде, как набраны, потом номер побольше. Каталог только читается; --site "
      "тут ничего не меняет. То же ищет поле поиска в index.html каталога.",
      "A word finds all of its forms that the copy holds (\"тёщу\": \"тёща\", \"тёщи\"), a word the copy "
      "does not hold the words that begin with it; letter case aside, with \"ё\" taken as \"е\"; in the "
      "title, the text and the comments of an article, not in its markup nor in what the site repeats on every "
      "page (the menu, the footer). Words after the options are looked for too. Best first: more words in the "
      "article itself rather than its comments, then in the title, then as typed, then the higher number. The "
      "folder is only read; --site changes nothing here. The search box of the folder's index.html finds the "
      "same."},
     false,
     {"найти в копии статьи со всеми словами (в любой\n"
      "их форме или их началами): номер, раздел, заголовок, файл",
      "find the articles of the copy with all the words (in any of their forms,\n"
      "or their beginnings): number, section, title, file"}},
    {"zim",
     {"ФАЙЛ", "file"},
     TPlace::Action,
     {"сложить копию в один ZIM-файл для Kiwix (телефон, планшет, компьютер)",
      "write the copy as one ZIM file for Kiwix (phones, tablets, desktops)"},
     {"Ничего не качая: все статьи каталога, его index.html (главная страница) и страницы разделов, картинки "
      "и стиль, которые страницы показывают, страницы в UTF-8, с полнотекстовым поиском и поиском по "
      "заголовкам (русский язык, с формами слов). Ссылка, которой в файле некуда вести, ведёт на сайт: --site, "
      "иначе адрес из записи каталога images/kelvo32→library.txt, иначе действующий; картинка не из копии "
      "выпадает. Каталог занят, как его занимает закачка, пока файл пишется; файл пишется под временным "
      "именем рядом и получает своё имя только целым, так что остановка или сбой оставляют прежний файл. "
      "Каталог без слитых статей или без index.html (слитый с --no-library: сначала --update-library) "
      "отвергается (код выхода 64). Файл копируют на телефон и открывают в Kiwix.",
      "Without any request: every article of the folder, its index.html (the main page) and section pages, "
      "the pictures and the stylesheet the pages show, the pages in UTF-8, with a full-text and a title "
      "search (Russian, with word forms). A link that leads to nothing in the file leads to the site: --site, "
      "else the address the folder's record images/kelvo32→library.txt names, else the address in force; a "
      "picture from outside the copy is left out. The folder is held as a run holds it while the file is "
      "written; the file is written under a partial name beside it and takes its name only once complete, so "
      "a stop or a failure leaves the earlier file. A folder without articles or without index.html (copied "
      "with --no-library: run --update-library first) is refused (exit status 64). Copy the file to a phone "
      "and open it in Kiwix."},
     false,
     {"ничего не качая, сложить копию в один ZIM-файл\n"
      "с поиском: читать в Kiwix на телефоне",
      "without any request, write the copy as one ZIM file\n"
      "with its search, to read in Kiwix on a phone"}},
    {.Name = "new",
     .Value = {},
     .Place = TPlace::Action,
     .Summary = {"докачать новое: с номера после последнего в каталоге до самой новой статьи сайта",
                 "copy what is new: from the number after the highest the folder holds up to the newest article "
                 "of the site"},
     .Details = {"Самая новая статья — последняя, за которой идут --new-gap (обычно 50) пустых номеров подряд; "
                 "дальше неё ничего не сохраняется и не считается. Адрес сайта — --site, иначе тот, что называет "
                 "запись каталога images/kelvo32→library.txt, иначе действующий. В каталоге уже должна быть копия "
                 "(хоть одна статья). --from, --to и --continue тут ни к чему, остальные ключи — как у закачки, "
                 "и каталог занят так же. Код выхода 0 и когда новое было (последняя строка «Новых статей: N»), и "
                 "когда его нет («Нового нет»), так что годится для cron.",
                 "The newest article is the last one followed by --new-gap (50 by default) absent numbers in a row; "
                 "nothing past it is saved or counted. The site address is --site, else the one the folder's record "
                 "images/kelvo32→library.txt names, else the address in force. The folder must hold a copy already "
                 "(at least one article). --from, --to and --continue have nothing to do here, the other options "
                 "are a run's, and the folder is held as a run holds it. The exit status is 0 both when something "
                 "was new (the last line \"Новых статей: N\") and when nothing was (\"Нового нет\"), so it can "
                 "run from cron."},
     .Does = {"докачать новое: от последнего номера в каталоге до самой новой статьи сайта",
              "copy what is new: from the number after the highest of the folder up to the newest article of the "
              "site"},
     .RunOptions = true},
    {.Name = "new-gap",
     .Value = {"N", "N"},
     .Place = TPlace::Optional,
     .Summary = {"сколько пустых номеров подряд значат, что новее статей нет (1..{new-gap-most}, обычно "
                 "{new-gap-default})",
                 "how many absent numbers in a row mean that there is nothing newer (1 to {new-gap-most}, default "
                 "{new-gap-default})"},
     .Details = {"Пустой номер — тот, которого нет ни в одном включённом разделе. Промежутки покороче среди "
                 "нового проходятся насквозь.",
                 "A number is absent when no enabled section has it. Shorter gaps among the new articles are "
                 "walked through."},
     .Of = "new"},
    {"quiet", {}, TPlace::Optional, {"писать только ошибки", "print only errors"}, {}, true},
    {"tries",
     {"N", "N"},
     TPlace::Optional,
     {"попыток на каждый файл (1..100, обычно 3): после отказа в соединении, обрыва, тайм-аута, ответа "
      "429, 500, 502, 503 или 504 ещё раз через 1, 2, 4... с (не больше 60 с) или через сколько просит "
      "Retry-After",
      "attempts per page or picture (1 to 100, default 3): after a connection refused,\n"
      "reset or cut, a time-out or the answers 429, 500, 502, 503 and 504 once more\n"
      "after 1, 2, 4... s (at most 60 s) or after what Retry-After asks for"},
     {"Retry-After — секунды или дата, тоже не больше 60 с. Другие ответы (404, 403, ...), хост, которого не "
      "знает резолвер, и слишком большой ответ второй раз не спрашиваются; с --tries 1 первая же неудача "
      "кончает закачку. Каждый повтор — строка в стандартном выводе ошибок (кроме --quiet), итог их считает. "
      "Окно всегда пробует один раз.",
      "Retry-After is seconds or a date, at most 60 s too. Other answers (404, 403, ...), a host the resolver "
      "does not know and an answer too large are not asked again; with --tries 1 the first failure ends the "
      "run. Each retry is a line on standard error (not with --quiet); the summary counts them. The window "
      "always tries once."}},
    {"wait",
     {"СЕКУНД", "seconds"},
     TPlace::Optional,
     {"пауза между запросами (можно 0.5)", "the pause between two requests (fractions allowed)"},
     {"От конца одного запроса до начала следующего, от 0 до 86400 с.",
      "From the end of one request to the start of the next, 0 to 86400 s."}},
    {"limit-rate",
     {"СКОРОСТЬ", "rate"},
     TPlace::Optional,
     {"не больше стольких байт в секунду на всю закачку\n"
      "(можно 100k, 1.5m)",
      "at most so many bytes per second over the whole run (100k, 1.5m)"},
     {"k умножает на 1024, m — на 1048576.", "k multiplies by 1024, m by 1048576."}},
    {"proxy",
     {"АДРЕС", "URL"},
     TPlace::Optional,
     {"все запросы через этот прокси", "send every request through this proxy"},
     {"http://, https://, socks4://, socks4a://, socks5:// или socks5h://; без схемы — http://. Порт нужен "
      "всегда (сервер:порт). Важнее переменных окружения http_proxy, https_proxy и no_proxy.",
      "http://, https://, socks4://, socks4a://, socks5:// or socks5h://; without a scheme http://. The port "
      "is always needed (host:port). It overrides the environment's http_proxy, https_proxy and no_proxy."}},
    {"no-proxy",
     {},
     TPlace::Optional,
     {"без прокси, что бы ни стояло в окружении", "connect directly, whatever the environment says"},
     {}},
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
     {"Неизвестный раздел или тип картинок, каталог не годится или его нельзя создать, в каталог качает другая "
      "закачка, ни одного раздела, диапазон не число, негодный адрес сайта или прокси, встроенный адрес-пример "
      "вместо сайта, для --zim каталог без копии, или ключей нет вовсе у программы без окна; одна строка в "
      "стандартном выводе ошибок.",
      "An unknown section or picture type, an unusable folder or one that cannot be made, a folder that another "
      "run is copying into, no section, a range that is not a number, an unusable site address or proxy, the "
      "example address built into the program instead of a site, a folder that holds no copy for --zim, or no "
      "options at all for the program without a window; one line on standard error."}},
    {InterruptedExitStatus, {"прервано", "the run was interrupted"}, {}},
};

// Counted from 0: "  --dir КАТАЛОГ" takes 15 characters and is filled up with 16 blanks.
constexpr int HelpColumn = 31; // where the texts of the option list begin
// Holds for AppendWrapped alone, whose lines reach at most 79 characters unless a single word is
// longer.
constexpr int HelpWidth = 80;

// The tables are UTF-8, and all measuring is done on the converted text: "КАТАЛОГ" is 14 bytes but
// 7 characters, so counting bytes would push the columns out of line.
QString Utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The values from the declaration of the settings that the texts state,
// written in them as "{name}".
struct TSettingValue {
    // The braces belong to the name, so that replacing it takes them away too.
    std::string_view Placeholder;
    std::int32_t Value;
};
constexpr TSettingValue SettingValues[] = {
    {"{buffer-least}", BufferSizeSetting.Least},
    {"{buffer-most}", BufferSizeSetting.Most},
    {"{offered-least}", OfferedBufferSizes.front()},
    {"{offered-most}", OfferedBufferSizes.back()},
    {"{new-gap-default}", DefaultNewGap},
    {"{new-gap-most}", MostNewGap},
};

QString WithSettingValues(QString text)
{
    // Spares texts without a placeholder the search for each name.
    if (!text.contains(QLatin1Char('{')))
        return text;
    // One pass is enough: the values put in are plain numbers and cannot form another placeholder.
    for (const TSettingValue& setting : SettingValues)
        text.replace(Utf8(setting.Placeholder), QString::number(setting.Value));
    return text;
}

// "--name value" as the user types it.
QString OptionWords(const TOptionUsage& option)
{
    QString words = QStringLiteral("--") + Utf8(option.Name);
    // The Russian placeholder decides for both languages whether there is a value, so a row must
    // fill in both or neither. "from" gives "--from N", "continue" just "--continue".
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
            line += (line.isEmpty() || line.endsWith(QLatin1Char(' ')) ? QString() : QStringLiteral(" ")) + word;
        }
    }
    text += line + QLatin1Char('\n');
}

// A left column and a text of one or more lines beside it: each line of
// the text goes on as many lines as it needs to stay within the width.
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
    const QString indent(HelpColumn, QLatin1Char(' '));
    for (const QString& line : right.split(QLatin1Char('\n'))) {
        QString wrapped;
        AppendWrapped(wrapped, line.split(QLatin1Char(' '), Qt::SkipEmptyParts), column.leftJustified(HelpColumn),
                      indent);
        text += wrapped;
        column.clear();
    }
}

} // namespace

QString TText::In(TLanguage language) const
{
    // Both languages take the same path, so no caller has to replace the placeholders. Any
    // language other than Russian gets the English text.
    return WithSettingValues(Utf8(language == TLanguage::Russian ? Russian : English));
}

std::span<const TOptionUsage> Options()
{
    // The span points into a table that lasts as long as the process, so callers may keep it and
    // the texts it leads to.
    return OptionTable;
}

std::span<const TExitStatusUsage> ExitStatuses()
{
    return ExitStatusTable;
}

TText RunOptionsText()
{
    return {"ключи закачки", "run options"};
}

QString ProgramName()
{
    // Usable before a QCoreApplication exists, for instance for an early error line; then, and
    // when the application has no name, the fixed name stands in.
    const QString name = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    return name.isEmpty() ? QStringLiteral("kelvo32") : name;
}

QString HelpText(const QString& program, TProgramKind kind)
{
    QString text = QStringLiteral("Использование:\n");
    if (kind == TProgramKind::WithWindow)
        AppendRow(text, program, QStringLiteral("окно программы"));
    const QString indent(3 + program.size(), QLatin1Char(' '));
    QStringList run;
    QStringList withAction;
    QStringList alone;
    for (const TOptionUsage& option : Options()) {
        if (!option.Of.empty())
            continue; // on the line of its action
        if (option.Place == TPlace::Alone)
            alone.push_back(QStringLiteral("--") + Utf8(option.Name));
        else if (option.Place == TPlace::Required)
            run.push_back(OptionWords(option));
        else if (option.Place == TPlace::Optional)
            run.push_back(QLatin1Char('[') + OptionWords(option) + QLatin1Char(']'));
        if (option.WithAction)
            withAction.push_back(QLatin1Char('[') + OptionWords(option) + QLatin1Char(']'));
    }
    AppendWrapped(text, run, QStringLiteral("  ") + program, indent);
    AppendRow(text, QString(), QStringLiteral("одна закачка без окна, потом выход"));
    for (const TOptionUsage& action : Options()) {
        if (action.Place != TPlace::Action)
            continue;
        QStringList words;
        for (const TOptionUsage& option : Options())
            if (option.Of == action.Name)
                words.push_back(QLatin1Char('[') + OptionWords(option) + QLatin1Char(']'));
        if (action.RunOptions)
            words.push_back(QLatin1Char('[') + RunOptionsText().In(TLanguage::Russian) + QLatin1Char(']'));
        else
            words += withAction;
        AppendWrapped(text, words, QStringLiteral("  ") + program + QLatin1Char(' ') + OptionWords(action), indent);
        AppendRow(text, QString(), action.Does.In(TLanguage::Russian));
    }
    AppendRow(text, program + QLatin1Char(' ') + alone.join(QStringLiteral(" | ")), QString());

    text += QStringLiteral("\nКлючи:\n");
    for (const TOptionUsage& option : Options())
        AppendRow(text, OptionWords(option), option.Summary.In(TLanguage::Russian));

    text += QLatin1Char('\n');
    for (const char* paragraph :
         {"Что не задано — из настроек и последних полей окна (их запись не меняется).",
          "После каждой закачки ссылки между слитыми статьями ведут в каталог, а index.html в нём открывает копию "
          "без сети (выключается OfflineLibrary=0 в настройках).",
          "Адрес сайта: --site, или KELVO_SITE_URL, или SiteUrl настроек, или встроенный.",
          "Прокси: --proxy, иначе http_proxy и https_proxy с исключениями no_proxy (или HTTP_PROXY, HTTPS_PROXY, "
          "NO_PROXY), как у curl и wget."})
        AppendWrapped(text, QString::fromUtf8(paragraph).split(QLatin1Char(' ')), QString(), QString());
    text += QLatin1Char('\n');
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
