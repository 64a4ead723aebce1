#include "cli/ProxyEnvironment.h"

#include <QStringList>
#include <QUrl>
#include <QtGlobal>

namespace kelvo::cli {
namespace {

struct TVariable {
    QString Value;
    QString Name;
};

// The lower-case variable, else the upper-case one.
TVariable Variable(const TEnvironment& environment, const char* lower, const char* upper)
{
    for (const char* name : {lower, upper}) {
        // Trimmed first, so a lower-case variable of blanks alone lets the upper-case one count.
        const QString value = environment(name).trimmed();
        if (!value.isEmpty())
            return {value, QString::fromLatin1(name)};
    }
    return {};
}

} // namespace

QString ProcessEnvironment(const char* name)
{
    return qEnvironmentVariable(name);
}

QString ProxyAddressError(const QString& address)
{
    static const QStringList schemes{QStringLiteral("http"),    QStringLiteral("https"),  QStringLiteral("socks4"),
                                     QStringLiteral("socks4a"), QStringLiteral("socks5"), QStringLiteral("socks5h")};
    const QString full = address.contains(QStringLiteral("://")) ? address : QStringLiteral("http://") + address;
    const QUrl url(full, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("нужен адрес вида http://сервер:порт");
    if (!schemes.contains(url.scheme().toLower()))
        return QStringLiteral("прокси бывают http, https, socks4, socks4a, socks5 и socks5h");
    if (!url.path().isEmpty() && url.path() != QStringLiteral("/"))
        return QStringLiteral("у прокси не бывает пути");
    if (url.hasQuery() || url.hasFragment())
        return QStringLiteral("у прокси не бывает запроса (?) или якоря (#)");
    // Without one the connection would go to port 1080, which is seldom the
    // proxy's: a value such as "proxy" or "notaurl" is a slip, not a proxy.
    if (url.port() < 0)
        return QStringLiteral("нет порта; нужен адрес вида сервер:порт, например http://proxy:3128");
    return {};
}

TRunProxy ChooseProxy(const std::optional<QString>& option, bool noProxy, const TEnvironment& environment)
{
    TRunProxy chosen;
    // Stands before the option, so --no-proxy wins even when --proxy is given, and the environment
    // is not read.
    if (noProxy)
        return chosen;
    if (option) {
        if (const QString error = ProxyAddressError(*option); !error.isEmpty()) {
            chosen.Error = QStringLiteral("--proxy: «%1» не годится: %2").arg(*option, error);
            return chosen;
        }
        // One address for both kinds of request. NoProxy stays empty, so the environment's
        // exceptions do not apply to --proxy.
        chosen.Proxy.Http = chosen.Proxy.Https = option->toStdString();
        chosen.HttpOrigin = chosen.HttpsOrigin = QStringLiteral("--proxy");
        return chosen;
    }
    const TVariable http = Variable(environment, "http_proxy", "HTTP_PROXY");
    const TVariable https = Variable(environment, "https_proxy", "HTTPS_PROXY");
    // Both variables are checked before either is taken over; when both are bad, the message names
    // the one for http.
    for (const TVariable* variable : {&http, &https}) {
        if (variable->Value.isEmpty())
            continue;
        if (const QString error = ProxyAddressError(variable->Value); !error.isEmpty()) {
            chosen.Error
                = QStringLiteral("прокси «%1» из %2 не годится: %3").arg(variable->Value, variable->Name, error);
            return chosen;
        }
    }
    chosen.Proxy.Http = http.Value.toStdString();
    chosen.Proxy.Https = https.Value.toStdString();
    // The list of exceptions is taken as it stands, without a check.
    chosen.Proxy.NoProxy = Variable(environment, "no_proxy", "NO_PROXY").Value.toStdString();
    chosen.HttpOrigin = http.Name;
    chosen.HttpsOrigin = https.Name;
    return chosen;
}

} // namespace kelvo::cli
