#pragma once

// `NastrGr`, "Отображение графика": the screen graph's line colours and grids.

#include <reader/settings_file.h>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace els::window {

class GraphSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Button k stands for the k-th entry of `loggedReferences`.
    GraphSettingsDialog(const ScreenSettings& settings, const QList<int>& loggedReferences,
                        QWidget* parent = nullptr);

    // The settings as the dialog shows them.
    ScreenSettings settings() const;

    QPushButton* colourButton(int k) const { return colourButtons_[size_t(k)]; }
    QFrame* colourField(int k) const { return colourFields_[size_t(k)]; }
    QLabel* referenceLabel(int k) const { return referenceLabels_[size_t(k)]; }
    QPushButton* okButton() const { return ok_; }
    QComboBox* verticalCount() const { return vLin_; }
    QComboBox* horizontalCount() const { return hLin_; }
    QRadioButton* verticalShown() const { return vShow_; }
    QRadioButton* horizontalShown() const { return hShow_; }

    // The colour dialog; tests replace it.
    void setColourChooser(std::function<QColor(const QColor&)> chooser);

private:
    void chooseColour(int k);
    void changed();
    void analV();
    void analH();
    void setFieldColour(int k, ColorValue colour);

    std::array<ColorValue, 12> colours_{};
    std::array<QPushButton*, 12> colourButtons_{};
    std::array<QFrame*, 12> colourFields_{};
    std::array<QLabel*, 12> referenceLabels_{};
    QRadioButton* vHide_ = nullptr;
    QRadioButton* vShow_ = nullptr;
    QComboBox* vLin_ = nullptr;
    QComboBox* vPix_ = nullptr;
    QCheckBox* time_ = nullptr;
    QRadioButton* hHide_ = nullptr;
    QRadioButton* hShow_ = nullptr;
    QComboBox* hLin_ = nullptr;
    QComboBox* hPix_ = nullptr;
    QCheckBox* value_ = nullptr;
    QPushButton* ok_ = nullptr;
    std::function<QColor(const QColor&)> chooser_;
};

} // namespace els::window
