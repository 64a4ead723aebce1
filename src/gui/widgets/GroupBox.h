// The group box of the program's windows: a frame whose top line runs
// through the middle of the title, the title on the window's background
// over it, as the layout's places assume.  The platform's style may put the
// title above the frame instead, which pushes the frame's top line down
// into the first row of the group's controls.
#pragma once

#include <QGroupBox>

namespace kelvo {

class TGroupBox : public QGroupBox {
public:
    explicit TGroupBox(const QString& title, QWidget* parent = nullptr);

    // Where the title is written and where the frame lies, in the box's
    // own coordinates.
    QRect TitleRect() const;
    QRect FrameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelvo
