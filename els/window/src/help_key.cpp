/*
 * Binds F1 on a window to its help topic: the shortcut fires only while that window is active, and
 * the window owns it.
 */
#include "window/help_key.h"

#include <help/help_window.h>

#include <QShortcut>
#include <QWidget>

namespace els::window {

void installHelpKey(QWidget* window, int context) {
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, window, [context] { showHelpTopic(context); });
}

void showHelpTopic(int context) {
    help::HelpWindow::shared().showTopic(context);
}

} // namespace els::window
