// A loopback site for the long run under hostile answers: it answers every
// request by the demo site's rule, except two addresses that never end, an
// endless page and an endless picture, so that a run shows how much memory
// such answers can make it hold.
#pragma once

#include <QThread>

#include <atomic>
#include <future>
#include <string>

namespace kelvo::bench {

class THostileSite : public QThread {
public:
    // endlessPageSuffix: every request path that ends in it is answered
    // with an endless page ("/<number>.html" catches the number in every
    // section); endlessPicture: the path of the endless picture.
    THostileSite(std::string endlessPageSuffix, std::string endlessPicture);
    ~THostileSite() override; // stops serving

    // "http://127.0.0.1:<port>", or empty when it cannot listen.
    std::string BaseAddress() const;

    // Bytes of endless answers sent so far.
    unsigned long long EndlessBytesSent() const { return FEndlessBytes; }

protected:
    void run() override;

private:
    std::string FEndlessPageSuffix;
    std::string FEndlessPicture;
    std::promise<int> FListening;
    int FPort = 0;
    std::atomic<bool> FQuit{false};
    std::atomic<unsigned long long> FEndlessBytes{0};
};

} // namespace kelvo::bench
