// What the scheme's drawing surface hands to the scheme editor: the mouse,
// double clicks, the context-menu key and F1, at positions in scheme pixels.
// The window implements the surface, the editor this interface; neither
// needs the other.
#pragma once

#include <QPoint>
#include <QPointF>

namespace ksv::scheme {

class SchemeInputHandler {
public:
    virtual ~SchemeInputHandler() = default;
    virtual void schemeMousePress(QPointF at, Qt::MouseButton button,
                                  Qt::KeyboardModifiers modifiers) = 0;
    virtual void schemeMouseMove(QPointF at, Qt::MouseButtons buttons) = 0;
    // The right button's release is where the editor shows its context menu.
    virtual void schemeMouseRelease(QPointF at, Qt::MouseButton button, QPoint globalPos) = 0;
    virtual void schemeDoubleClick(QPointF at) = 0;
    // The keyboard's context-menu key (Menu, Shift+F10) at the given point.
    virtual void schemeContextMenu(QPointF at, QPoint globalPos) = 0;
    // F1 on the scheme; false leaves it to the window (help topic 19).
    virtual bool schemeHelp() = 0;
};

} // namespace ksv::scheme
