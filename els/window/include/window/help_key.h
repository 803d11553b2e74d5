#pragma once

class QWidget;

namespace els::window {

// F1 anywhere in `window` opens the help topic `context` in the program's help window.
void installHelpKey(QWidget* window, int context);
// The help topic of `context` (menu entries and dialogs' help buttons).
void showHelpTopic(int context);

} // namespace els::window
