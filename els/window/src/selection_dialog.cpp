/*
 * Lets the user choose list items and an optional time window, working on its own copy of the
 * selection state. The constructor builds the widgets, fills them from the file's range and the
 * kept state, and connects the signals last. From then on a change of the selection, the check box
 * or a text box runs analStart, which decides whether the start button may be pressed.
 * startPressed copies the widgets back into state_ and accepts the dialog; the cancel button
 * rejects it without touching state_.
 */
#include "window/selection_dialog.h"

#include "window/help_key.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QWhatsThis>

namespace els::window {

SelectionDialog::SelectionDialog(const SelectionState& state, const QStringList& referenceNames,
                                 const SelectionRange& range, bool allEvents, QWidget* parent)
    : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("FormKrit"));
    setWindowTitle(QStringLiteral("Выбор событий для просмотра"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);

    auto* listLabel = new QLabel(QStringLiteral("&События:"), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("List1"));
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    list_->setWhatsThis(QStringLiteral("Виды событий и ссылки, значения которых будут "
                                       "загружены. Щелчок выделяет пункт или снимает выделение."));
    listLabel->setBuddy(list_);
    // Items are numbered from 1 but rows from 0, so item 1 lands in row 0. The fixed items come
    // first, then the reference names, then the acknowledgement row. The kept selection goes by
    // row number, so this order has to stay the same between openings.
    for (int item = 1; item <= kFixedItems; ++item)
        list_->addItem(fixedItemEvent(item));
    list_->addItems(referenceNames);
    list_->addItem(kAcknowledgementText);

    timeCheck_ = new QCheckBox(QStringLiteral("Отобрать события по &времени"), this);
    timeCheck_->setObjectName(QStringLiteral("Check1"));
    timeCheck_->setWhatsThis(QStringLiteral("Загружать только события из промежутка времени, "
                                            "заданного ниже."));
    // Makes one text box owned by the dialog. The width is measured in zeros of the box's own
    // font: with a 7-pixel zero, 8 characters give at least 8 * 7 + 12 = 68 pixels.
    auto edit = [this](const char* name, const QString& accessible, const QString& whatsThis,
                       int chars) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setAccessibleName(accessible);
        e->setWhatsThis(whatsThis);
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12);
        return e;
    };
    fromTime_ = edit("Text1", QStringLiteral("с (время)"),
                     QStringLiteral("Время начала промежутка: чч:мм:сс или чч:мм."), 8);
    fromDate_ = edit("Text2", QStringLiteral("с (дата)"),
                     QStringLiteral("Дата начала промежутка: дд.мм.гггг."), 10);
    toTime_ = edit("Text3", QStringLiteral("по (время)"),
                   QStringLiteral("Время окончания промежутка: чч:мм:сс или чч:мм."), 8);
    toDate_ = edit("Text4", QStringLiteral("по (дата)"),
                   QStringLiteral("Дата окончания промежутка: дд.мм.гггг."), 10);
    auto* fromLabel = new QLabel(QStringLiteral("&с"), this);
    fromLabel->setBuddy(fromTime_);
    auto* toLabel = new QLabel(QStringLiteral("&по"), this);
    toLabel->setBuddy(toTime_);

    invert_ = new QPushButton(QStringLiteral("&Инверсия выбора"), this);
    invert_->setObjectName(QStringLiteral("Command3"));
    invert_->setWhatsThis(QStringLiteral("Выделяет невыделенные пункты списка и снимает "
                                         "выделение с выделенных."));
    start_ = new QPushButton(QStringLiteral("Старт"), this);
    start_->setObjectName(QStringLiteral("Command1"));
    start_->setDefault(true);
    start_->setWhatsThis(QStringLiteral("Загружает выбранные события."));
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("Command2"));
    cancel_->setWhatsThis(QStringLiteral("Закрывает окно, ничего не меняя."));

    auto* times = new QHBoxLayout;
    times->addWidget(fromLabel);
    times->addWidget(fromTime_);
    times->addWidget(fromDate_);
    times->addSpacing(8);
    times->addWidget(toLabel);
    times->addWidget(toTime_);
    times->addWidget(toDate_);
    times->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(invert_);
    buttons->addStretch();
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listLabel);
    layout->addWidget(list_);
    layout->addWidget(timeCheck_);
    layout->addLayout(times);
    layout->addLayout(buttons);
    setLayout(layout);
    // The window takes the size its layout asks for, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // setTabOrder links only two widgets at a time, so the loop chains neighbours. A new control
    // needs a place in this list to be reached in the right order.
    const QList<QWidget*> order{list_,   timeCheck_, fromTime_, fromDate_, toTime_,
                                toDate_, invert_,    start_,    cancel_};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The boxes start at the range of the file; the last selection comes back over it.
    fromDate_->setText(range.fromDate.toString(QStringLiteral("dd.MM.yyyy")));
    fromTime_->setText(range.fromTime.toString(QStringLiteral("HH:mm:ss")));
    toDate_->setText(range.toDate.toString(QStringLiteral("dd.MM.yyyy")));
    toTime_->setText(range.toTime.toString(QStringLiteral("HH:mm:ss")));
    // With all events asked for, the kept state is not shown: each row is selected, the boxes stay
    // at the file's range and the time check stays off.
    if (allEvents) {
        list_->selectAll();
    } else {
        // Each box is restored by itself, so an empty kept value leaves the file's value in that
        // box alone. Dates are kept month first and have to be turned round for display; times
        // need no conversion.
        if (!state_.fromDate.isEmpty())
            fromDate_->setText(monthDayYearToDayMonthYear(state_.fromDate));
        if (!state_.toDate.isEmpty())
            toDate_->setText(monthDayYearToDayMonthYear(state_.toDate));
        if (!state_.fromTime.isEmpty())
            fromTime_->setText(state_.fromTime);
        if (!state_.toTime.isEmpty())
            toTime_->setText(state_.toTime);
        timeCheck_->setChecked(state_.timeFilterOn);
        // The number of rows depends on the reference names, so both lengths bound the loop. With
        // 10 rows and 12 kept flags the last two flags are ignored; with 12 rows and 10 flags the
        // last two rows stay unselected.
        for (int i = 0; i < list_->count() && i < state_.itemSelection.size(); ++i)
            list_->item(i)->setSelected(state_.itemSelection[i]);
    }
    // No signal is connected yet, so setChecked above ran no slot. This call brings the enabled
    // state of the boxes in line with the check box.
    timeCheckToggled(timeCheck_->isChecked());
    // "Старт" waits for the first change.
    start_->setEnabled(false);

    // Connected after the filling, so that the values set above do not count as changes made by
    // the user.
    connect(list_, &QListWidget::itemSelectionChanged, this, &SelectionDialog::analStart);
    connect(timeCheck_, &QCheckBox::toggled, this, &SelectionDialog::timeCheckToggled);
    for (QLineEdit* e : {fromTime_, fromDate_, toTime_, toDate_})
        connect(e, &QLineEdit::textChanged, this, &SelectionDialog::analStart);
    connect(invert_, &QPushButton::clicked, this, &SelectionDialog::invertSelection);
    connect(start_, &QPushButton::clicked, this, &SelectionDialog::startPressed);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    installHelpKey(this, 16);
    // Shift+F1, then a click on a control, tells what the control does.
    auto* whatsThis = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), this);
    connect(whatsThis, &QShortcut::activated, this, [] { QWhatsThis::enterWhatsThisMode(); });
}

// Greys the boxes out without clearing them, so their text is still there when the check comes
// back on, and startPressed still reads it.
void SelectionDialog::timeCheckToggled(bool on) {
    for (QLineEdit* e : {fromTime_, fromDate_, toTime_, toDate_})
        e->setEnabled(on);
    analStart();
}

// The start button needs at least one selected row and, while the time check is on, four boxes
// that all parse. With the check off the text of the boxes is not looked at.
void SelectionDialog::analStart() {
    const bool anySelected = !list_->selectedItems().isEmpty();
    bool ok = anySelected;
    if (timeCheck_->isChecked())
        ok = ok && parseTimeOfDay(fromTime_->text()) && parseDayMonthYear(fromDate_->text()) &&
             parseTimeOfDay(toTime_->text()) && parseDayMonthYear(toDate_->text());
    start_->setEnabled(ok);
}

void SelectionDialog::invertSelection() {
    // In multi-selection mode setSelected changes just the one row, so a single pass flips each
    // row once. If all rows were selected, none is afterwards and the start button goes off.
    for (int i = 0; i < list_->count(); ++i)
        list_->item(i)->setSelected(!list_->item(i)->isSelected());
    analStart();
}

void SelectionDialog::startPressed() {
    // The dates go back into their boxes in full and are kept month first; a box that holds
    // no date while the window is off keeps the date kept before.
    auto takeDate = [](QLineEdit* box, QString& kept) {
        if (const auto date = parseDayMonthYear(box->text())) {
            box->setText(date->toString(QStringLiteral("dd.MM.yyyy")));
            kept = toMonthDayYear(*date);
        }
    };
    takeDate(fromDate_, state_.fromDate);
    takeDate(toDate_, state_.toDate);
    // Times are kept as typed, less the outer spaces. With the time check on, the button could be
    // pressed only once they parsed.
    state_.fromTime = fromTime_->text().trimmed();
    state_.toTime = toTime_->text().trimmed();
    state_.timeFilterOn = timeCheck_->isChecked();
    // Sized anew to the present list, so that flag i belongs to row i even if the kept list had
    // another length.
    state_.itemSelection = QList<bool>(list_->count(), false);
    for (int i = 0; i < list_->count(); ++i)
        state_.itemSelection[i] = list_->item(i)->isSelected();
    // Comes last, so state_ is complete by the time the dialog reports acceptance.
    accept();
}

} // namespace els::window
