/*
 * Provides the controls from which settings dialogs are built: colour fields, number lists, the
 * row of twelve line colours and the box for grid lines. LineColours spreads the logged references
 * over its lines and keeps the colours itself, while GridLinesBox reads its values straight from
 * its widgets. Both announce edits by the user with a changed signal, and filling a GridLinesBox
 * through setValues does not send it.
 */
#include "window/line_settings.h"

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
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace els::window {

ColorValue colourValue(const QColor& c) {
    return rgbValue(c.red(), c.green(), c.blue());
}

ColourChooser standardColourChooser(QWidget* parent, const QString& title) {
    // The parent pointer is captured, so the chooser must not be called after that widget is gone.
    // A cancelled dialog returns an invalid colour, which LineColours::choose tests for.
    return [parent, title](const QColor& current) {
        return QColorDialog::getColor(current, parent, title);
    };
}

QFrame* colourField(QWidget* parent, const QString& objectName) {
    auto* field = new QFrame(parent);
    field->setObjectName(objectName);
    field->setFrameShape(QFrame::Box);
    const int side = twipsToPixels(parent, 345);
    field->setFixedSize(side, side);
    field->setAutoFillBackground(true);
    return field;
}

void showColour(QFrame* field, ColorValue colour) {
    QPalette p = field->palette();
    p.setColor(QPalette::Window, graph::toColor(colour));
    field->setPalette(p);
}

// Twelve lines serve all references in turn: 1, 13 and 25 share index 0, and 14 gives (14 - 1) %
// 12 = 1. Each list comes back sorted and without duplicates, and a line with no reference has an
// empty list.
std::array<QList<int>, 12> referencesByLine(const QList<int>& loggedReferences) {
    std::array<QList<int>, 12> lines;
    for (const int reference : loggedReferences) {
        if (reference < 1)
            continue; // a missing reference number (-999) has no line
        QList<int>& line = lines[size_t((reference - 1) % 12)];
        if (!line.contains(reference))
            line.append(reference);
    }
    for (QList<int>& line : lines)
        std::sort(line.begin(), line.end());
    return lines;
}

LineColours::LineColours(const std::array<ColorValue, 12>& colours,
                         const QList<int>& loggedReferences, QWidget* parent)
    : QWidget(parent), colours_(colours) {
    chooser_ = standardColourChooser(this, QStringLiteral("Цвет линии"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Линия:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Цвет:"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Ссылка:"), this), 2, 0);
    const int fieldWidth = twipsToPixels(this, 345);
    const std::array<QList<int>, 12> lines = referencesByLine(loggedReferences);
    for (int k = 0; k < 12; ++k) {
        auto* button = new QPushButton(QString::number(k + 1), this);
        button->setObjectName(QStringLiteral("Command%1").arg(k + 1));
        button->setFixedWidth(fieldWidth);
        QFrame* field = colourField(this, QStringLiteral("Color%1").arg(k + 1));
        auto* reference = new QLabel(this);
        reference->setAlignment(Qt::AlignCenter);
        const QList<int>& drawn = lines[size_t(k)];
        QStringList numbers;
        for (const int n : drawn)
            numbers.append(QString::number(n));
        // A line without references is not drawn, so its colour cannot be chosen; its field still
        // shows the stored colour.
        button->setEnabled(!drawn.isEmpty());
        // The row is narrow: the first reference, and all of them in the tip.
        reference->setText(drawn.isEmpty()     ? QStringLiteral("-")
                           : drawn.size() == 1 ? numbers.first()
                                               : numbers.first() + QStringLiteral("…"));
        reference->setToolTip(numbers.join(QStringLiteral(", ")));
        button->setToolTip(
            drawn.isEmpty()
                ? QStringLiteral("Выбор цвета для линии № %1 (ссылка отсутствует)").arg(k + 1)
            : drawn.size() == 1 ? QStringLiteral("Выбор цвета для линии № %1 (ссылка № %2)")
                                      .arg(k + 1)
                                      .arg(numbers.first())
                                : QStringLiteral("Выбор цвета для линии № %1 (ссылки № %2)")
                                      .arg(k + 1)
                                      .arg(numbers.join(QStringLiteral(", "))));
        button->setAccessibleName(button->toolTip());
        grid->addWidget(button, 0, k + 1);
        grid->addWidget(field, 1, k + 1);
        grid->addWidget(reference, 2, k + 1);
        buttons_[size_t(k)] = button;
        fields_[size_t(k)] = field;
        references_[size_t(k)] = reference;
        showColour(field, colours_[size_t(k)]);
        // k is captured by value, since the loop variable is gone when the click arrives.
        connect(button, &QPushButton::clicked, this, [this, k] { choose(k); });
    }
}

void LineColours::choose(int k) {
    const QColor chosen = chooser_(graph::toColor(colours_[size_t(k)]));
    // Colours are compared as ColorValue, the form in which they are stored, so changed is sent
    // only when the stored value really differs.
    if (!chosen.isValid() || colourValue(chosen) == colours_[size_t(k)])
        return; // cancelled, or the same colour
    colours_[size_t(k)] = colourValue(chosen);
    showColour(fields_[size_t(k)], colours_[size_t(k)]);
    Q_EMIT changed();
}

QComboBox* numberList(QWidget* parent, const QString& objectName, int from, int to,
                      bool automatic) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    // The automatic entry carries 0 as its data, so a reader of the list gets 0 for it and the
    // number itself for the others.
    if (automatic)
        box->addItem(QStringLiteral("Авто"), 0);
    for (int n = from; n <= to; ++n)
        box->addItem(QString::number(n), n);
    return box;
}

// Picks the entry nearest to the value, so a number outside the list still selects something: in a
// list from 1 to 10, 15 selects 10. On a tie the earlier entry stays, because only a strictly
// smaller distance replaces it.
void selectNumber(QComboBox* box, int value) {
    int best = 0;
    for (int i = 1; i < box->count(); ++i) {
        if (std::abs(box->itemData(i).toInt() - value) <
            std::abs(box->itemData(best).toInt() - value))
            best = i;
    }
    box->setCurrentIndex(best);
}

GridLinesBox::GridLinesBox(const QString& title, const Lists& lists, const QString& textsCaption,
                           QWidget* parent)
    : QGroupBox(title, parent) {
    hide_ = new QRadioButton(QStringLiteral("не отображать"), this);
    show_ = new QRadioButton(QStringLiteral("отображать"), this);
    // The group makes the two buttons exclusive, so one of them going on turns the other off.
    auto* group = new QButtonGroup(this);
    group->addButton(hide_);
    group->addButton(show_);
    count_ = numberList(this, lists.countName, lists.countFrom, lists.countTo, lists.automatic);
    dash_ = numberList(this, lists.dashName, lists.dashFrom, lists.dashTo, false);
    texts_ = new QCheckBox(textsCaption, this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Число линий:"), count_);
    form->addRow(QStringLiteral("Размер элемента:"), dash_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hide_);
    layout->addWidget(show_);
    layout->addLayout(form);
    layout->addWidget(texts_);
    // Listening to show_ alone is enough, since it toggles in both directions. analyse is
    // connected first, so the enabled state is already right when listeners of changed run.
    connect(show_, &QRadioButton::toggled, this, &GridLinesBox::analyse);
    connect(show_, &QRadioButton::toggled, this, &GridLinesBox::changed);
    connect(count_, &QComboBox::currentIndexChanged, this, &GridLinesBox::changed);
    connect(dash_, &QComboBox::currentIndexChanged, this, &GridLinesBox::changed);
    connect(texts_, &QCheckBox::toggled, this, &GridLinesBox::changed);
}

void GridLinesBox::setValues(bool visible, int count, int dash, bool texts) {
    // Blocks only what this box itself emits. The child widgets still signal, so analyse can run,
    // but their changes are not passed on as changed.
    const QSignalBlocker blocker(this);
    selectNumber(count_, count);
    selectNumber(dash_, dash);
    texts_->setChecked(texts);
    (visible ? show_ : hide_)->setChecked(true);
    analyse();
}

bool GridLinesBox::shown() const {
    return show_->isChecked();
}

int GridLinesBox::count() const {
    // The data is read instead of the text, which for the automatic entry is not a number.
    return count_->currentData().toInt();
}

int GridLinesBox::dash() const {
    return dash_->currentData().toInt();
}

bool GridLinesBox::texts() const {
    return texts_->isChecked();
}

// The hidden state keeps the chosen values and only greys them out, so switching back restores
// them.
void GridLinesBox::analyse() {
    const bool on = show_->isChecked();
    count_->setEnabled(on);
    dash_->setEnabled(on);
    texts_->setEnabled(on);
}

} // namespace els::window
