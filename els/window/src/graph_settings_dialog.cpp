/*
 * Edits the colours and grid of the screen graph without touching the settings passed in. The
 * constructor copies them into the controls, and settings() builds a new value from the controls
 * for the caller to take after OK. Cancelling therefore needs no undo. The colour lines and the
 * two grid boxes each report edits through their own changed signal, and the first of these makes
 * OK available.
 */
#include "window/graph_settings_dialog.h"

#include "window/help_key.h"
#include "window/line_settings.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace els::window {

GraphSettingsDialog::GraphSettingsDialog(const ScreenSettings& settings,
                                         const QList<int>& loggedReferences, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("NastrGr"));
    setWindowTitle(QStringLiteral("Отображение графика"));

    auto* coloursBox = new QGroupBox(QStringLiteral("Цвета линий"), this);
    colours_ = new LineColours(settings.colors, loggedReferences, coloursBox);
    auto* coloursLayout = new QVBoxLayout(coloursBox);
    coloursLayout->addWidget(colours_);

    const GridSettings& g = settings.grid;
    auto* gridBox = new QGroupBox(QStringLiteral("Отображение сетки"), this);
    // Both boxes are of one class and differ only in their texts, object names and list
    // parameters, so a change to GridLinesBox affects both directions.
    vertical_ =
        new GridLinesBox(QStringLiteral("Вертикальные линии"),
                         {QStringLiteral("Combo1"), 10, 20, true, QStringLiteral("Combo2"), 1, 5},
                         QStringLiteral("Показать время"), gridBox);
    horizontal_ =
        new GridLinesBox(QStringLiteral("Горизонтальные линии"),
                         {QStringLiteral("Combo3"), 5, 15, false, QStringLiteral("Combo4"), 1, 5},
                         QStringLiteral("Показать значения"), gridBox);
    // The stored names differ from the box's: vPix is read back as dash() and time as texts(), and
    // the horizontal box returns hPix and value in the same way. settings() must keep this
    // pairing, or values would move between fields at each OK.
    vertical_->setValues(g.vVisible, g.vLin, g.vPix, g.time);
    horizontal_->setValues(g.hVisible, g.hLin, g.hPix, g.value);
    auto* gridLayout = new QHBoxLayout(gridBox);
    gridLayout->addWidget(vertical_);
    gridLayout->addWidget(horizontal_);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(coloursBox);
    layout->addWidget(gridBox);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // "OK" waits for the first change.
    ok_->setEnabled(false);
    // Goes one way only: setting a control back to its first value leaves OK enabled. The
    // connections come after setValues, so filling the boxes doesn't count as a change.
    auto changed = [this] { ok_->setEnabled(true); };
    connect(colours_, &LineColours::changed, this, changed);
    connect(vertical_, &GridLinesBox::changed, this, changed);
    connect(horizontal_, &GridLinesBox::changed, this, changed);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    installHelpKey(this, 111);
}

// This and the accessors below lend out widgets that live inside the dialog, so the pointers are
// good only as long as it exists.
QPushButton* GraphSettingsDialog::colourButton(int k) const {
    return colours_->button(k);
}

QFrame* GraphSettingsDialog::colourField(int k) const {
    return colours_->field(k);
}

QLabel* GraphSettingsDialog::referenceLabel(int k) const {
    return colours_->referenceLabel(k);
}

QComboBox* GraphSettingsDialog::verticalCount() const {
    return vertical_->countList();
}

QComboBox* GraphSettingsDialog::horizontalCount() const {
    return horizontal_->countList();
}

QRadioButton* GraphSettingsDialog::verticalShown() const {
    return vertical_->showButton();
}

QRadioButton* GraphSettingsDialog::horizontalShown() const {
    return horizontal_->showButton();
}

void GraphSettingsDialog::setColourChooser(std::function<QColor(const QColor&)> chooser) {
    colours_->setColourChooser(std::move(chooser));
}

// Reads the controls as they stand, so it also works after the dialog has closed, while the object
// still exists. It starts from a default ScreenSettings, so a field added there has to be copied
// here as well or it comes back as its default.
ScreenSettings GraphSettingsDialog::settings() const {
    ScreenSettings s;
    s.colors = colours_->colours();
    GridSettings& g = s.grid;
    g.vVisible = vertical_->shown();
    g.vLin = vertical_->count();
    g.vPix = vertical_->dash();
    g.time = vertical_->texts();
    g.hVisible = horizontal_->shown();
    g.hLin = horizontal_->count();
    g.hPix = horizontal_->dash();
    g.value = horizontal_->texts();
    return s;
}

} // namespace els::window
