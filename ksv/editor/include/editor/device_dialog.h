// The device dialog (FormObj): port, type, serial settings, channel or
// address, polling period, retries, correction factor and description of a
// device. It only reads the model; the editor stores what it chose.
#pragma once

#include "editor/device_form.h"
#include "editor/editor_services.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace ksv::editor {

class DeviceDialog : public QDialog {
    Q_OBJECT

public:
    // editIndex: the device edited (edit mode). testMode shows the factory number.
    DeviceDialog(const ProjectModel& model, const DeviceCatalogue& catalogue, DialogMode mode,
                 int editIndex, bool testMode, const EditorServices& services,
                 QWidget* parent = nullptr);

    // The controls' values (when accepted: what "OK" stores).
    DeviceEntries entries() const;
    // The record "OK" stores (placed by the editor in add mode).
    ObjectRecord record() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildMainPage(QWidget* page);
    void BuildPollingPage(QWidget* page, bool testMode);
    void Load();
    void PortChosen();
    void SelectMaker(int item);
    // Empties the four settings lists and disables them.
    void ClearSettings();
    void TypeChosen();
    void PollingKindChosen();
    void Validate();

    const ProjectModel& model_;
    const DeviceCatalogue& catalogue_;
    DialogMode mode_;
    int editIndex_;
    EditorServices services_;
    bool loading_ = true; // Validate waits until Load has filled the controls
    bool firstShown_ = true;
    QList<int> ports_;       // port list indices behind the port list
    QString interfaceKey_;   // Typ of the chosen port's interface
    int interfaceIndex_ = 0; // its object index
    QList<int> channels_;    // channel numbers behind the channel list

    QTabWidget* tabs_ = nullptr;
    QComboBox* port_ = nullptr;    // Combo1
    QComboBox* maker_ = nullptr;   // Combo2
    QComboBox* type_ = nullptr;    // Combo3
    QComboBox* channel_ = nullptr; // Combo4
    QComboBox* settings_[4] = {};  // Combo5..Combo8
    QComboBox* minutes_ = nullptr; // Combo9
    QComboBox* seconds_ = nullptr; // Combo10
    QComboBox* retries_ = nullptr; // Combo11
    QComboBox* addrLen_ = nullptr; // Combo12
    QLabel* addrLenCaption_ = nullptr;
    QLineEdit* address_ = nullptr;      // Text3
    QLineEdit* command_ = nullptr;      // Text4
    QLineEdit* corrector_ = nullptr;    // Text5
    QLineEdit* deviceNum_ = nullptr;    // Text2
    QPlainTextEdit* comment_ = nullptr; // Text1
    QGroupBox* channelFrame_ = nullptr; // "LN-7"
    QGroupBox* addressFrame_ = nullptr; // "LN-8"
    QGroupBox* intervalFrame_ = nullptr;
    QCheckBox* switchedOff_ = nullptr;
    QRadioButton* periodic_ = nullptr;
    QRadioButton* continuous_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace ksv::editor
