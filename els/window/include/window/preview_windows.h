#pragma once

// The two preview windows, both "Предварительный просмотр графика": `PreView` shows the
// printed page on its sheet, made again once each new size of the window settles; `PreVie1`
// shows the copy picture at its real size, scrolled when larger than the window.

#include <QDialog>
#include <QImage>

#include <functional>

class QPrinter;
class QScrollArea;
class QLabel;

namespace els::window {

class PagePreviewArea;

class PrintPreviewWindow : public QDialog {
    Q_OBJECT
public:
    // `drawPage` draws the printable area in the printer's device units.
    PrintPreviewWindow(const QPrinter& printer, std::function<void(QPainter&)> drawPage,
                       QWidget* parent = nullptr);

    // The sheet's picture within the window, and the picture itself.
    QRect pictureRect() const;
    QImage picture() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    PagePreviewArea* area_ = nullptr;
    bool shownOnce_ = false;
};

class CopyPreviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit CopyPreviewWindow(const QImage& picture, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QScrollArea* scroll_ = nullptr;
    bool shownOnce_ = false;
};

} // namespace els::window
