// The font dialog of the editor: name, size, style, underline, strikethrough
// and one of the 16 font colours, with a sample and a help button.
#pragma once

#include <project/project_model.h>

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QPushButton;

namespace ksv::editor {

class FontDialog : public QDialog {
    Q_OBJECT

public:
    // A colour outside the 16 shows as black.
    FontDialog(const FontLook& initial, std::function<void(int)> showHelp,
               QWidget* parent = nullptr);

    // The font chosen; the name and size stay as given until changed.
    FontLook font() const;

private:
    void UpdateSample();
    void Validate();

    FontLook initial_;
    QFontComboBox* name_ = nullptr;
    QComboBox* size_ = nullptr;
    QComboBox* style_ = nullptr;
    QCheckBox* strikeout_ = nullptr;
    QCheckBox* underline_ = nullptr;
    QComboBox* colour_ = nullptr;
    QLabel* sample_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace ksv::editor
