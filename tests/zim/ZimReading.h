// A ZIM file read back with libzim's reader, as the tests look at it: its
// entries, and the references of its pages that lead nowhere.  The
// references are found and resolved here on their own (regular
// expressions, QUrl), not with the writer's code.
#pragma once

#include <zim/archive.h>
#include <zim/item.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <string>

namespace kelvo::test {

struct TZimEntry {
    std::string Title;
    std::string MimeType;
    std::string Data;
};

// Every entry of the ZIM by its path (the user's entries: not the metadata).
inline std::map<std::string, TZimEntry> ZimEntries(const zim::Archive& archive)
{
    std::map<std::string, TZimEntry> entries;
    for (const zim::Entry& entry : archive.iterByPath()) {
        const zim::Item item = entry.getItem(true);
        entries[entry.getPath()] = {entry.getTitle(), item.getMimetype(), std::string(item.getData())};
    }
    return entries;
}

// "page: reference" for every reference of every page that leads inside
// the ZIM to no entry, and for every one that would load a part of the
// page from outside it (an external picture, stylesheet, script, frame).
inline QStringList ReferencesLeadingNowhere(const zim::Archive& archive)
{
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression script(QStringLiteral("(<script\\b[^>]*>).*?</script\\s*>"),
                                           QRegularExpression::DotMatchesEverythingOption
                                               | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<([a-zA-Z]+)\\b([^>]*)>"));
    static const QRegularExpression attribute(
        QStringLiteral(
            "(?:^|\\s)(href|src|background|action|lowsrc|poster)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList nowhere;
    for (const zim::Entry& entry : archive.iterByPath()) {
        const zim::Item item = entry.getItem(true);
        if (item.getMimetype().find("text/html") == std::string::npos)
            continue;
        QString page = QString::fromUtf8(std::string(item.getData()));
        page.remove(comment).replace(script, QStringLiteral("\\1"));
        const QString path = QString::fromStdString(entry.getPath());
        const QUrl base(QStringLiteral("http://zim.invalid/") + path);
        for (auto tags = tag.globalMatch(page); tags.hasNext();) {
            const QRegularExpressionMatch element = tags.next();
            const QString name = element.captured(1).toLower();
            for (auto values = attribute.globalMatch(element.captured(2)); values.hasNext();) {
                const QRegularExpressionMatch found = values.next();
                const QString kind = found.captured(1).toLower();
                QString value = found.captured(2) + found.captured(3) + found.captured(4);
                value.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
                    .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
                value = value.trimmed();
                if (value.isEmpty() || value.startsWith(QLatin1Char('#')))
                    continue;
                const QUrl url = base.resolved(QUrl(value, QUrl::TolerantMode));
                const bool loaded = (kind != QLatin1String("href") && kind != QLatin1String("action"))
                    || name == QLatin1String("link");
                if (url.host() == QLatin1String("zim.invalid")) {
                    const std::string target = url.path(QUrl::FullyDecoded).mid(1).toStdString();
                    if (!archive.hasEntryByPath(target))
                        nowhere << path + QStringLiteral(": ") + value;
                } else if (loaded && url.scheme() != QLatin1String("data")) {
                    nowhere << path + QStringLiteral(": loads ") + value;
                }
            }
        }
    }
    return nowhere;
}

} // namespace kelvo::test
