// The reference dialog (FormRefr): device and channel, name, text and look,
// protocol period, ranges and graph of a reference, previewed on the scheme
// while it is open. It only reads the model; the editor stores the record.
#pragma once

#include "editor/editor_services.h"
#include "editor/reference_form.h"
#include "editor/scheme_preview.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace ksv::editor {

class ColourSwatch;

class ReferenceDialog : public QDialog {
    Q_OBJECT

public:
    // editIndex: the reference edited (edit mode).
    ReferenceDialog(const ProjectModel& model, DialogMode mode, int editIndex,
                    SchemePreview& preview, const EditorServices& services,
                    QWidget* parent = nullptr);

    // The controls' values.
    ReferenceEntries entries() const;
    // The record "OK" stores.
    ReferenceRecord record() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildReferencePage(QWidget* page);
    void BuildProtocolPage(QWidget* page);
    void Load();
    void DeviceChosen();
    void ProtocolToggled();
    void RangeBoxesChanged();
    void GraphModeChosen();
    void ShowFrames();
    void Changed();
    void Validate();

    const ProjectModel& model_;
    DialogMode mode_;
    int editIndex_;
    SchemePreview& preview_;
    EditorServices services_;
    ReferenceRecord working_;
    ReferenceDeviceList devices_;
    bool loading_ = true; // until first shown: Validate and the preview wait

    QTabWidget* tabs_ = nullptr;
    QComboBox* device_ = nullptr;  // DeviceSelection
    QComboBox* channel_ = nullptr; // DeviceChannel
    QLabel* info_ = nullptr;
    QLineEdit* description_ = nullptr; // ReferenceId
    QPlainTextEdit* text_ = nullptr;   // Text1
    QLabel* fontName_ = nullptr;
    ColourSwatch* fontColour_ = nullptr;
    ColourSwatch* fillColour_ = nullptr;
    QCheckBox* border_ = nullptr;
    ColourSwatch* borderColour_ = nullptr;

    QCheckBox* protocol_ = nullptr; // isProtocolData
    QComboBox* hours_ = nullptr;
    QComboBox* minutes_ = nullptr;
    QComboBox* seconds_ = nullptr;
    QList<QWidget*> periodLabels_;
    QCheckBox* rangeControl_ = nullptr; // isCheckIntevals
    QCheckBox* allowed_ = nullptr;      // Check3
    QCheckBox* warnings_ = nullptr;     // hasDeadbands
    QLineEdit* lowValue_ = nullptr;
    QLineEdit* highValue_ = nullptr;
    QLineEdit* lowDeadband_ = nullptr;
    QLineEdit* highDeadband_ = nullptr;
    QLineEdit* lowValueCopy_ = nullptr;
    QLineEdit* highValueCopy_ = nullptr;
    QList<QWidget*> rangeLabels_;        // the range's and the alarm holds' captions
    QLineEdit* alarmDeadband_ = nullptr; // AlarmDeadband
    QLineEdit* alarmDelay_ = nullptr;    // AlarmDelay
    QComboBox* graphMode_ = nullptr;
    QComboBox* graphPoints_ = nullptr;
    QList<QWidget*> graphControls_;
    ColourSwatch* graphColour_ = nullptr;
    ColourSwatch* valueColour_ = nullptr;
    QCheckBox* minVisible_ = nullptr;
    QCheckBox* maxVisible_ = nullptr;
    QCheckBox* timeGrid_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace ksv::editor
