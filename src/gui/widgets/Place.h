// Making a control of a window at its design place.
#pragma once

#include <QLatin1String>
#include <QWidget>

#include <utility>

namespace kelvo {

// A new control of the given kind in parent, named (so that tests and the
// form storage find it) and placed at left, top with the given size.
template <typename TControl, typename... TArgs>
TControl* Place(QWidget* parent, const char* name, int left, int top, int width, int height, TArgs&&... args)
{
    auto* control = new TControl(std::forward<TArgs>(args)..., parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
    return control;
}

} // namespace kelvo
