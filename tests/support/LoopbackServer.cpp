#include "LoopbackServer.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <future>
#include <set>
#include <stdexcept>

#ifdef _WIN32
#include <winsock2.h>
using TNativeSocket = SOCKET;
#else
#include <sys/socket.h>
using TNativeSocket = int;
#endif

namespace kelvo::test {

namespace {

// Changes ASCII letters only, whatever the locale, which is enough for header names and file
// extensions.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Looks at the very end of the target, so "/a.gif?x=1" does not count as a picture.
bool IsPictureTarget(const std::string& target)
{
    const std::string lower = Lower(target);
    return lower.ends_with(".gif") || lower.ends_with(".jpg") || lower.ends_with(".png");
}

bool HasHeader(const THeaderLines& headers, std::string_view name)
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return Lower(header.first) == Lower(name); });
}

std::string Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Answer";
    }
}

// Headers given by the answer win; a default is added only where its name is absent.
// Content-Length comes from the full body size and ignores CutAfter: a 100-byte body cut after 40
// still announces 100, which is how the client can notice the cut.
std::string HeadOf(const TAnswer& answer)
{
    std::string head = "HTTP/1.1 " + std::to_string(answer.Status) + " " + Reason(answer.Status) + "\r\n";
    for (const auto& [name, value] : answer.Headers)
        head.append(name).append(": ").append(value).append("\r\n");
    if (!HasHeader(answer.Headers, "Content-Type"))
        head += "Content-Type: text/html\r\n";
    if (!HasHeader(answer.Headers, "Content-Length") && !HasHeader(answer.Headers, "Transfer-Encoding"))
        head += "Content-Length: " + std::to_string(answer.BodySize()) + "\r\n";
    if (answer.Close)
        head += "Connection: close\r\n";
    return head + "\r\n";
}

// Parses "GET <target> HTTP/1.1\r\nName: value\r\n...\r\n\r\n".
TSeenRequest ParseRequest(const QByteArray& head)
{
    TSeenRequest request;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes. A
    // request line with fewer than two words leaves Target unset.
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return request;
    const QList<QByteArray> requestLine = lines[0].trimmed().split(' ');
    if (requestLine.size() > 1)
        request.Target = requestLine[1].toStdString();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.Headers.emplace_back(line.left(colon).trimmed().toStdString(),
                                         line.mid(colon + 1).trimmed().toStdString());
    }
    return request;
}

// One connection: reads a request, plays its answer, and on a kept-alive
// connection waits for the next one.  Lives as long as its socket.
class TConnection {
public:
    // Must be created with new, as the object deletes itself when its socket is destroyed. The
    // timer is a child of the socket, and all the handlers run on the server's thread.
    TConnection(QTcpSocket* socket, TLoopbackServer& server, std::set<TConnection*>& live)
        : FSocket(socket)
        , FServer(server)
        , FLive(live)
        , FTimer(new QTimer(socket))
    {
        FLive.insert(this);
        FServer.CountConnection(+1);
        FTimer->setSingleShot(true);
        QObject::connect(FTimer, &QTimer::timeout, socket, [this] { OnTimer(); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { OnReadyRead(); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this] { Pump(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] {
            Uncount();
            // This runs inside a signal of the socket, so the deletion has to wait for the event
            // loop.
            FSocket->deleteLater();
        });
        QObject::connect(socket, &QObject::destroyed, [this] { delete this; });
    }
    // By now the socket is already being destroyed, so FSocket must not be used here. Uncount
    // covers a socket that goes away without a disconnected signal.
    ~TConnection()
    {
        FLive.erase(this);
        Uncount();
    }

    // Ends a stall now.
    void Resume()
    {
        if (FState != TState::Stalled)
            return;
        FTimer->stop();
        EndStall();
    }

private:
    // Idle waits for a request. Stalled and Trickling wait for the timer, though a stall of
    // Forever starts none and ends only through Resume. Pump sends only in Sending, and Done takes
    // no more requests.
    enum class TState { Idle, Stalled, Trickling, Sending, Done };

    void OnReadyRead()
    {
        // A request can arrive in several parts, so the bytes pile up until its blank line is
        // there. Bytes of a following request stay here until Finish asks for them.
        FRequest += FSocket->readAll();
        NextRequest();
    }

    void NextRequest()
    {
        if (FState != TState::Idle)
            return;
        const qsizetype end = FRequest.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        TSeenRequest request = ParseRequest(FRequest.left(end));
        FRequest.remove(0, end + 4);
        // The request is logged and waiting tests are woken before any byte of the answer goes
        // out, so a test can wait for a request whose answer stalls.
        FAnswer = FServer.AnswerFor(std::move(request));
        FSent = 0;
        FStallDone = false;
        FState = TState::Sending;
        if (FAnswer->Reset) {
            // Closing with a zero linger time sends a reset, not the end.
            const struct linger now = {1, 0};
            ::setsockopt(static_cast<TNativeSocket>(FSocket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                         reinterpret_cast<const char*>(&now), sizeof now);
            // Set before abort, which can emit disconnected at once. That handler only schedules
            // the deletion, so this object still exists on return.
            FState = TState::Done;
            FSocket->abort();
            return;
        }
        // Raw bytes replace the head as well. Pump is called to reach Finish, which closes the
        // connection after a raw answer.
        if (FAnswer->Raw) {
            Write(*FAnswer->Raw);
            return Pump();
        }
        if (FAnswer->Stall == TAnswer::TStall::BeforeHeaders)
            StartStall();
        else
            SendHead();
    }

    void SendHead()
    {
        Write(HeadOf(*FAnswer));
        Pump();
    }

    void StartStall()
    {
        // Set first, because FSent is still at or past StallAt afterwards and Pump would otherwise
        // stall there again.
        FStallDone = true;
        // After a release, new stalls end at once.
        if (FServer.Released())
            return EndStall();
        FState = TState::Stalled;
        if (FAnswer->StallFor != TAnswer::Forever)
            FTimer->start(FAnswer->StallFor);
    }

    void EndStall()
    {
        FState = TState::Sending;
        // A stall before the headers still owes the head; a stall in the body has sent it already.
        if (FAnswer->Stall == TAnswer::TStall::BeforeHeaders)
            SendHead();
        else
            Pump();
    }

    void OnTimer()
    {
        // One timer serves both waits, and the state tells which of them has ended.
        if (FState == TState::Stalled)
            EndStall();
        else if (FState == TState::Trickling) {
            FState = TState::Sending;
            Pump();
        }
    }

    // Sends the body on as far as the next stall, piece or cut, keeping a
    // little in flight so that a big body never sits in the socket whole.
    void Pump()
    {
        static constexpr std::size_t InFlight = 256 * 1024;
        while (FState == TState::Sending) {
            const std::size_t size = FAnswer->BodySize();
            // A cut beyond the body is limited to its size, so the range written never passes the
            // end.
            const std::size_t end = std::min(size, FAnswer->CutAfter.value_or(size));
            // Tested before the end of the body, so StallAt equal to the size sends everything and
            // stalls before finishing. StallAt 0 stalls right after the head.
            if (FAnswer->Stall == TAnswer::TStall::InBody && !FStallDone && FSent >= FAnswer->StallAt) {
                StartStall();
                // If the server is released, StartStall has already run Pump inside this call and
                // may even have begun another answer. The loop therefore checks the state and
                // reads the answer afresh.
                continue;
            }
            if (FSent >= end)
                return Finish();
            if (static_cast<std::size_t>(FSocket->bytesToWrite()) >= InFlight)
                return; // bytesWritten comes back here
            // Stops a piece exactly at the stall. With a 100-byte body, StallAt 40 and
            // TrickleBytes 30, the pieces are 30 and 10, then the stall, then 30 and 30.
            std::size_t upTo = end;
            if (FAnswer->Stall == TAnswer::TStall::InBody && !FStallDone)
                upTo = std::min(upTo, FAnswer->StallAt);
            const std::size_t piece = FAnswer->TrickleBytes > 0 ? FAnswer->TrickleBytes : InFlight;
            const std::size_t count = std::min(upTo - FSent, piece);
            WriteBody(FSent, count);
            FSent += count;
            // Counts bytes handed to the socket, some of which may still be in its buffer.
            FServer.CountBodyBytes(count);
            // The last piece starts no wait, so the loop goes straight on to Finish. While
            // trickling, bytesWritten also calls Pump, which then does nothing.
            if (FAnswer->TrickleBytes > 0 && FSent < end) {
                FState = TState::Trickling;
                FTimer->start(FAnswer->TrickleInterval);
            }
        }
    }

    void Finish()
    {
        if (FAnswer->Raw || FAnswer->Close || FAnswer->CutAfter) {
            FState = TState::Done;
            // Unlike abort, this sends the buffered bytes before it closes, so a cut answer
            // delivers exactly CutAfter bytes of body.
            FSocket->disconnectFromHost();
            return;
        }
        // Idle has to come first, as NextRequest returns in any other state. A request that is
        // already buffered is then answered without waiting for readyRead.
        FState = TState::Idle;
        FAnswer.reset();
        NextRequest();
    }

    // Bytes [from, from + count) of Body + filler + Tail.
    void WriteBody(std::size_t from, std::size_t count)
    {
        // Filler is written from this one piece again and again, so a huge body needs no memory of
        // its own.
        static const std::string FillerPiece(64 * 1024, 'x');
        const TAnswer& answer = *FAnswer;
        // With a body of 3, filler of 10 and tail of 2, fillerEnd is 13; from 12 with count 3
        // writes one filler byte and then both tail bytes. The range must lie inside the whole
        // body, since past its end a part would be 0 and the loop would not finish.
        const std::size_t fillerEnd = answer.Body.size() + answer.Filler;
        while (count > 0) {
            std::size_t part = 0;
            if (from < answer.Body.size()) {
                part = std::min(count, answer.Body.size() - from);
                Write(std::string_view(answer.Body).substr(from, part));
            } else if (from < fillerEnd) {
                part = std::min({count, fillerEnd - from, FillerPiece.size()});
                Write(std::string_view(FillerPiece).substr(0, part));
            } else {
                part = std::min(count, answer.Tail.size() - (from - fillerEnd));
                Write(std::string_view(answer.Tail).substr(from - fillerEnd, part));
            }
            from += part;
            count -= part;
        }
    }

    void Write(std::string_view bytes) { FSocket->write(bytes.data(), static_cast<qint64>(bytes.size())); }

    // The connection is open no more once it is closed, whoever closed it.
    void Uncount()
    {
        // Both the disconnected signal and the destructor come here; the exchange lets only the
        // first of them lower the count.
        if (std::exchange(FCounted, false))
            FServer.CountConnection(-1);
    }

    QTcpSocket* FSocket;
    TLoopbackServer& FServer;
    std::set<TConnection*>& FLive;
    QTimer* FTimer; // a child of the socket
    // Received bytes not yet taken as a request.
    QByteArray FRequest;
    TState FState = TState::Idle;
    std::shared_ptr<const TAnswer> FAnswer;
    // Body bytes written so far; the head is not counted.
    std::size_t FSent = 0;
    bool FStallDone = false;
    bool FCounted = true;
};

} // namespace

class TLoopbackServer::TThread : public QThread {
public:
    explicit TThread(TLoopbackServer& server)
        : FServer(server)
    {
    }
    // Set exactly once by run: the port, or 0 when listening failed.
    std::promise<int> Listening;

    // Runs on the server's thread: resumes every stalled connection.
    void Release()
    {
        // Called from another thread, so the work is queued to the listener's thread. Without a
        // context the loop is not running and nothing is posted.
        if (QObject* context = FContext.load())
            QMetaObject::invokeMethod(
                context,
                [this] {
                    // Walks a copy, so that a connection leaving the set cannot upset the loop.
                    for (TConnection* connection : std::set<TConnection*>(FLive))
                        connection->Resume();
                },
                Qt::QueuedConnection);
    }

protected:
    void run() override
    {
        // Made inside run, so that the listener and its sockets belong to this thread and their
        // signals are handled by its event loop.
        QTcpServer listener;
        // Port 0 lets the system choose a free one, so several servers can run side by side.
        if (!listener.listen(QHostAddress::LocalHost, 0)) {
            Listening.set_value(0);
            return;
        }
        QObject::connect(&listener, &QTcpServer::newConnection, &listener, [&] {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* socket = listener.nextPendingConnection())
                new TConnection(socket, FServer, FLive);
        });
        FContext = &listener;
        Listening.set_value(listener.serverPort());
        exec();
        FContext = nullptr;
        // Sockets still open are children of the listener and go with it.
    }

private:
    TLoopbackServer& FServer;
    std::set<TConnection*> FLive;            // only touched on the server's thread
    std::atomic<QObject*> FContext{nullptr}; // set before Listening, cleared after the loop
};

TAnswer TAnswer::Page(std::string body, int status)
{
    TAnswer answer;
    answer.Status = status;
    answer.Body = std::move(body);
    return answer;
}

TAnswer TAnswer::Redirect(std::string location, int status)
{
    TAnswer answer;
    answer.Status = status;
    answer.Headers = {{"Location", std::move(location)}};
    return answer;
}

// Sends the first sent bytes of the body and then closes, while the head announces the full
// length.
TAnswer TAnswer::CutOff(std::string body, std::size_t sent)
{
    TAnswer answer = Page(std::move(body));
    answer.CutAfter = sent;
    return answer;
}

// Sends the head and the first sent bytes, pauses for wait, then sends the rest. With Forever the
// pause lasts until Release.
TAnswer TAnswer::Stalled(std::string body, std::size_t sent, std::chrono::milliseconds wait)
{
    TAnswer answer = Page(std::move(body));
    answer.Stall = TStall::InBody;
    answer.StallAt = sent;
    answer.StallFor = wait;
    return answer;
}

// Sends nothing, not even the head, until the wait is over.
TAnswer TAnswer::Late(std::string body, std::chrono::milliseconds wait)
{
    TAnswer answer = Page(std::move(body));
    answer.Stall = TStall::BeforeHeaders;
    answer.StallFor = wait;
    return answer;
}

TAnswer TAnswer::Bytes(std::string raw)
{
    TAnswer answer;
    answer.Raw = std::move(raw);
    return answer;
}

TAnswer TAnswer::ResetConnection()
{
    TAnswer answer;
    answer.Reset = true;
    return answer;
}

// The first header of that name wins, whatever its case. An empty value is returned as an empty
// string, which differs from no header at all.
std::optional<std::string> TSeenRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : Headers)
        if (Lower(key) == Lower(name))
            return value;
    return std::nullopt;
}

TLoopbackServer::TLoopbackServer()
    : FThread(std::make_unique<TThread>(*this))
{
    std::future<int> port = FThread->Listening.get_future();
    FThread->start();
    // Blocks until run has reported its port, so a finished constructor means that clients can
    // connect.
    FPort = port.get();
    if (FPort == 0) {
        // The destructor does not run when a constructor throws, and a QThread must not be
        // destroyed while running, so the thread is waited for here.
        FThread->wait();
        throw std::runtime_error("the loopback server cannot listen on 127.0.0.1");
    }
}

TLoopbackServer::~TLoopbackServer()
{
    FThread->quit();
    // Connections use the mutex and the counters until run has returned, so the members may go
    // only after this.
    FThread->wait();
}

std::string TLoopbackServer::BaseAddress() const
{
    return "http://127.0.0.1:" + std::to_string(FPort);
}

void TLoopbackServer::Set(const std::string& target, TAnswer answer)
{
    std::vector<TAnswer> answers;
    answers.push_back(std::move(answer));
    Set(target, std::move(answers));
}

void TLoopbackServer::Set(const std::string& target, std::vector<TAnswer> answers)
{
    std::vector<std::shared_ptr<const TAnswer>> shared;
    shared.reserve(answers.size());
    for (TAnswer& answer : answers)
        shared.push_back(std::make_shared<const TAnswer>(std::move(answer)));
    std::lock_guard lock(FMutex);
    FAnswers[target] = std::move(shared);
    // A new list starts at its first answer, even if the target was asked for before. An empty
    // list brings back the default answers.
    FAnswered[target] = 0;
}

void TLoopbackServer::Release()
{
    {
        std::lock_guard lock(FMutex);
        // The flag is set before the resume is posted: a stall starting in between sees the flag,
        // and one that started earlier is ended by the posted call.
        FReleased = true;
    }
    FThread->Release();
}

bool TLoopbackServer::Released() const
{
    std::lock_guard lock(FMutex);
    return FReleased;
}

void TLoopbackServer::ClearRequests()
{
    std::lock_guard lock(FMutex);
    FRequests.clear();
}

std::vector<std::string> TLoopbackServer::Requests() const
{
    std::lock_guard lock(FMutex);
    std::vector<std::string> targets;
    for (const TSeenRequest& request : FRequests)
        targets.push_back(request.Target);
    return targets;
}

std::vector<TSeenRequest> TLoopbackServer::SeenRequests() const
{
    std::lock_guard lock(FMutex);
    return FRequests;
}

std::size_t TLoopbackServer::BodyBytesSent() const
{
    std::lock_guard lock(FMutex);
    return FBodyBytes;
}

// Returns at once if enough requests are already logged and false on timeout. ClearRequests and
// ResetCounts start the count again from zero.
bool TLoopbackServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, timeout, [&] { return FRequests.size() >= count; });
}

bool TLoopbackServer::WaitForBodyBytes(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, timeout, [&] { return FBodyBytes >= count; });
}

const std::string& TLoopbackServer::NotFoundPage()
{
    static const std::string page = "<html><body><h1>404 Not Found</h1></body></html>";
    return page;
}

std::string TLoopbackServer::DefaultPicture(const std::string& target)
{
    // The target is part of the content, so a test can tell which picture it received.
    return "GIF89a picture of " + target;
}

std::shared_ptr<const TAnswer> TLoopbackServer::AnswerFor(TSeenRequest request)
{
    std::shared_ptr<const TAnswer> answer;
    request.Arrived = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(FMutex);
        if (auto it = FAnswers.find(request.Target); it != FAnswers.end() && !it->second.empty()) {
            std::size_t& answered = FAnswered[request.Target];
            // The last answer repeats: with two answers, four requests get the first, then the
            // second three times.
            answer = it->second[std::min(answered, it->second.size() - 1)];
            ++answered;
        } else if (IsPictureTarget(request.Target))
            answer = std::make_shared<const TAnswer>(TAnswer::Page(DefaultPicture(request.Target)));
        else
            answer = std::make_shared<const TAnswer>(TAnswer::Page(NotFoundPage(), 404));
        // Moved only now, because the lookups above still need Target.
        FRequests.push_back(std::move(request));
    }
    FChanged.notify_all();
    return answer;
}

// Called with +1 and -1. Only openings add to the total made, while the peak follows the number
// open at the same time.
void TLoopbackServer::CountConnection(int change)
{
    std::lock_guard lock(FMutex);
    if (change > 0)
        ++FConnectionsMade;
    FConnectionsOpen += change;
    FMostConnectionsOpen = std::max(FMostConnectionsOpen, FConnectionsOpen);
    FChanged.notify_all();
}

void TLoopbackServer::ResetCounts()
{
    std::unique_lock lock(FMutex);
    // The connections of an earlier client close first (or the wait ends).
    FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FConnectionsOpen == 0; });
    FRequests.clear();
    FConnectionsMade = 0;
    // Starts the peak from connections still open after the wait, normally none. The body byte
    // count and the position in each answer list are kept.
    FMostConnectionsOpen = FConnectionsOpen;
}

std::size_t TLoopbackServer::ConnectionsMade() const
{
    std::lock_guard lock(FMutex);
    return FConnectionsMade;
}

std::size_t TLoopbackServer::MostConnectionsOpen() const
{
    std::lock_guard lock(FMutex);
    return static_cast<std::size_t>(FMostConnectionsOpen);
}

void TLoopbackServer::CountBodyBytes(std::size_t count)
{
    {
        std::lock_guard lock(FMutex);
        FBodyBytes += count;
    }
    FChanged.notify_all();
}

int UnusedPort()
{
    // The temporary server is gone before the function returns, so nothing of it listens on the
    // port any more. The number is not reserved, so use it soon.
    return TLoopbackServer().Port();
}

} // namespace kelvo::test
