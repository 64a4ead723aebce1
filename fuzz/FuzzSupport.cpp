#include "FuzzSupport.h"

#include "settings/Settings.h"
#include "site/SiteAddress.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kelvo::fuzz {

void PrepareProgramState()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // Lives to the end of the process, like Settings, which saves itself
    // into it at exit.
    static QTemporaryDir userFolders;
    qputenv("XDG_CONFIG_HOME", (userFolders.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (userFolders.path() + QStringLiteral("/data")).toLocal8Bit());
    Settings = std::make_unique<TSettings>();
    // Freed (it saves itself) before Qt's own globals go at exit.
    std::atexit([] { Settings.reset(); });
    if (const QString error = SetSiteBaseAddress(FuzzBaseAddress); !error.isEmpty()) {
        std::fprintf(stderr, "cannot set the site base address: %s\n", error.toLocal8Bit().constData());
        std::abort();
    }
}

void PropertyBroken(const char* property, std::string_view detail)
{
    std::string shown(detail.substr(0, 200));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32)
            c = '.';
    std::fprintf(stderr, "property broken: %s\n  at: \"%s\"\n", property, shown.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace kelvo::fuzz
