// The width a window needs for its caption in the window manager's title bar, shared by the
// small fixed-size boxes of both programs (the About boxes), which are otherwise only as wide
// as their contents and show the caption cut.
#pragma once

class QWidget;

namespace help {

// The caption of `window` in a bold title font, plus the title bar's icon and buttons.
int CaptionWidth(const QWidget& window);

} // namespace help
