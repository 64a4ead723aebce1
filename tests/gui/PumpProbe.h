// Acting from inside a run: the window's runs pump its messages, and a probe
// is called at every pump, as a person's click would arrive.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace kelvo::test {

// Calls the probe at every pump of the message queue while it lives.
class TPumpProbe {
public:
    explicit TPumpProbe(std::function<void()> probe)
    {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, std::move(probe));
        FTimer.start();
    }

private:
    QTimer FTimer;
};

} // namespace kelvo::test
