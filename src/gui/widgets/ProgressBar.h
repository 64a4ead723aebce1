// The progress bars of the main window: a rounded, cylinder-shaded bar with
// an outline and no text, filled from the left in proportion to its
// position; the unfilled part shows the background.
#pragma once

#include <QColor>
#include <QWidget>

namespace kelvo {

enum class TBarLook {
    Glass, // a bright highlight over the upper half
    Metal, // a brushed band of light across the middle
};

class TProgressBar : public QWidget {
public:
    explicit TProgressBar(TBarLook look, QWidget* parent = nullptr);

    int Position() const { return FPosition; }
    // Clamped into 0..Max().
    void SetPosition(int position);
    int Max() const { return FMax; }
    void SetMax(int max);

    QColor BarColor() const { return FBarColor; }
    void SetBarColor(const QColor& color);
    QColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(const QColor& color);
    QColor OutlineColor() const { return FOutlineColor; }
    void SetOutlineColor(const QColor& color);
    TBarLook Look() const { return FLook; }

    // The width in pixels of the filled part at the current position.
    int FilledWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBarLook FLook;
    int FPosition = 0;
    int FMax = 100;
    QColor FBarColor;
    QColor FBackgroundColor;
    QColor FOutlineColor;
};

} // namespace kelvo
