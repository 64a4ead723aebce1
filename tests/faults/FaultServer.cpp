/*
 * Plays prepared HTTP answers, well-formed or broken, to clients on 127.0.0.1. A thread owns the
 * listener and its sockets, while the test's thread stores answers through Set and reads the log
 * through Requests; FMutex guards that shared state. A connection collects bytes up to the blank
 * line, asks AnswerFor for its own copy of the answer, then sends head, filler and tail in that
 * order, driven by bytesWritten. The factory functions merely fill in a TFaultAnswer, so the
 * misbehaviour itself is played out by TConnection.
 */
#include "FaultServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <future>
#include <stdexcept>

namespace kelvo::test {

namespace {

bool IsPictureTarget(std::string target)
{
    for (char& c : target)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return target.ends_with(".gif") || target.ends_with(".jpg") || target.ends_with(".png");
}

// The length is separate from the body so that CutOff can announce more than it sends.
std::string Headers(int status, std::size_t length)
{
    return "HTTP/1.1 " + std::to_string(status) + " Fault\r\nContent-Type: text/html\r\nContent-Length: "
        + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

// One connection: reads one request, then plays the answer.
class TConnection {
public:
    TConnection(QTcpSocket* socket, TFaultServer& server)
        : FSocket(socket)
        , FServer(server)
    {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { OnReadyRead(); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this] { OnBytesWritten(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] {
            FSocket->deleteLater();
        });
        // The connection is owned by its socket: it deletes itself once the socket is destroyed,
        // so it must be created with new.
        QObject::connect(socket, &QObject::destroyed, [this] { delete this; });
    }

private:
    void OnReadyRead()
    {
        FRequest += FSocket->readAll();
        // A request may arrive in pieces, so nothing is sent before the blank line; bytes after
        // the first request are ignored.
        if (FAnswered || !FRequest.contains("\r\n\r\n"))
            return;
        FAnswered = true;
        const QList<QByteArray> requestLine = FRequest.left(FRequest.indexOf("\r\n")).split(' ');
        const std::string target = requestLine.size() > 1 ? requestLine[1].toStdString() : std::string();
        FAnswer = FServer.AnswerFor(target);
        FSocket->write(FAnswer.Head.data(), static_cast<qint64>(FAnswer.Head.size()));
        FFillerLeft = FAnswer.FillerBytes;
        // Called directly because an empty head causes no bytesWritten signal, and the tail or the
        // close would never come.
        OnBytesWritten();
    }

    void OnBytesWritten()
    {
        if (!FAnswered || FTailStarted)
            return;
        // Keep a little in flight while the filler goes out, so that a big
        // body never sits in the socket's buffer as a whole.
        static const QByteArray Filler(256 * 1024, 'x');
        // Each call queues at most one block, and the next bytesWritten continues: 600000 bytes go
        // out as 262144, 262144 and 75712.
        if (FFillerLeft > 0) {
            if (FSocket->bytesToWrite() < Filler.size()) {
                const auto part = static_cast<qint64>(std::min<std::size_t>(FFillerLeft, Filler.size()));
                FSocket->write(Filler.constData(), part);
                FFillerLeft -= static_cast<std::size_t>(part);
            }
            return;
        }
        FTailStarted = true;
        if (FAnswer.StallForever)
            return;
        // With the socket as context, the timer is dropped if the client leaves during the wait,
        // so SendTail never runs on a deleted connection.
        if (FAnswer.StallFor.count() > 0)
            QTimer::singleShot(FAnswer.StallFor, FSocket, [this] { SendTail(); });
        else
            SendTail();
    }

    void SendTail()
    {
        FSocket->write(FAnswer.Tail.data(), static_cast<qint64>(FAnswer.Tail.size()));
        // Qt closes only after the queued bytes are written, so the tail is not lost.
        if (FAnswer.Close)
            FSocket->disconnectFromHost();
    }

    QTcpSocket* FSocket;
    TFaultServer& FServer;
    QByteArray FRequest;
    bool FAnswered = false;
    bool FTailStarted = false;
    TFaultAnswer FAnswer;
    std::size_t FFillerLeft = 0;
};

} // namespace

class TFaultServer::TThread : public QThread {
public:
    explicit TThread(TFaultServer& server)
        : FServer(server)
    {
    }
    std::promise<int> Listening;

protected:
    void run() override
    {
        // Created inside run so that the listener and its sockets belong to this thread and its
        // event loop.
        QTcpServer listener;
        if (!listener.listen(QHostAddress::LocalHost, 0)) {
            Listening.set_value(0);
            return;
        }
        QObject::connect(&listener, &QTcpServer::newConnection, &listener, [&] {
            while (QTcpSocket* socket = listener.nextPendingConnection())
                new TConnection(socket, FServer); // lives as long as its socket
        });
        Listening.set_value(listener.serverPort());
        exec();
        // Sockets still open are children of the listener and go with it.
    }

private:
    TFaultServer& FServer;
};

TFaultAnswer TFaultAnswer::Ok(const std::string& body, int status)
{
    TFaultAnswer answer;
    answer.Head = Headers(status, body.size()) + body;
    return answer;
}

// With a body of 6000 bytes and sent at 2000, the client is promised 6000 and sees the close 4000
// short.
TFaultAnswer TFaultAnswer::CutOff(const std::string& body, std::size_t sent)
{
    TFaultAnswer answer;
    answer.Head = Headers(200, body.size()) + body.substr(0, sent);
    return answer;
}

TFaultAnswer TFaultAnswer::Stalled(const std::string& body, std::size_t sent)
{
    TFaultAnswer answer = CutOff(body, sent);
    answer.StallForever = true;
    answer.Close = false;
    return answer;
}

TFaultAnswer TFaultAnswer::Redirect(const std::string& location, int status)
{
    TFaultAnswer answer;
    answer.Head = "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location
        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    return answer;
}

TFaultAnswer TFaultAnswer::Raw(const std::string& bytes)
{
    TFaultAnswer answer;
    answer.Head = bytes;
    return answer;
}

TFaultServer::TFaultServer()
    : FThread(std::make_unique<TThread>(*this))
{
    std::future<int> port = FThread->Listening.get_future();
    FThread->start();
    // Blocks until run reports its port; 0 means that listening failed.
    FPort = port.get();
    if (FPort == 0) {
        // A throwing constructor skips the destructor, and a QThread must not be destroyed while
        // running.
        FThread->wait();
        throw std::runtime_error("the fault server cannot listen on 127.0.0.1");
    }
}

TFaultServer::~TFaultServer()
{
    FThread->quit();
    // The thread uses the mutex, answers and log, so it must end before they are destroyed.
    FThread->wait();
}

std::string TFaultServer::BaseAddress() const
{
    return "http://127.0.0.1:" + std::to_string(FPort);
}

void TFaultServer::Set(const std::string& target, TFaultAnswer answer)
{
    std::lock_guard lock(FMutex);
    FAnswers[target] = std::move(answer);
}

std::vector<std::string> TFaultServer::Requests() const
{
    std::lock_guard lock(FMutex);
    return FRequests;
}

const std::string& TFaultServer::NotFoundPage()
{
    static const std::string page = "<html><body><h1>404 Not Found</h1></body></html>";
    return page;
}

std::string TFaultServer::DefaultPicture(const std::string& target)
{
    return "GIF89a picture of " + target;
}

TFaultAnswer TFaultServer::AnswerFor(const std::string& target)
{
    std::lock_guard lock(FMutex);
    // Logged before the lookup, so targets that end in a 404 are listed too.
    FRequests.push_back(target);
    if (auto it = FAnswers.find(target); it != FAnswers.end())
        return it->second;
    if (IsPictureTarget(target))
        return TFaultAnswer::Ok(DefaultPicture(target));
    return TFaultAnswer::Ok(NotFoundPage(), 404);
}

} // namespace kelvo::test
