// The per-user store: the one place that knows where the program keeps
// values per user.
//
// On Windows that is the registry key HKEY_CURRENT_USER\Software\kelvo32,
// with one subkey per group; integers are REG_DWORD values.  Elsewhere it is
// the INI file kelvo32.ini in the user's configuration folder
// ($XDG_CONFIG_HOME, by default ~/.config), with one [group] per subkey.
//
// Groups in use: "Settings" (the settings object) and "MainForm" (the main
// window's stored position and inputs).
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QSettings;

namespace kelvo {

class TPerUserStore {
public:
    // Opens the store; nothing is created until something is written.
    TPerUserStore();
    ~TPerUserStore();
    TPerUserStore(const TPerUserStore&) = delete;
    TPerUserStore& operator=(const TPerUserStore&) = delete;

    // Where the store lives, for the README and for messages: the INI file's
    // path, or the registry key.
    static QString Location();

    bool HasGroup(const QString& group) const;
    bool HasValue(const QString& group, const QString& name) const;

    // A stored 32-bit integer.  Empty when the value is missing or is not a
    // whole number in the range of a 32-bit value (signed or unsigned; an
    // unsigned value above 2147483647 comes back as its signed form).
    std::optional<std::int32_t> ReadInteger(const QString& group, const QString& name) const;
    std::optional<QString> ReadString(const QString& group, const QString& name) const;

    void WriteInteger(const QString& group, const QString& name, std::int32_t value);
    void WriteString(const QString& group, const QString& name, const QString& value);
    void Remove(const QString& group, const QString& name);

    // Writes pending changes through; false when the store cannot be written.
    bool Flush();

private:
    std::unique_ptr<QSettings> FStore;
};

} // namespace kelvo
