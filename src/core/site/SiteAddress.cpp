#include "site/SiteAddress.h"

#include "text/Cp1251.h"

#include <QtGlobal>

namespace kelvo {

TSiteAddressCheck CheckSiteBaseAddress(std::string_view text)
{
    TSiteAddressCheck check;
    const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    auto refuse = [&](const QString& why) {
        check.Error = QStringLiteral("Адрес сайта «%1» не годится: %2").arg(shown, why);
        check.Why = why;
        return check;
    };

    const std::string scheme = AsciiLowerCase(text.substr(0, 8));
    std::size_t schemeLength = 0;
    if (scheme.starts_with("http://"))
        schemeLength = 7;
    else if (scheme.starts_with("https://"))
        schemeLength = 8;
    else
        return refuse(QStringLiteral("нужен абсолютный адрес, начинающийся с http:// или https://."));

    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F)
            return refuse(QStringLiteral("в нём пробелы, управляющие или не-ASCII символы."));
        if (c == '?' || c == '#')
            return refuse(QStringLiteral("в нём не должно быть запроса (?) или якоря (#)."));
    }

    std::string address(text);
    if (address.size() > schemeLength && address.back() == '/')
        address.pop_back();

    const std::size_t hostEnd = address.find('/', schemeLength);
    const std::string_view authority = std::string_view(address).substr(
        schemeLength, hostEnd == std::string::npos ? std::string::npos : hostEnd - schemeLength);
    if (authority.empty() || authority.front() == ':' || authority.find('@') != std::string_view::npos)
        return refuse(QStringLiteral("в нём нет имени сервера."));
    if (address.back() == '/')
        return refuse(QStringLiteral("он кончается больше чем одной косой чертой."));

    check.Address = std::move(address);
    return check;
}

bool TSiteAddressCheck::IsPlaceholder() const
{
    if (Source != TSiteAddressSource::BuiltIn)
        return false;
    // The domain that RFC 2606 keeps for examples: no such host resolves.
    const std::size_t start = Address.find("://");
    if (start == std::string::npos)
        return false;
    const std::string host = AsciiLowerCase(
        Address.substr(start + 3, Address.find_first_of(":/", start + 3) - (start + 3)));
    return host == "example" || host.ends_with(".example");
}

TSiteAddressCheck ChosenSiteBaseAddress(const std::optional<std::string>& commandLine,
                                        const std::optional<std::string>& stored)
{
    TSiteAddressCheck check;
    if (commandLine) {
        check = CheckSiteBaseAddress(*commandLine);
        check.Source = TSiteAddressSource::CommandLine;
    } else if (const std::optional<std::string> fromEnvironment = SiteAddressFromEnvironment()) {
        check = CheckSiteBaseAddress(*fromEnvironment);
        check.Source = TSiteAddressSource::Environment;
    } else if (stored && !stored->empty()) {
        check = CheckSiteBaseAddress(*stored);
        check.Source = TSiteAddressSource::Stored;
    } else {
        check = CheckSiteBaseAddress(KELVO_DEFAULT_SITE_URL);
        check.Source = TSiteAddressSource::BuiltIn;
    }
    if (!check.Ok())
        check.Address.clear();
    return check;
}

std::optional<std::string> SiteAddressFromEnvironment()
{
    const QByteArray value = qgetenv("KELVO_SITE_URL");
    if (value.isEmpty())
        return std::nullopt;
    return value.toStdString();
}

std::string AuthorEmailAddress()
{
    return KELVO_DEFAULT_AUTHOR_EMAIL;
}

} // namespace kelvo
