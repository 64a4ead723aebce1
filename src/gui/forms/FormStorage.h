// The form storage of a window: its position and a few named inputs, kept in
// the per-user store under a section of their own.
//
// Values (all texts):
//   "NormPos"            left,top,right,bottom of the window's frame ("%d,%d,%d,%d")
//   "NormPos(WxH)"       the same under the primary screen's size
//   "ShowCmd"            1 normal, 2 minimised, 3 maximised
//   "Visible"            1 when the window was shown, else 0
//   "PixelsPerInch"      the screen's logical resolution, rounded
//   <component>_<property> for every stored property
//
// Restore() runs at the window's first showing: the position comes back only
// when the stored resolution equals the screen's and the place lies on a
// screen; the window always opens in its normal state.  Save() writes every
// value; nothing is written before the first Restore().
#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace kelvo {

class TFormStorage {
public:
    using TReader = std::function<QString()>;
    using TWriter = std::function<void(const QString&)>;

    explicit TFormStorage(QWidget& form);

    void SetSection(const QString& section) { FSection = section; }
    const QString& Section() const { return FSection; }

    // A stored property: its value name, how to read its text from the
    // window and how to give a stored text back to it.
    void AddProperty(const QString& valueName, TReader read, TWriter write);

    void Restore();
    void Save();

    bool Restored() const { return FRestored; }
    bool Saved() const { return FSaved; }

    // The screen's logical resolution in dots per inch, rounded.
    static int PixelsPerInch(const QWidget& form);

    // "%d,%d,%d,%d" and back; a list that the store split at its commas is
    // accepted joined again.  False when the text is not four whole numbers.
    static QString RectText(int left, int top, int right, int bottom);
    static bool ParseRect(const QString& text, int& left, int& top, int& right, int& bottom);

private:
    struct TProperty {
        QString Name;
        TReader Read;
        TWriter Write;
    };

    QWidget& FForm;
    QString FSection;
    std::vector<TProperty> FProperties;
    bool FRestored = false;
    bool FSaved = false;
};

} // namespace kelvo
