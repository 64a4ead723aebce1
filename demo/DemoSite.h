// The demo site: a stand-in for the real site that the tests, the benchmarks
// and the demo run against.
//
// TDemoSite is a real HTTP/1.1 server on 127.0.0.1 that serves, for every
// number from 1 to 2147483647 and every section of the section table, either
// an article page or the site's small "not found" page, plus the pictures and
// the stylesheet that the pages refer to.  Everything it serves is computed
// from the address alone, so the same address always gives the same bytes.
//
// The static functions state the same rule without a server: which section a
// number is present in, the bytes of a page, the picture references a page
// carries and the bytes of a picture.  Tests use them to work out what a run
// over a range must fetch and save.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::demo {

// One picture reference of a page: the SRC of an IMG tag or the BACKGROUND
// of a TD tag, in the order in which it stands in the page.
struct TPictureReference {
    std::string Tag;       // "IMG" or "TD"
    std::string Raw;       // the attribute value as written, quotes included
    std::string Reference; // Raw without its quote characters
    // True when a page scanner with the gif, jpg and png types enabled takes
    // it: a path ("/...") or an address that begins with the base address and
    // a "/", without a query, with a picture file name, and not the same
    // (ignoring letter case) as an earlier accepted one.
    bool Accepted = false;
};

// What the site answers for one request path.
struct TAnswer {
    int Status = 404;
    std::string ContentType;
    std::string Body;
};

class TDemoSite {
public:
    static constexpr int NoSection = -1;
    static constexpr std::uint32_t LastNumber = 2147483647;
    // Bounds of the pages and pictures it serves (present pages, in bytes).
    static constexpr std::size_t MinPageSize = 5 * 1024;
    static constexpr std::size_t MaxPageSize = 60 * 1024;
    static constexpr std::size_t MinPictureSize = 1024;
    static constexpr std::size_t MaxPictureSize = 200 * 1024;

    TDemoSite();
    ~TDemoSite(); // stops the server
    TDemoSite(const TDemoSite&) = delete;
    TDemoSite& operator=(const TDemoSite&) = delete;

    // Binds 127.0.0.1:port (0 picks a free port) and serves on threads of
    // its own until Stop.  False when the port cannot be bound, when a
    // server answers on it already (a fixed port is first probed with one
    // "HEAD /"), or when this site runs already.
    bool Start(int port = 0);
    // The site's newest article, before Start: every page above it is
    // absent, as on a site that has no more yet (LastNumber unless set).
    void SetNewestNumber(std::uint32_t number) { FNewest = number; }
    // Stops accepting, finishes the requests under way and joins the
    // threads.  A client that keeps an idle connection open delays it by at
    // most the keep-alive timeout (1 s).  Does nothing when not running.
    void Stop();
    bool IsRunning() const;

    int Port() const; // 0 when not running
    // "http://127.0.0.1:<port>".  A page asked for under another loopback
    // port (through a proxy) refers to that address instead.
    std::string BaseAddress() const;

    // The request targets (path and query, as sent) in the order in which
    // the requests arrived.
    std::vector<std::string> Requests() const;
    void ClearRequests();

    // --- The rule, without a server ---------------------------------------

    // The one section (0..9) in which the number is present, or NoSection
    // when it is absent everywhere (also for 0 and above LastNumber).
    static int PageSection(std::uint32_t number);
    static bool IsPresent(int section, std::uint32_t number);

    // "/<section path>/<number>.html"
    static std::string PagePath(int section, std::uint32_t number);

    // The page that the site serves for the number in its section, with its
    // absolute references beginning with baseAddress (no trailing "/");
    // Windows-1251, MinPageSize to MaxPageSize bytes.  For a number absent
    // everywhere: the absent page.
    static std::string PageBytes(std::uint32_t number, std::string_view baseAddress);

    // The "not found" page: small, Windows-1251, contains ">404 ".
    static std::string AbsentPage();

    // The picture references of PageBytes(number, baseAddress), in page
    // order (empty for a number absent everywhere).
    static std::vector<TPictureReference> PageReferences(std::uint32_t number, std::string_view baseAddress);
    // The accepted ones among them (their Reference texts), in page order.
    static std::vector<std::string> AcceptedReferences(std::uint32_t number, std::string_view baseAddress);

    // A path under /wog/img/ (the prefix in any letter case) whose file name
    // ends in .gif, .jpg, .jpeg or .png (any letter case).
    static bool IsPicturePath(std::string_view path);
    // The picture served at the path: GIF, JPEG or PNG as the name says,
    // MinPictureSize to MaxPictureSize bytes, the same bytes for the same
    // path.  Nothing for a path that is not a picture.
    static std::optional<std::string> PictureBytes(std::string_view path);

    // The stylesheet at /wog/styles/main.css.
    static std::string StyleSheet();

    // The whole answer for a request path (without its query), as the server
    // gives it; pictures are generated anew on every call.
    static TAnswer Answer(std::string_view path, std::string_view baseAddress);

    // What the site serves and the rule, as the program's --help prints it.
    static std::string HelpText();

private:
    struct TServer;
    std::unique_ptr<TServer> FServer;
    std::uint32_t FNewest = LastNumber;
    mutable std::mutex FRequestsLock;
    std::vector<std::string> FRequests;
};

} // namespace kelvo::demo

namespace kelvo {
using demo::TDemoSite;
} // namespace kelvo
