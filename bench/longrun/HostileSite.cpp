/*
 * Serves HTTP on a loopback port from its own thread, giving endless answers to the chosen paths
 * and the demo site's answers to the rest. The constructor starts the thread and waits on a
 * promise for the port, so the address is settled once the object exists. The thread then takes
 * one connection at a time, reads the request and picks the answer by its path. An atomic flag
 * asks it to stop, and an atomic counter lets other threads read the bytes sent.
 */
#include "HostileSite.h"

#include "demo/DemoSite.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace kelvo::bench {

namespace {

// Writes everything or gives up when the client has gone.
bool WriteAll(QTcpSocket& socket, const QByteArray& bytes)
{
    // write() only queues the bytes; the waits below send them, as this thread runs no event loop.
    // Emptying the queue each time keeps an endless answer from piling up in memory.
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        if (socket.state() != QAbstractSocket::ConnectedState || !socket.waitForBytesWritten(5000))
            return false;
    }
    return true;
}

std::string StatusLine(int status)
{
    switch (status) {
    case 200:
        return "HTTP/1.1 200 OK\r\n";
    case 404:
        return "HTTP/1.1 404 Not Found\r\n";
    default:
        return "HTTP/1.1 " + std::to_string(status) + " Error\r\n";
    }
}

} // namespace

THostileSite::THostileSite(std::string endlessPageSuffix, std::string endlessPicture)
    : FEndlessPageSuffix(std::move(endlessPageSuffix))
    , FEndlessPicture(std::move(endlessPicture))
{
    // get() blocks until run() has reported a port, or 0 when it cannot listen.
    std::future<int> port = FListening.get_future();
    start();
    FPort = port.get();
}

THostileSite::~THostileSite()
{
    // The flag must be set before the wait, or run() would not end. The wait keeps the members
    // alive while the thread still uses them.
    FQuit = true;
    wait();
}

std::string THostileSite::BaseAddress() const
{
    return FPort == 0 ? std::string() : "http://127.0.0.1:" + std::to_string(FPort);
}

void THostileSite::run()
{
    // Made inside run() so that the server and its sockets belong to the thread that uses them.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        // The promise is kept on failure too, since the constructor is waiting for it.
        FListening.set_value(0);
        return;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(server.serverPort());
    FListening.set_value(server.serverPort());
    // One connection at a time, one request each: the run fetches one thing
    // after the other.
    while (!FQuit) {
        // One wait can accept several connections; the ones it queued are
        // served before waiting for more.
        if (!server.hasPendingConnections() && !server.waitForNewConnection(50))
            continue;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        if (!socket)
            continue;
        QByteArray request;
        while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(5000))
            request += socket->readAll();
        const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
        const QByteArray target = requestLine.value(1);
        const qsizetype query = target.indexOf('?');
        // The query is dropped before the comparison, so "/creo/5.html?print=1" is matched as
        // "/creo/5.html".
        const std::string path = QByteArray::fromPercentEncoding(query < 0 ? target : target.left(query)).toStdString();

        if (path.ends_with(FEndlessPageSuffix) || path == FEndlessPicture) {
            // Ended by the close only, which never comes: the client has to
            // give up.
            const bool page = path != FEndlessPicture;
            // The page gives neither a length nor chunks, so only a close could end it. The
            // picture is chunked and never gets its closing chunk of size zero.
            const QByteArray head = page ? "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>"
                                         : "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n"
                                           "Transfer-Encoding: chunked\r\n\r\n";
            QByteArray filler(64 * 1024, page ? 'x' : 'g');
            // 64 * 1024 is 10000 in hexadecimal, so each piece is "10000", a line end, 65536 bytes
            // and a line end: 65545 bytes, all counted below.
            if (!page)
                filler = QByteArray::number(filler.size(), 16) + "\r\n" + filler + "\r\n";
            if (!WriteAll(*socket, head))
                continue;
            while (!FQuit && WriteAll(*socket, filler))
                FEndlessBytes += static_cast<unsigned long long>(filler.size());
            continue;
        }

        const demo::TAnswer answer = TDemoSite::Answer(path, base);
        const std::string head = StatusLine(answer.Status) + "Content-Type: " + answer.ContentType
            + "\r\nContent-Length: " + std::to_string(answer.Body.size()) + "\r\nConnection: close\r\n\r\n";
        if (WriteAll(*socket, QByteArray::fromStdString(head + answer.Body))) {
            socket->disconnectFromHost();
            // The socket may already be closed by now; otherwise it gets up to a second to finish
            // before it is deleted.
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(1000);
        }
    }
}

} // namespace kelvo::bench
