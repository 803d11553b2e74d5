// The drawing surface of the main window: shows the scheme canvas and hands
// the mouse, double clicks, the context-menu key and F1 to the scheme editor
// behind SchemeInputHandler. Positions are scheme pixels.
#pragma once

#include <scheme/scheme_canvas.h>
#include <scheme/scheme_input.h>

#include <QPoint>
#include <QPointF>
#include <QScrollArea>
#include <QWidget>

namespace ksv::window {

// The editor behind the surface (declared beside the scheme, which both see).
using scheme::SchemeInputHandler;

class SchemeSurface : public QWidget {
    Q_OBJECT

public:
    SchemeSurface(scheme::SchemeCanvas& canvas, QWidget* parent = nullptr);

    // The editor; none (nullptr) while the program has no editor: the scheme
    // is then only shown.
    void setInputHandler(SchemeInputHandler* handler) { handler_ = handler; }
    SchemeInputHandler* inputHandler() const { return handler_; }

    QSize sizeHint() const override { return {800, 560}; }

Q_SIGNALS:
    // The surface has a new size (the canvas must follow).
    void sizeChanged(QSize size);
    // The canvas has drawn the whole scheme again: items may have moved, a zone changed.
    void schemeRedrawn();
    // F1 that the editor left to the window.
    void helpRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    scheme::SchemeCanvas& canvas_;
    SchemeInputHandler* handler_ = nullptr;
};

// The surface in the main window: as large as the window's area, or as the scheme where the
// scheme is larger, with scroll bars to reach the rest.
class SchemeView : public QScrollArea {
    Q_OBJECT

public:
    SchemeView(SchemeSurface* surface, QWidget* parent = nullptr);

    // The size the scheme's items need (SchemeExtent of the zone shown).
    void setSchemeExtent(QSize extent);
    QSize schemeExtent() const { return extent_; }

Q_SIGNALS:
    // The visible area has a new size.
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitSurface();

    SchemeSurface* surface_;
    QSize extent_;
};

} // namespace ksv::window
