/*
 * Redirects the per-user folders through environment variables, once per process, and turns a
 * broken property into a short message and an abort.
 */
#include "FuzzSupport.h"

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
    // Lives to the end of the process.
    static QTemporaryDir userFolders;
    qputenv("XDG_CONFIG_HOME", (userFolders.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (userFolders.path() + QStringLiteral("/data")).toLocal8Bit());
}

void PropertyBroken(const char* property, std::string_view detail)
{
    // At most the first 200 bytes are shown, with control characters as dots, so the detail stays
    // on one line.
    std::string shown(detail.substr(0, 200));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32)
            c = '.';
    std::fprintf(stderr, "property broken: %s\n  at: \"%s\"\n", property, shown.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace kelvo::fuzz
