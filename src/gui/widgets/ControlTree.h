// Enabling and disabling a group of controls as a whole.
#pragma once

class QWidget;

namespace kelvo {

// Sets the enabled state of the control, then of its direct children in
// their order: a child that holds controls of its own (a group box or a
// panel) is handled the same way, any other child only gets its state set.
// A null control does nothing.
void EnableControlTree(QWidget* control, bool enabled);

// True for the controls that hold other controls: group boxes and plain
// panels (not the inner parts of a composite control such as a spin edit).
bool HoldsControls(const QWidget* control);

} // namespace kelvo
