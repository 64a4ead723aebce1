// A label that reports a click of the left mouse button: the logo and the
// mail link of the main window.
#pragma once

#include <QLabel>

#include <functional>

namespace kelvo {

class TClickLabel : public QLabel {
public:
    explicit TClickLabel(QWidget* parent = nullptr);

    // Called when the left button is pressed and released over the label.
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool FPressed = false;
};

} // namespace kelvo
