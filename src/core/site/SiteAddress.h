// The site base address: the absolute address of the site's root without a
// trailing slash.  Page addresses are built from it, same-site picture
// references are recognised and rewritten by it, and the logo opens it.
//
// The program carries a built-in default (set when it is built); a stored
// address (the settings' SiteUrl), the environment variable KELVO_SITE_URL and
// the command line's --site replace it at run time, for a mirror or for the
// bundled demo site.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

struct TSiteAddressCheck {
    std::string Address; // normalised: one trailing slash dropped
    QString Error;       // empty when the address is usable
    bool Ok() const { return Error.isEmpty(); }
};

// Accepts an absolute http:// or https:// address with a host and without
// blanks, control bytes, query or fragment; drops one trailing slash.
TSiteAddressCheck CheckSiteBaseAddress(std::string_view text);

// The address in force.  On first use it is taken from KELVO_SITE_URL when
// that is set and not empty, otherwise from the built-in default.  Empty when
// the address given is not usable; SiteBaseAddressError() then says why.
const std::string& SiteBaseAddress();
const QString& SiteBaseAddressError();

// True when the address in force is the built-in one and that is only a
// placeholder: a host in the domain kept for examples (kelvo.example), which
// no resolver knows.  Such a program must be told the site.
bool SiteBaseAddressIsPlaceholder();

// Replaces the address in force (tests, start-up); returns the check's error,
// empty on success.  An unusable address leaves SiteBaseAddress() empty.
QString SetSiteBaseAddress(std::string_view text);

// Reads KELVO_SITE_URL (or the default) again.
void ReloadSiteBaseAddress();

// Puts in force the first of: the command line's address (given, even when
// empty), KELVO_SITE_URL (when set and not empty), the stored address (when
// not empty), the built-in default; each checked by CheckSiteBaseAddress.
// Returns the check's error, empty on success.
QString UseSiteBaseAddress(const std::optional<std::string>& commandLine, const std::optional<std::string>& stored);

// The author's mail address behind the main window's mail link.
std::string AuthorEmailAddress();

} // namespace kelvo
