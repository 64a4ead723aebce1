// Qt's own texts in the program's windows (the folder dialog, the buttons
// of message boxes, the context menus of the input fields) in Russian, as
// every other text of the program, whatever the user's locale.
#pragma once

class QCoreApplication;

namespace kelvo {

// Installs Qt's Russian translation into the application: from Qt's
// translation folder, or from a "translations" folder beside the program (as
// a deployment on Windows lays it out).  False where neither holds it; Qt's
// texts then stay English.
bool UseRussianQtTexts(QCoreApplication& application);

} // namespace kelvo
