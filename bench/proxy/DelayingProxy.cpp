/*
 * Passes TCP connections on to a local port and holds every piece of data back for a set time. The
 * acceptor thread starts one Serve thread per client, which connects to the target and runs Carry
 * once for each direction. Carry reads on one thread and writes on another, so waiting for one
 * piece does not hold up the reading of the next. FLock guards the list of sockets, which the
 * destructor shuts down to wake blocked threads before it joins them.
 */
#include "DelayingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <string>

namespace kelvo::bench {
namespace {

using TClock = std::chrono::steady_clock;

// The data of one direction between reading and their time to go on.
struct TPipe {
    // Guards Pieces. Their times never go backwards, as the delay is fixed for a pipe, so the
    // writer need only look at the front.
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<std::pair<TClock::time_point, std::string>> Pieces; // an empty piece: the end
};

void SendAll(int socket, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // One call may take only part of the bytes, hence the loop. The flag turns a write to a
        // closed connection into an error instead of a SIGPIPE that would end the process; after
        // an error the rest is dropped.
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// Reads from one socket, and writes to the other each piece when it is due.
void Carry(int from, int to, TClock::duration delay, TClock::time_point notBefore, std::atomic<std::size_t>* bytes,
           const std::function<void()>& onFromClosed)
{
    TPipe pipe;
    std::thread writer([&] {
        for (;;) {
            std::unique_lock lock(pipe.Lock);
            pipe.Changed.wait(lock, [&] { return !pipe.Pieces.empty(); });
            auto [due, bytes] = std::move(pipe.Pieces.front());
            pipe.Pieces.pop_front();
            // Released before the sleep, so the reader can queue more pieces meanwhile.
            lock.unlock();
            std::this_thread::sleep_until(due);
            // The end waits its turn like data, so everything read before it is sent first. Only
            // the sending side is shut, and the other direction can go on.
            if (bytes.empty()) {
                ::shutdown(to, SHUT_WR);
                return;
            }
            SendAll(to, bytes);
        }
    });
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        // With a delay of 25 ms and notBefore at 50 ms, data read at 3 ms is due at 75 ms and data
        // read at 60 ms at 85 ms.
        const TClock::time_point due = std::max(TClock::now(), notBefore) + delay;
        std::lock_guard lock(pipe.Lock);
        pipe.Pieces.emplace_back(due, n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string());
        pipe.Changed.notify_one();
        // A closed connection and a failed read end the direction alike. The callback runs at
        // once, not after the delay.
        if (n <= 0) {
            if (onFromClosed)
                onFromClosed();
            break;
        }
        if (bytes)
            *bytes += static_cast<std::size_t>(n);
    }
    // The writer uses the local pipe, so it must have sent or dropped every piece before this
    // returns.
    writer.join();
}

} // namespace

TDelayingProxy::TDelayingProxy(int targetPort, std::chrono::milliseconds roundTrip)
    : FTargetPort(targetPort)
    , FRoundTrip(roundTrip)
{
}

TDelayingProxy::~TDelayingProxy()
{
    // The order matters. Shutting the listener down wakes accept, and once the acceptor is joined
    // no socket or thread is added by it. The lock is let go before the joins because each Serve
    // takes it to finish.
    FStopping = true;
    if (FListen >= 0)
        ::shutdown(FListen, SHUT_RDWR);
    if (FAcceptor.joinable())
        FAcceptor.join();
    {
        std::lock_guard lock(FLock);
        for (const int socket : FSockets)
            ::shutdown(socket, SHUT_RDWR);
    }
    for (std::thread& thread : FThreads)
        thread.join();
    if (FListen >= 0)
        ::close(FListen);
}

bool TDelayingProxy::Start()
{
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    if (FListen < 0)
        return false;
    // The port stays 0, so the system picks a free one, which getsockname then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(FListen, 64) != 0
        || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    FPort = ntohs(address.sin_port);
    FAcceptor = std::thread([this] { Accept(); });
    return true;
}

void TDelayingProxy::ResetCounts()
{
    FMade = 0;
    // Connections still open count towards the new maximum: with three open it starts at 3, while
    // the number made starts at 0.
    FMostOpen = FOpen.load();
    FBytesDown = 0;
}

void TDelayingProxy::Accept()
{
    while (!FStopping) {
        const int client = ::accept(FListen, nullptr, nullptr);
        if (client < 0)
            return;
        // Held until the thread is stored; the socket is listed before Serve can try to remove it.
        std::lock_guard lock(FLock);
        FSockets.push_back(client);
        FThreads.emplace_back([this, client] { Serve(client); });
    }
}

void TDelayingProxy::Serve(int client)
{
    const TClock::time_point accepted = TClock::now();
    ++FMade;
    const std::size_t open = ++FOpen;
    std::size_t most = FMostOpen;
    // Raises the maximum without a lock. If another thread stored 6 while this one tries 5, the
    // exchange fails, most becomes 6 and the loop ends.
    while (open > most && !FMostOpen.compare_exchange_weak(most, open)) { }
    // closed can run when the client closes and again at the end, and the exchange lets only the
    // first call lower FOpen.
    std::atomic<bool> counted{true};
    const std::function<void()> closed = [&] {
        if (counted.exchange(false))
            --FOpen;
    };
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(FTargetPort));
    if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        {
            std::lock_guard lock(FLock);
            FSockets.push_back(server);
        }
        // Without this the system could hold small pieces back and add a wait of its own to the
        // delay.
        const int one = 1;
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const TClock::duration half = FRoundTrip / 2;
        // The client's first bytes wait out the handshake of a real network.
        // Open until the client closes it (a close by the server reaches the
        // client half a round trip later, and the client closes then).
        std::thread up([&] { Carry(client, server, half, accepted + FRoundTrip, nullptr, closed); });
        Carry(server, client, half, accepted, &FBytesDown, {});
        up.join();
    }
    closed();
    // Taken off the list before they are closed, as the system may give a closed number to a new
    // socket, which the destructor would then shut down by mistake.
    std::lock_guard lock(FLock);
    std::erase(FSockets, client);
    std::erase(FSockets, server);
    ::close(client);
    if (server >= 0)
        ::close(server);
}

} // namespace kelvo::bench
