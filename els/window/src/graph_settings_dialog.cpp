#include "window/graph_settings_dialog.h"

#include "window/help_key.h"
#include "window/twips.h"

#include <graph/screen_graph.h>

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace els::window {

namespace {

ColorValue toValue(const QColor& c) {
    return rgbValue(c.red(), c.green(), c.blue());
}

QComboBox* numberList(QWidget* parent, const char* name, int from, int to, bool automatic) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    if (automatic)
        box->addItem(QStringLiteral("Авто"), 0);
    for (int n = from; n <= to; ++n)
        box->addItem(QString::number(n), n);
    return box;
}

// Shows `value` in a list of numbers, or the nearest number the list has.
void selectNumber(QComboBox* box, int value) {
    int best = 0;
    for (int i = 1; i < box->count(); ++i) {
        if (std::abs(box->itemData(i).toInt() - value) <
            std::abs(box->itemData(best).toInt() - value))
            best = i;
    }
    box->setCurrentIndex(best);
}

} // namespace

GraphSettingsDialog::GraphSettingsDialog(const ScreenSettings& settings,
                                         const QList<int>& loggedReferences, QWidget* parent)
    : QDialog(parent), colours_(settings.colors) {
    setObjectName(QStringLiteral("NastrGr"));
    setWindowTitle(QStringLiteral("Отображение графика"));
    chooser_ = [this](const QColor& current) {
        return QColorDialog::getColor(current, this, QStringLiteral("Цвет линии"));
    };

    auto* coloursBox = new QGroupBox(QStringLiteral("Цвета линий"), this);
    auto* grid = new QGridLayout(coloursBox);
    grid->addWidget(new QLabel(QStringLiteral("Линия:"), coloursBox), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Цвет:"), coloursBox), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Ссылка:"), coloursBox), 2, 0);
    const int fieldWidth = twipsToPixels(this, 345);
    for (int k = 0; k < 12; ++k) {
        auto* button = new QPushButton(QString::number(k + 1), coloursBox);
        button->setObjectName(QStringLiteral("Command%1").arg(k + 1));
        button->setFixedWidth(fieldWidth);
        auto* field = new QFrame(coloursBox);
        field->setObjectName(QStringLiteral("Color%1").arg(k + 1));
        field->setFrameShape(QFrame::Box);
        field->setFixedSize(fieldWidth, fieldWidth);
        field->setAutoFillBackground(true);
        auto* reference = new QLabel(coloursBox);
        reference->setAlignment(Qt::AlignCenter);
        const bool present = k < loggedReferences.size();
        button->setEnabled(present);
        reference->setText(present ? QString::number(loggedReferences[k]) : QStringLiteral("-"));
        button->setToolTip(present ? QStringLiteral("Выбор цвета для линии № %1 (ссылка № %2)")
                                         .arg(k + 1)
                                         .arg(loggedReferences[k])
                                   : QStringLiteral("Выбор цвета для линии № %1 (ссылка "
                                                    "отсутствует)")
                                         .arg(k + 1));
        button->setAccessibleName(button->toolTip());
        grid->addWidget(button, 0, k + 1);
        grid->addWidget(field, 1, k + 1);
        grid->addWidget(reference, 2, k + 1);
        colourButtons_[size_t(k)] = button;
        colourFields_[size_t(k)] = field;
        referenceLabels_[size_t(k)] = reference;
        setFieldColour(k, colours_[size_t(k)]);
        connect(button, &QPushButton::clicked, this, [this, k] { chooseColour(k); });
    }

    const GridSettings& g = settings.grid;
    auto* gridBox = new QGroupBox(QStringLiteral("Отображение сетки"), this);
    auto frame = [this, gridBox](const QString& title, QRadioButton*& hide, QRadioButton*& show,
                                 QComboBox* count, QComboBox* dash, QCheckBox* texts) {
        auto* box = new QGroupBox(title, gridBox);
        hide = new QRadioButton(QStringLiteral("не отображать"), box);
        show = new QRadioButton(QStringLiteral("отображать"), box);
        auto* group = new QButtonGroup(box);
        group->addButton(hide);
        group->addButton(show);
        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("Число линий:"), count);
        form->addRow(QStringLiteral("Размер элемента:"), dash);
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(hide);
        layout->addWidget(show);
        layout->addLayout(form);
        layout->addWidget(texts);
        count->setParent(box);
        dash->setParent(box);
        texts->setParent(box);
        connect(show, &QRadioButton::toggled, this, &GraphSettingsDialog::changed);
        connect(count, &QComboBox::currentIndexChanged, this, &GraphSettingsDialog::changed);
        connect(dash, &QComboBox::currentIndexChanged, this, &GraphSettingsDialog::changed);
        connect(texts, &QCheckBox::toggled, this, &GraphSettingsDialog::changed);
        return box;
    };
    vLin_ = numberList(this, "Combo1", 10, 20, true);
    vPix_ = numberList(this, "Combo2", 1, 5, false);
    time_ = new QCheckBox(QStringLiteral("Показать время"), this);
    hLin_ = numberList(this, "Combo3", 5, 15, false);
    hPix_ = numberList(this, "Combo4", 1, 5, false);
    value_ = new QCheckBox(QStringLiteral("Показать значения"), this);
    QGroupBox* vertical =
        frame(QStringLiteral("Вертикальные линии"), vHide_, vShow_, vLin_, vPix_, time_);
    QGroupBox* horizontal =
        frame(QStringLiteral("Горизонтальные линии"), hHide_, hShow_, hLin_, hPix_, value_);
    auto* gridLayout = new QHBoxLayout(gridBox);
    gridLayout->addWidget(vertical);
    gridLayout->addWidget(horizontal);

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

    // The present settings; "OK" waits for the first change.
    selectNumber(vLin_, g.vLin);
    selectNumber(vPix_, g.vPix);
    selectNumber(hLin_, g.hLin);
    selectNumber(hPix_, g.hPix);
    time_->setChecked(g.time);
    value_->setChecked(g.value);
    (g.vVisible ? vShow_ : vHide_)->setChecked(true);
    (g.hVisible ? hShow_ : hHide_)->setChecked(true);
    analV();
    analH();
    connect(vShow_, &QRadioButton::toggled, this, &GraphSettingsDialog::analV);
    connect(hShow_, &QRadioButton::toggled, this, &GraphSettingsDialog::analH);
    ok_->setEnabled(false);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    installHelpKey(this, 111);
}

void GraphSettingsDialog::setColourChooser(std::function<QColor(const QColor&)> chooser) {
    chooser_ = std::move(chooser);
}

void GraphSettingsDialog::setFieldColour(int k, ColorValue colour) {
    colours_[size_t(k)] = colour;
    QPalette p = colourFields_[size_t(k)]->palette();
    p.setColor(QPalette::Window, graph::toColor(colour));
    colourFields_[size_t(k)]->setPalette(p);
}

void GraphSettingsDialog::chooseColour(int k) {
    const QColor chosen = chooser_(graph::toColor(colours_[size_t(k)]));
    if (!chosen.isValid() || toValue(chosen) == colours_[size_t(k)])
        return; // cancelled, or the same colour
    setFieldColour(k, toValue(chosen));
    changed();
}

void GraphSettingsDialog::changed() {
    ok_->setEnabled(true);
}

void GraphSettingsDialog::analV() {
    const bool on = vShow_->isChecked();
    vLin_->setEnabled(on);
    vPix_->setEnabled(on);
    time_->setEnabled(on);
}

void GraphSettingsDialog::analH() {
    const bool on = hShow_->isChecked();
    hLin_->setEnabled(on);
    hPix_->setEnabled(on);
    value_->setEnabled(on);
}

ScreenSettings GraphSettingsDialog::settings() const {
    ScreenSettings s;
    s.colors = colours_;
    GridSettings& g = s.grid;
    g.vVisible = vShow_->isChecked();
    g.vLin = vLin_->currentData().toInt();
    g.vPix = vPix_->currentData().toInt();
    g.time = time_->isChecked();
    g.hVisible = hShow_->isChecked();
    g.hLin = hLin_->currentData().toInt();
    g.hPix = hPix_->currentData().toInt();
    g.value = value_->isChecked();
    return s;
}

} // namespace els::window
