/*
 * Sets the enabled state parent first, then child by child, going deeper only into children that
 * count as containers.
 */
#include "widgets/ControlTree.h"

#include <QFrame>
#include <QGroupBox>
#include <QWidget>

namespace kelvo {

bool HoldsControls(const QWidget* control)
{
    if (!control)
        return false;
    // Panels are matched by exact class: QLabel, for one, derives from QFrame, and a cast would
    // take it for a panel.
    const QMetaObject* kind = control->metaObject();
    return qobject_cast<const QGroupBox*>(control) || kind == &QWidget::staticMetaObject
        || kind == &QFrame::staticMetaObject;
}

void EnableControlTree(QWidget* control, bool enabled)
{
    if (!control)
        return;
    control->setEnabled(enabled);
    const QObjectList children = control->children();
    for (QObject* object : children) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child)
            continue;
        if (HoldsControls(child))
            EnableControlTree(child, enabled);
        else
            child->setEnabled(enabled);
    }
}

} // namespace kelvo
