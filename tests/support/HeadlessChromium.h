// Debian's chromium, headless, for checking pages the program writes from
// the file system: a fresh profile every time, no background traffic of its
// own, --no-sandbox only when running as root.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvo::test {

// The chromium program, or empty when it is not installed.
QString ChromiumProgram();

// The page's DOM after its scripts have run (in virtual time, so that a
// script that waits for loads finishes at once), or nothing when chromium
// failed; a failure is tried once more, as a loaded machine can make it
// miss.  extraArguments go before the address.
std::optional<QString> DumpDom(const QString& url, const QStringList& extraArguments = {});

} // namespace kelvo::test
