// The text dialog (FormText): text, font, border, fill, alignment, place and
// size of a free text, previewed on the scheme while it is open. It only
// reads the model; the editor stores the record.
#pragma once

#include "editor/editor_services.h"
#include "editor/form_values.h"
#include "editor/scheme_preview.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QScrollBar;

namespace ksv::editor {

class ColourSwatch;

class TextDialog : public QDialog {
    Q_OBJECT

public:
    // editIndex: the text edited (edit mode).
    TextDialog(const ProjectModel& model, DialogMode mode, int editIndex, SchemePreview& preview,
               const EditorServices& services, QWidget* parent = nullptr);

    // The working record (when accepted: what "OK" stores).
    const TextRecord& record() const { return working_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Preview();
    void Changed();
    void ShowFrame();

    const ProjectModel& model_;
    DialogMode mode_;
    int editIndex_;
    SchemePreview& preview_;
    EditorServices services_;
    TextRecord working_;
    bool loading_ = true;

    QLabel* fontName_ = nullptr;
    ColourSwatch* fontColour_ = nullptr;
    ColourSwatch* borderColour_ = nullptr;
    ColourSwatch* fillColour_ = nullptr;
    QCheckBox* border_ = nullptr;
    QCheckBox* fill_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QButtonGroup* alignment_ = nullptr;
    QScrollBar* left_ = nullptr;   // HPol
    QScrollBar* top_ = nullptr;    // VPol
    QScrollBar* width_ = nullptr;  // HRazm
    QScrollBar* height_ = nullptr; // VRazm
    QLabel* placeText_ = nullptr;
    QLabel* sizeText_ = nullptr;
};

} // namespace ksv::editor
