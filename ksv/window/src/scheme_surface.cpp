#include "window/scheme_surface.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace ksv::window {

SchemeSurface::SchemeSurface(scheme::SchemeCanvas& canvas, QWidget* parent)
    : QWidget(parent), canvas_(canvas) {
    setObjectName(QStringLiteral("SchemeSurface"));
    setAccessibleName(QStringLiteral("Схема процесса"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    canvas_.setChangeHandler([this](const QRect& rect) {
        update(rect);
        if (rect == canvas_.image().rect()) {
            Q_EMIT schemeRedrawn();
        }
    });
}

void SchemeSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QImage& image = canvas_.image();
    for (const QRect& rect : event->region()) {
        // With an image 800 wide and an exposed strip of x 780 to 819, the first 20 columns are
        // copied and the other 20 turn white below.
        const QRect inside = rect.intersected(image.rect());
        if (!inside.isEmpty()) {
            painter.drawImage(inside.topLeft(), image, inside);
        }
        // Beyond the image (between a resize and the canvas following it).
        for (const QRect& outside : QRegion(rect).subtracted(QRegion(image.rect()))) {
            painter.fillRect(outside, Qt::white);
        }
    }
}

void SchemeSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Q_EMIT sizeChanged(size());
}

void SchemeSurface::mousePressEvent(QMouseEvent* event) {
    if (handler_ != nullptr) {
        handler_->schemeMousePress(event->position(), event->button(), event->modifiers());
    }
}

void SchemeSurface::mouseMoveEvent(QMouseEvent* event) {
    if (handler_ != nullptr) {
        handler_->schemeMouseMove(event->position(), event->buttons());
    }
}

void SchemeSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (handler_ != nullptr) {
        handler_->schemeMouseRelease(event->position(), event->button(),
                                     event->globalPosition().toPoint());
    }
}

void SchemeSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    if (handler_ != nullptr) {
        handler_->schemeDoubleClick(event->position());
    }
}

void SchemeSurface::contextMenuEvent(QContextMenuEvent* event) {
    // The mouse's context menu comes with the right button's release.
    if (event->reason() == QContextMenuEvent::Keyboard && handler_ != nullptr) {
        handler_->schemeContextMenu(event->pos(), event->globalPos());
    }
    // Accepted in both cases, so that the event does not travel on to the parent widget.
    event->accept();
}

void SchemeSurface::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        // A handler that returns false has shown no topic of its own, and the general help is
        // requested instead.
        if (handler_ == nullptr || !handler_->schemeHelp()) {
            Q_EMIT helpRequested();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

SchemeView::SchemeView(SchemeSurface* surface, QWidget* parent)
    : QScrollArea(parent), surface_(surface) {
    setObjectName(QStringLiteral("SchemeView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setWidget(surface_);
    setFocusProxy(surface_);
}

void SchemeView::setSchemeExtent(QSize extent) {
    if (extent != extent_) {
        extent_ = extent;
        FitSurface();
    }
}

void SchemeView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    FitSurface();
    Q_EMIT resized();
}

void SchemeView::FitSurface() {
    // The viewport without scroll bars, where the scheme fits without them.
    const QSize whole = maximumViewportSize();
    QSize shown = whole;
    if (extent_.width() > whole.width()) {
        shown.rheight() -= horizontalScrollBar()->sizeHint().height();
    }
    if (extent_.height() > shown.height()) {
        shown.rwidth() -= verticalScrollBar()->sizeHint().width();
        if (extent_.width() > shown.width() && extent_.width() <= whole.width()) {
            shown.rheight() -= horizontalScrollBar()->sizeHint().height();
        }
    }
    surface_->resize(extent_.expandedTo(shown));
}

} // namespace ksv::window
