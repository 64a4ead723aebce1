#include "settings/PerUserStore.h"

#include <QDir>
#include <QSettings>

#include <limits>

namespace kelvo {
namespace {

#ifdef Q_OS_WIN
const QString RegistryKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\kelvo32");
#else
QString ConfigFolder()
{
    // The XDG rule: an unset, empty or relative XDG_CONFIG_HOME means ~/.config.
    QString fromEnvironment = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment))
        return fromEnvironment;
    return QDir::homePath() + QStringLiteral("/.config");
}
#endif

QString Key(const QString& group, const QString& name)
{
    return group + QLatin1Char('/') + name;
}

} // namespace

TPerUserStore::TPerUserStore()
#ifdef Q_OS_WIN
    : FStore(std::make_unique<QSettings>(RegistryKey, QSettings::NativeFormat))
#else
    : FStore(std::make_unique<QSettings>(Location(), QSettings::IniFormat))
#endif
{
}

TPerUserStore::~TPerUserStore() = default;

QString TPerUserStore::Location()
{
#ifdef Q_OS_WIN
    return RegistryKey;
#else
    return ConfigFolder() + QStringLiteral("/kelvo32.ini");
#endif
}

bool TPerUserStore::HasGroup(const QString& group) const
{
    return FStore->childGroups().contains(group);
}

bool TPerUserStore::HasValue(const QString& group, const QString& name) const
{
    return FStore->contains(Key(group, name));
}

std::optional<std::int32_t> TPerUserStore::ReadInteger(const QString& group, const QString& name) const
{
    const QVariant value = FStore->value(Key(group, name));
    if (!value.isValid())
        return std::nullopt;
    // INI values come back as text; registry values as numbers.  Converting
    // through text catches both and refuses what is not a whole number.
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    if (!ok || number < std::numeric_limits<std::int32_t>::min()
        || number > static_cast<qlonglong>(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

std::optional<QString> TPerUserStore::ReadString(const QString& group, const QString& name) const
{
    const QVariant value = FStore->value(Key(group, name));
    if (!value.isValid())
        return std::nullopt;
    // An INI text with commas that is not quoted comes back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void TPerUserStore::WriteInteger(const QString& group, const QString& name, std::int32_t value)
{
    // An int becomes REG_DWORD in the registry and a decimal number in the INI file.
    FStore->setValue(Key(group, name), static_cast<int>(value));
}

void TPerUserStore::WriteString(const QString& group, const QString& name, const QString& value)
{
    FStore->setValue(Key(group, name), value);
}

void TPerUserStore::Remove(const QString& group, const QString& name)
{
    FStore->remove(Key(group, name));
}

bool TPerUserStore::Flush()
{
    FStore->sync();
    return FStore->status() == QSettings::NoError;
}

} // namespace kelvo
