#pragma once

// `NastrGr`, "Отображение графика": the screen graph's line colours and grids.

#include <reader/settings_file.h>

#include <QDialog>

#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace els::window {

class GridLinesBox;
class LineColours;

class GraphSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Button k stands for the k-th entry of `loggedReferences`.
    GraphSettingsDialog(const ScreenSettings& settings, const QList<int>& loggedReferences,
                        QWidget* parent = nullptr);

    // The settings as the dialog shows them.
    ScreenSettings settings() const;

    QPushButton* colourButton(int k) const;
    QFrame* colourField(int k) const;
    QLabel* referenceLabel(int k) const;
    QPushButton* okButton() const { return ok_; }
    QComboBox* verticalCount() const;
    QComboBox* horizontalCount() const;
    QRadioButton* verticalShown() const;
    QRadioButton* horizontalShown() const;

    // The colour dialog; tests replace it.
    void setColourChooser(std::function<QColor(const QColor&)> chooser);

private:
    LineColours* colours_ = nullptr;
    GridLinesBox* vertical_ = nullptr;
    GridLinesBox* horizontal_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace els::window
