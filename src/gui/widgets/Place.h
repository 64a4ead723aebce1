// Making a control of a window at its design place.
#pragma once

#include <QLatin1String>
#include <QRect>
#include <QWidget>

#include <utility>

namespace kelvo {

// Where a control of a window sits by design: its name, its parent's name
// and its left, top, width and height in pixels within that parent.  A
// window's table of these is the one source of its layout: the window is
// built from it and its tests check the built window against it.
struct TDesignPlace {
    const char* Name;
    const char* Parent;
    int Left;
    int Top;
    int Width;
    int Height;

    QRect Rect() const { return {Left, Top, Width, Height}; }
};

// A new control of the given kind in parent, named after its place (so that
// tests and the form storage find it) and put there.
template <typename TControl, typename... TArgs>
TControl* Place(QWidget* parent, const TDesignPlace& place, TArgs&&... args)
{
    auto* control = new TControl(std::forward<TArgs>(args)..., parent);
    control->setObjectName(QLatin1String(place.Name));
    control->setGeometry(place.Rect());
    return control;
}

} // namespace kelvo
