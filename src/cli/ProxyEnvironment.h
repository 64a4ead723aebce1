// The proxy of a run from the command line: --proxy for every address,
// --no-proxy for none, otherwise the variables of the environment as curl and
// wget read them: http_proxy for http:// addresses, https_proxy for https://
// ones, no_proxy for the hosts reached directly (each name in lower case
// first, then in upper case; an empty value counts as none).
#pragma once

#include "net/ProxyChoice.h"

#include <QString>

#include <functional>
#include <optional>

namespace kelvo::cli {

struct TRunProxy {
    TInternetProxy Proxy;
    // Where each proxy came from ("--proxy", "http_proxy", "HTTPS_PROXY").
    QString HttpOrigin;
    QString HttpsOrigin;
    // Why a proxy address cannot be used; empty when all is well.
    QString Error;
};

// The value of an environment variable, empty when it is not set.
using TEnvironment = std::function<QString(const char* name)>;

TRunProxy ChooseProxy(const std::optional<QString>& option, bool noProxy, const TEnvironment& environment);

// The process's own environment.
QString ProcessEnvironment(const char* name);

// Why a proxy address cannot be used ("host:port" or "scheme://host:port"
// with scheme http, https, socks4, socks4a, socks5 or socks5h; the port
// must be given); empty when it can.
QString ProxyAddressError(const QString& address);

} // namespace kelvo::cli
