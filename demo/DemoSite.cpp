// The demo site's HTTP server.
#include "DemoSite.h"

#include "DemoPictures.h"

#include "settings/Settings.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <list>
#include <thread>
#include <unordered_map>

namespace kelvo::demo {
namespace {

constexpr const char* HtmlType = "text/html; charset=windows-1251";
constexpr int ServerThreads = 8;
// A kept-alive connection holds a pool thread while it idles, so a short timeout frees one of the
// few threads soon.
constexpr time_t KeepAliveSeconds = 1;
constexpr std::size_t PictureCacheBytes = 8 * 1024 * 1024;

// "/<section>/<n>.html" with n written in plain decimal (no sign, no
// leading zero); false for anything else.
bool ParsePagePath(std::string_view path, int& section, std::uint32_t& number)
{
    // The shortest text that gets past this has an empty section, "//1.html"; the table lookup at
    // the end decides on the section name.
    if (path.size() < 8 || path[0] != '/')
        return false;
    const std::size_t slash = path.find('/', 1);
    if (slash == std::string_view::npos)
        return false;
    const std::string_view segment = path.substr(1, slash - 1);
    std::string_view file = path.substr(slash + 1);
    constexpr std::string_view Extension = ".html";
    if (file.size() <= Extension.size() || file.substr(file.size() - Extension.size()) != Extension)
        return false;
    file.remove_suffix(Extension.size());
    // Ten digits at most keep the value far below the 64-bit limit, so from_chars cannot overflow
    // here.
    if (file.empty() || file[0] == '0' || file.size() > 10)
        return false;
    std::uint64_t value = 0;
    const auto result = std::from_chars(file.data(), file.data() + file.size(), value);
    // from_chars stops at the first non-digit, so "12a" parses as 12; comparing the end pointer
    // rejects it.
    if (result.ec != std::errc() || result.ptr != file.data() + file.size())
        return false;
    for (int s = 0; s < SectionCount; ++s)
        if (SectionPaths[static_cast<std::size_t>(s)] == segment) {
            section = s;
            // Too large a number still counts as a well-formed page path but is reported as 0,
            // which no accepted text can spell because a leading zero is refused above.
            number = value > TDemoSite::LastNumber ? 0 : static_cast<std::uint32_t>(value);
            return true;
        }
    return false;
}

// A small LRU of generated pictures, bounded in bytes.
class TPictureCache {
public:
    // Returns null on a miss. The shared pointer keeps the bytes alive for the caller even if
    // another thread evicts the entry meanwhile.
    std::shared_ptr<const std::string> Find(const std::string& path)
    {
        std::lock_guard lock(FLock);
        const auto it = FIndex.find(path);
        if (it == FIndex.end())
            return nullptr;
        // Splicing relinks the node without moving it, so the iterators held in FIndex stay valid.
        FOrder.splice(FOrder.begin(), FOrder, it->second);
        return it->second->second;
    }

    void Add(const std::string& path, std::shared_ptr<const std::string> bytes)
    {
        std::lock_guard lock(FLock);
        // Two threads can miss on the same path and both generate it; the second copy is dropped
        // here. Pictures above a quarter of the limit (2 MiB of 8 MiB) are not cached, so one
        // picture cannot push out nearly everything else.
        if (FIndex.count(path) != 0 || bytes->size() > PictureCacheBytes / 4)
            return;
        // The size has to be read before the pointer is moved into the list.
        FBytes += bytes->size();
        FOrder.emplace_front(path, std::move(bytes));
        FIndex.emplace(path, FOrder.begin());
        while (FBytes > PictureCacheBytes && !FOrder.empty()) {
            FBytes -= FOrder.back().second->size();
            // The key is a reference into the last list entry, so the index is erased before that
            // entry is popped.
            FIndex.erase(FOrder.back().first);
            FOrder.pop_back();
        }
    }

private:
    using TEntry = std::pair<std::string, std::shared_ptr<const std::string>>;
    std::mutex FLock;
    std::list<TEntry> FOrder; // most recently used first
    std::unordered_map<std::string, std::list<TEntry>::iterator> FIndex;
    std::size_t FBytes = 0;
};

// Whether a server answers on 127.0.0.1:port.
bool SomeoneListens(int port)
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1);
    client.set_read_timeout(1);
    const httplib::Result result = client.Head("/");
    // Only a failed connection means the port is free; a peer that connects but sends no valid
    // HTTP reply still counts as listening.
    return result || result.error() != httplib::Error::Connection;
}

// The base address a page's absolute references begin with: the loopback
// address that it was asked under (through a proxy on another port, the
// proxy's), else the site's own.
std::string AskedBase(const httplib::Request& request, const std::string& own)
{
    const std::string host = request.get_header_value("Host");
    constexpr std::string_view loopback = "127.0.0.1:";
    if (!host.starts_with(loopback) || host.size() == loopback.size() || host.size() > loopback.size() + 5
        || !std::all_of(host.begin() + loopback.size(), host.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return own;
    return "http://" + host;
}

} // namespace

struct TDemoSite::TServer {
    httplib::Server Http;
    std::thread Thread;
    int Port = 0;
    std::string Base;
    TPictureCache Pictures;
    std::atomic<bool> Listened = false; // the server loop has ended
};

TDemoSite::TDemoSite() = default;

TDemoSite::~TDemoSite()
{
    Stop();
}

bool TDemoSite::Start(int port)
{
    if (FServer || port < 0 || port > 65535)
        return false;
    auto server = std::make_unique<TServer>();
    httplib::Server& http = server->Http;
    http.new_task_queue = [] { return new httplib::ThreadPool(ServerThreads); };
    http.set_tcp_nodelay(true);
    http.set_keep_alive_max_count(100000);
    http.set_keep_alive_timeout(KeepAliveSeconds);

    TServer* self = server.get();
    http.set_pre_routing_handler([this, self](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(FRequestsLock);
            FRequests.push_back(request.target);
        }
        if (request.method != "GET" && request.method != "HEAD") {
            response.status = 405;
            response.set_content("Method Not Allowed\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string& path = request.path;
        if (const auto kind = PictureKindOf(path)) {
            std::shared_ptr<const std::string> bytes = self->Pictures.Find(path);
            if (!bytes) {
                bytes = std::make_shared<const std::string>(MakePicture(path, *kind));
                if (!bytes->empty())
                    self->Pictures.Add(path, bytes);
            }
            if (bytes->empty()) {
                response.status = 500;
                response.set_content("Internal Server Error\n", "text/plain");
            } else {
                response.status = 200;
                response.set_content(*bytes, PictureContentType(*kind));
            }
            return httplib::Server::HandlerResponse::Handled;
        }
        int section = NoSection;
        std::uint32_t number = 0;
        TAnswer answer = ParsePagePath(path, section, number) && number > FNewest
            ? TAnswer{404, HtmlType, AbsentPage()}
            : Answer(path, AskedBase(request, self->Base));
        response.status = answer.Status;
        response.body = std::move(answer.Body);
        response.set_header("Content-Type", answer.ContentType);
        return httplib::Server::HandlerResponse::Handled;
    });

    // The library binds with options that let a second server share a port
    // that one listens on already (and that let a restarted server take its
    // port back at once), so a fixed port is refused when a server answers
    // there.
    int bound = 0;
    if (port == 0)
        bound = http.bind_to_any_port("127.0.0.1");
    else if (!SomeoneListens(port))
        bound = http.bind_to_port("127.0.0.1", port) ? port : -1;
    if (bound <= 0)
        return false;
    server->Port = bound;
    server->Base = "http://127.0.0.1:" + std::to_string(bound);
    server->Thread = std::thread([self] {
        self->Http.listen_after_bind();
        self->Listened = true;
    });
    // Stop only takes effect once the server loop runs, so wait for it.
    while (!self->Http.is_running() && !self->Listened)
        std::this_thread::yield();
    FServer = std::move(server);
    return true;
}

void TDemoSite::Stop()
{
    if (!FServer)
        return;
    // The order matters: stop ends the loop, join waits until it and its handlers are done, and
    // only then is the state they use destroyed. The request log belongs to TDemoSite and survives
    // this.
    FServer->Http.stop();
    if (FServer->Thread.joinable())
        FServer->Thread.join();
    FServer.reset();
}

bool TDemoSite::IsRunning() const
{
    return FServer != nullptr;
}

int TDemoSite::Port() const
{
    // After Start(0) this is the port the system picked.
    return FServer ? FServer->Port : 0;
}

std::string TDemoSite::BaseAddress() const
{
    return FServer ? FServer->Base : std::string();
}

std::vector<std::string> TDemoSite::Requests() const
{
    std::lock_guard lock(FRequestsLock);
    return FRequests;
}

void TDemoSite::ClearRequests()
{
    std::lock_guard lock(FRequestsLock);
    FRequests.clear();
}

bool TDemoSite::IsPicturePath(std::string_view path)
{
    return PictureKindOf(path).has_value();
}

// Generates the bytes afresh on each call, bypassing the cache; nullopt means the path names no
// picture, while an empty string means generation failed.
std::optional<std::string> TDemoSite::PictureBytes(std::string_view path)
{
    const auto kind = PictureKindOf(path);
    if (!kind)
        return std::nullopt;
    return MakePicture(path, *kind);
}

TAnswer TDemoSite::Answer(std::string_view path, std::string_view baseAddress)
{
    TAnswer answer;
    // The server handles pictures before it calls Answer, so this branch serves direct callers.
    if (const auto kind = PictureKindOf(path)) {
        answer.Body = MakePicture(path, *kind);
        answer.Status = answer.Body.empty() ? 500 : 200;
        answer.ContentType = PictureContentType(*kind);
        return answer;
    }
    answer.ContentType = HtmlType;
    int section = NoSection;
    std::uint32_t number = 0;
    // A well-formed path is not enough: IsPresent also has to accept the page, otherwise the
    // request falls through to the 404 below.
    if (ParsePagePath(path, section, number) && IsPresent(section, number)) {
        answer.Status = 200;
        answer.Body = PageBytes(number, baseAddress);
    } else if (path == "/wog/styles/main.css") {
        answer.Status = 200;
        answer.ContentType = "text/css";
        answer.Body = StyleSheet();
    } else if (path == "/" || path == "/index.html") {
        answer.Status = 200;
        answer.Body = IndexPage();
    } else {
        answer.Status = 404;
        answer.Body = AbsentPage();
    }
    return answer;
}

} // namespace kelvo::demo
