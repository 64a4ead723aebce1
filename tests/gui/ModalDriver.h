// Drives modal windows in tests without ever waiting on a person: the
// action runs from the event loop of the modal window once it shows, and a
// window that the action left open is closed afterwards.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace kelvo::test {

// Polls for the active modal window and hands it to the action, once.  Any
// modal window still open after the action is closed, so a failing action
// cannot leave a test waiting.
class TModalDriver {
public:
    using TAction = std::function<void(QWidget& modal)>;

    explicit TModalDriver(TAction action)
        : FAction(std::move(action))
    {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }

    int Seen() const { return FSeen; }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        ++FSeen;
        if (FAction) {
            TAction action = std::move(FAction);
            FAction = nullptr;
            action(*modal);
        }
        // Whatever the action left open is closed now.
        if (QWidget* still = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(still))
                dialog->reject();
            else
                still->close();
        }
    }

    TAction FAction;
    QTimer FTimer;
    int FSeen = 0;
};

} // namespace kelvo::test
