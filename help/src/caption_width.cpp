#include "help/caption_width.h"

#include <QFontMetrics>
#include <QWidget>

namespace help {

namespace {

// The window manager's icon and its minimise, maximise and close buttons beside the caption.
constexpr int kTitleBarButtonsWidth = 160;

} // namespace

int CaptionWidth(const QWidget& window) {
    QFont captionFont = window.font();
    captionFont.setBold(true);
    return QFontMetrics(captionFont).horizontalAdvance(window.windowTitle()) +
           kTitleBarButtonsWidth;
}

} // namespace help
