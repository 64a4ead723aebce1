/*
 * Keeps one address for the whole process, with its error and its source, in the static object
 * behind State(). Whichever source supplies the text, it goes through CheckSiteBaseAddress, and
 * the outcome replaces the whole state, so address and error belong to the same text. The two
 * getters return references into that state, so a later Set, Reload or Use call changes what they
 * refer to.
 */
#include "site/SiteAddress.h"

#include "text/Cp1251.h"

#include <QtGlobal>

namespace kelvo {
namespace {

// Where the address in force came from.
enum class TSiteAddressSource {
    CommandLine, // the command line's --site, or SetSiteBaseAddress
    Environment, // KELVO_SITE_URL
    Stored,      // the settings' SiteUrl
    BuiltIn,     // the default built into the program
};

struct TSiteAddressState {
    std::string Address;
    QString Error;
    TSiteAddressSource Source = TSiteAddressSource::BuiltIn;
};

// Fills either Address or Error, not both. Ok() looks at Error, so it has to be asked before Error
// is moved out.
TSiteAddressState Checked(std::string_view text, TSiteAddressSource source)
{
    TSiteAddressCheck check = CheckSiteBaseAddress(text);
    TSiteAddressState state;
    if (check.Ok())
        state.Address = std::move(check.Address);
    state.Error = std::move(check.Error);
    state.Source = source;
    return state;
}

// An unusable environment address does not fall back to the default: its error stays in the state.
TSiteAddressState EnvironmentOrDefault()
{
    const QByteArray fromEnvironment = qgetenv("KELVO_SITE_URL");
    if (fromEnvironment.isEmpty())
        return Checked(KELVO_DEFAULT_SITE_URL, TSiteAddressSource::BuiltIn);
    return Checked(fromEnvironment.toStdString(), TSiteAddressSource::Environment);
}

// Built on the first call, so the environment is read then; a later change of the variable counts
// only after ReloadSiteBaseAddress or UseSiteBaseAddress.
TSiteAddressState& State()
{
    static TSiteAddressState state = EnvironmentOrDefault();
    return state;
}

} // namespace

TSiteAddressCheck CheckSiteBaseAddress(std::string_view text)
{
    TSiteAddressCheck check;
    const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    auto refuse = [&](const QString& why) {
        check.Error = QStringLiteral("Адрес сайта «%1» не годится: %2").arg(shown, why);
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
        // Where char is signed, bytes from 0x80 up would be negative and compare as below 0x20;
        // unsigned, they fall under the upper test.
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

const std::string& SiteBaseAddress()
{
    return State().Address;
}

const QString& SiteBaseAddressError()
{
    return State().Error;
}

// Depends on the source as well as the host: the same example address given by option, environment
// or store is not a placeholder.
bool SiteBaseAddressIsPlaceholder()
{
    if (State().Source != TSiteAddressSource::BuiltIn)
        return false;
    // The domain that RFC 2606 keeps for examples: no such host resolves.
    const std::string& address = State().Address;
    const std::size_t start = address.find("://");
    if (start == std::string::npos)
        return false;
    const std::string host = AsciiLowerCase(
        address.substr(start + 3, address.find_first_of(":/", start + 3) - (start + 3)));
    return host == "example" || host.ends_with(".example");
}

QString SetSiteBaseAddress(std::string_view text)
{
    State() = Checked(text, TSiteAddressSource::CommandLine);
    return State().Error;
}

void ReloadSiteBaseAddress()
{
    State() = EnvironmentOrDefault();
}

// Chooses by presence, not by validity: an unusable command line address gives an error even when
// a good stored one exists.
QString UseSiteBaseAddress(const std::optional<std::string>& commandLine, const std::optional<std::string>& stored)
{
    if (commandLine)
        State() = Checked(*commandLine, TSiteAddressSource::CommandLine);
    else if (!qgetenv("KELVO_SITE_URL").isEmpty() || !stored || stored->empty())
        State() = EnvironmentOrDefault();
    else
        State() = Checked(*stored, TSiteAddressSource::Stored);
    return State().Error;
}

std::string AuthorEmailAddress()
{
    return KELVO_DEFAULT_AUTHOR_EMAIL;
}

} // namespace kelvo
