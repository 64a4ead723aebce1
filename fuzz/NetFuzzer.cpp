// Fuzz target: the Internet layer and the downloaders against hostile
// answers, served from a socket on 127.0.0.1.
//
// The input's first byte chooses the downloader (page or picture), the
// largest answer it takes and its buffer size; the rest is one or more raw
// answers, separated by "\r\n#next#\r\n", which the server sends one per
// connection in order (the last one again for any further connection, so a
// redirect can lead anywhere on it) and then closes.  Status lines,
// headers, transfer codings, lengths and chunks are all the fuzzer's; only
// a Location that could lead off this server (to another host, a scheme,
// anything but a plain path) is turned into "/redirected", so that the
// target never connects anywhere but to its own server.
//
// Beyond not crashing and not hanging: a fetch never delivers more bytes
// than the server sent (no coding is undone, so nothing can be inflated) nor
// more than the largest answer; a fetch that succeeds with the resource had a
// status of 200 to 299, one that is missing 404 or 410; and an answer whose
// plain header block names a transfer coding other than "chunked", or
// announces more than the largest answer, fails.
#include "FuzzSupport.h"

#include "net/Downloader.h"
#include "net/InternetSession.h"
#include "settings/Settings.h"
#include "text/Cp1251.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

using namespace kelvo;
using namespace kelvo::fuzz;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view Separator = "\r\n#next#\r\n";
constexpr std::uint64_t Limits[] = {1, 16, 100, 1000, 4096, 65536, 1u << 20, MaxPictureSize};
constexpr std::uint16_t BufferSizes[] = {1, 7, 64, 1024, 4096, 32768, 65535, 1024};

// Serves the answers of the current input, one connection each, with the
// blocking socket calls on a thread of its own.
class TAnswerServer : public QThread {
public:
    TAnswerServer()
    {
        std::future<int> port = FListening.get_future();
        start();
        FPort = port.get();
        if (FPort == 0) {
            std::fprintf(stderr, "the answer server cannot listen on 127.0.0.1\n");
            std::abort();
        }
    }
    ~TAnswerServer() override
    {
        FQuit = true;
        wait();
    }

    std::string BaseAddress() const { return "http://127.0.0.1:" + std::to_string(FPort); }

    void SetAnswers(std::vector<std::string> answers)
    {
        std::lock_guard lock(FMutex);
        FAnswers = std::move(answers);
        FNext = 0;
    }

private:
    std::string NextAnswer()
    {
        std::lock_guard lock(FMutex);
        if (FAnswers.empty())
            return {};
        const std::size_t index = std::min(FNext++, FAnswers.size() - 1);
        return FAnswers[index];
    }

protected:
    void run() override
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            FListening.set_value(0);
            return;
        }
        FListening.set_value(server.serverPort());
        while (!FQuit) {
            // One wait can accept several connections; the ones it queued are
            // served before waiting for more.
            if (!server.hasPendingConnections() && !server.waitForNewConnection(20))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            if (!socket)
                continue;
            QByteArray request;
            while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(2000))
                request += socket->readAll();
            const std::string answer = NextAnswer();
            socket->write(answer.data(), static_cast<qint64>(answer.size()));
            while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(2000)) { }
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(200);
        }
    }

private:
    std::promise<int> FListening;
    int FPort = 0;
    std::atomic<bool> FQuit{false};
    std::mutex FMutex;
    std::vector<std::string> FAnswers;
    std::size_t FNext = 0;
};

TAnswerServer& Server()
{
    static TAnswerServer server;
    return server;
}

// Every line that libcurl could take for a Location header keeps its value
// only when it is a plain path on this server.
std::string KeepRedirectsHome(std::string_view answer)
{
    std::string kept;
    kept.reserve(answer.size());
    std::size_t start = 0;
    while (start < answer.size()) {
        std::size_t end = answer.find('\n', start);
        end = end == std::string_view::npos ? answer.size() : end + 1;
        const std::string_view line = answer.substr(start, end - start);
        start = end;
        if (!AsciiLowerCase(line.substr(0, 9)).starts_with("location:")) {
            kept += line;
            continue;
        }
        std::string_view value = line.substr(9);
        std::string_view ending;
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) {
            ending = line.substr(line.size() - (ending.size() + 1));
            value.remove_suffix(1);
        }
        std::string_view path = value;
        while (!path.empty() && (path.front() == ' ' || path.front() == '\t'))
            path.remove_prefix(1);
        const bool plain = path.size() >= 1 && path[0] == '/' && (path.size() == 1 || path[1] != '/')
            && path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._~/-")
                == std::string_view::npos;
        kept += line.substr(0, 9);
        kept += plain ? std::string(value) : std::string(" /redirected");
        kept += ending;
    }
    return kept;
}

std::vector<std::string> SplitAnswers(std::string_view rest)
{
    std::vector<std::string> answers;
    for (;;) {
        const std::size_t at = rest.find(Separator);
        answers.push_back(KeepRedirectsHome(rest.substr(0, at)));
        if (at == std::string_view::npos || answers.size() == 8)
            break;
        rest.remove_prefix(at + Separator.size());
    }
    return answers;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// What a plain header block (a final status, lines ended by CR LF only, no
// folded lines, no bytes below 32 but tabs) says that forbids the answer:
// a transfer coding other than "chunked", or a length beyond the limit.
// False when the block is not plain enough to tell.
bool PlainBlockForbids(std::string_view answer, std::uint64_t limit)
{
    const std::size_t end = answer.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return false;
    const std::string_view head = answer.substr(0, end + 2);
    if (!head.starts_with("HTTP/1.1 ") || head.size() < 12 || head[9] < '2' || head[9] > '5')
        return false;
    for (const char c : head)
        if ((static_cast<unsigned char>(c) < 32 && c != '\r' && c != '\n' && c != '\t'))
            return false;
    bool forbidden = false;
    std::size_t start = 0;
    while (start < head.size()) {
        const std::size_t crlf = head.find("\r\n", start);
        const std::string_view line = head.substr(start, crlf - start);
        start = crlf + 2;
        if (line.find_first_of("\r\n") != std::string_view::npos || line.starts_with(' ') || line.starts_with('\t'))
            return false;
        const std::string lower = AsciiLowerCase(line);
        if (lower.starts_with("transfer-encoding:")) {
            if (Trim(std::string_view(lower).substr(18)) != "chunked")
                forbidden = true;
        } else if (lower.starts_with("content-length:")) {
            const std::string_view value = Trim(std::string_view(lower).substr(15));
            if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string_view::npos)
                return false; // libcurl refuses it anyway, or the number is too big to hold
            if (std::stoull(std::string(value)) > limit)
                forbidden = true;
        }
    }
    return forbidden;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareProgramState();
    Server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PrepareProgramState();
    if (size == 0)
        return 0;
    const std::string_view input = AsText(data, size);
    const auto options = static_cast<unsigned char>(input[0]);
    const bool picture = (options & 1u) != 0;
    const std::uint64_t limit = Limits[(options >> 1) & 7u];
    const std::uint16_t bufferSize = BufferSizes[(options >> 4) & 7u];
    const std::vector<std::string> answers = SplitAnswers(input.substr(1));
    std::size_t sent = 0;
    for (const std::string& answer : answers)
        sent += answer.size();
    // A redirect loop repeats the last answer up to the redirects followed.
    sent += answers.back().size() * 11;

    TAnswerServer& server = Server();
    server.SetAnswers(answers);
    std::unique_ptr<TInternetSession> session = TInternetSession::Open("fuzz");
    if (!session)
        PropertyBroken("no session", {});
    session->Timeouts.Connect = 2s;
    session->Timeouts.Receive = 2s;
    session->Limits.PageSize = limit;
    session->Limits.PictureSize = limit;

    const bool stop = false;
    std::unique_ptr<TCustomDownloader> downloader;
    if (picture)
        downloader = std::make_unique<TImageDownloader>(stop);
    else
        downloader = std::make_unique<THtmlDownloader>(stop);
    downloader->BufferSize = bufferSize;
    downloader->SetURL(server.BaseAddress() + "/creo/1.html");
    downloader->Session = session.get();
    std::uint64_t reported = 0;
    downloader->OnProgress = [&reported](TCustomDownloader& sender, bool keepAlive) {
        if (!keepAlive)
            reported += static_cast<std::uint32_t>(sender.LastChunkSize);
    };
    downloader->Download();

    const std::string& stream = downloader->Stream;
    if (stream.size() > sent)
        PropertyBroken("a fetch delivered more bytes than the server sent", stream);
    if (stream.size() > limit)
        PropertyBroken("a fetch delivered more than the largest answer", stream);
    if (reported != stream.size() && downloader->FetchResult == TFetchResult::Ok)
        PropertyBroken("the chunk sizes reported do not add up to the bytes delivered", stream);
    const long status = downloader->StatusCode;
    if (downloader->FetchResult == TFetchResult::Ok && !downloader->Stopped) {
        if (downloader->Missing && status != 404 && status != 410)
            PropertyBroken("a fetch is missing without a 404 or 410", input);
        if (!downloader->Missing && (status < 200 || status > 299))
            PropertyBroken("a fetch succeeded with a status outside 200 to 299", input);
        if (answers.size() == 1 && PlainBlockForbids(answers.front(), limit))
            PropertyBroken("an answer with a forbidden coding or length succeeded", input);
    }
    if (downloader->Missing && !stream.empty() && picture)
        PropertyBroken("a missing picture delivered bytes", input);
    return 0;
}
