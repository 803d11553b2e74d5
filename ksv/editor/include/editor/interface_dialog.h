// The interface dialog (FormInt): port, type and direction mode of an
// interface. It only reads the model; the editor stores what it chose.
#pragma once

#include "editor/editor_services.h"
#include "editor/interface_form.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ksv::editor {

class InterfaceDialog : public QDialog {
    Q_OBJECT

public:
    // Add mode: selectedPort is the port right-clicked or 0 (empty space).
    // Edit mode: editIndex is the interface record.
    InterfaceDialog(const ProjectModel& model, const InterfaceTypeTable& types, DialogMode mode,
                    int selectedPort, int editIndex, const EditorServices& services,
                    QWidget* parent = nullptr);

    // The controls' values (when accepted: what "OK" stores).
    InterfaceChoice choice() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SelectMaker(int item);
    void TypeChosen();
    void Validate();
    void Confirm();

    const ProjectModel& model_;
    const InterfaceTypeTable& types_;
    DialogMode mode_;
    int editIndex_;
    EditorServices services_;
    InterfacePortList ports_;
    QList<int> typeRows_;
    bool firstShown_ = true;

    QComboBox* port_ = nullptr;     // Combo1
    QComboBox* maker_ = nullptr;    // Combo2 (hidden)
    QComboBox* type_ = nullptr;     // Combo3
    QComboBox* modeList_ = nullptr; // comboInterfaceMode
    QLineEdit* timeout_ = nullptr;  // edtTimeout (hidden)
    QPushButton* ok_ = nullptr;     // Command1
};

} // namespace ksv::editor
