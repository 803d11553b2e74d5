#pragma once

// `FormCp`, "Копирование графика": the picture's size and destination, and the lines and
// texts of the copied page; "Просмотр" shows the picture at its real size, "Копирование"
// puts it on the clipboard or into a BMP (or PNG) file.

#include "window/page_dialog.h"

#include <QImage>

namespace els::window {

class CopyDialog : public PageDialog {
    Q_OBJECT
public:
    CopyDialog(ViewerSettings& settings, const QList<int>& loggedReferences, PageJob job,
               QWidget* parent = nullptr);

    QLineEdit* widthEdit() const { return width_; }
    QLineEdit* heightEdit() const { return height_; }
    QComboBox* destination() const { return dest_; }
    // Why "Просмотр" and "Копирование" are off; hidden while they are on.
    QLabel* sizeNote() const { return sizeNote_; }

    // The file name of the picture (empty: cancelled) and the preview window; tests answer
    // them themselves.
    void setFileChooser(std::function<QString()> chooser);
    void setPreviewShower(std::function<void(QDialog&)> shower);

private:
    // `AnalCp`: the buttons when both sides are at least 300 and a destination is chosen.
    void analCp();
    QSize chosenSize() const;
    // The size check's failure: a message, and the buttons wait for another size.
    void refuseSize();
    // `CopyGraph`: the picture of the chosen size, or null after refuseSize().
    QImage copyGraph();
    void saveSet();
    void previewCommand();
    void copyCommand();

    ViewerSettings& settings_;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QComboBox* dest_ = nullptr;
    QLabel* sizeNote_ = nullptr;
    std::function<QString()> fileChooser_;
    std::function<void(QDialog&)> previewShower_;
};

} // namespace els::window
