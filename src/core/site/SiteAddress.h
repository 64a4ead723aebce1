// The site base address: the absolute address of the site's root without a
// trailing slash.  Page addresses are built from it, same-site picture
// references are recognised and rewritten by it, and the logo opens it.
//
// The program carries a built-in default (set when it is built); a stored
// address (the settings' SiteUrl), the environment variable KELVO_SITE_URL and
// the command line's --site replace it at run time, for a mirror or for the
// bundled demo site (ChosenSiteBaseAddress).
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

// Where an address came from.
enum class TSiteAddressSource {
    CommandLine, // the command line's --site (and any address checked on its own)
    Environment, // KELVO_SITE_URL
    Stored,      // the settings' SiteUrl
    BuiltIn,     // the default built into the program
};

struct TSiteAddressCheck {
    std::string Address; // normalised: one trailing slash dropped
    QString Error;       // empty when the address is usable
    QString Why;         // the reason alone, as Error ends with it
    TSiteAddressSource Source = TSiteAddressSource::CommandLine;
    bool Ok() const { return Error.isEmpty(); }
    // True when the address is the built-in one and that is only a
    // placeholder: a host in the domain kept for examples (kelvo.example),
    // which no resolver knows.  Such a program must be told the site.
    bool IsPlaceholder() const;
};

// Accepts an absolute http:// or https:// address with a host and without
// blanks, control bytes, query or fragment; drops one trailing slash.
TSiteAddressCheck CheckSiteBaseAddress(std::string_view text);

// The address a run works with, checked by CheckSiteBaseAddress: the
// command line's address (given, even when empty), else KELVO_SITE_URL
// (when set and not empty), else the stored address (when not empty), else
// the built-in default.  Its Address is empty when that address is not
// usable, and its Error says why (a run refuses to start then).  main and
// the command line choose it and hand it to their runs.
TSiteAddressCheck ChosenSiteBaseAddress(const std::optional<std::string>& commandLine,
                                        const std::optional<std::string>& stored);

// KELVO_SITE_URL, when it is set and not empty: it overrides the stored
// address.
std::optional<std::string> SiteAddressFromEnvironment();

// The author's mail address behind the main window's mail link.
std::string AuthorEmailAddress();

} // namespace kelvo
