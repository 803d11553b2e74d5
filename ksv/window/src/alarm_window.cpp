/*
 * Shows the alarm list as a dock window with a blinking table and two acknowledge buttons, and
 * supplies the texts, colours and bell that go with it. The table reads the alarm model through a
 * proxy that adds the row colours, and a delegate paints the selection as a frame over them. A
 * model reset leads to ListChanged, which restores the selection, starts or stops the blink timer
 * and updates the buttons. Acknowledging changes nothing here: it calls the callbacks given to the
 * constructor. The proxy and the window share one blink phase, which the window alone changes.
 */
#include "window/alarm_window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace ksv::window {

namespace {

const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);

// The rows' colours over the headless table, in the blink phase the window keeps.
class AlarmColours final : public QIdentityProxyModel {
public:
    // The phase is kept as a reference, so data() reads the window's current value and the window
    // only has to announce a change with BlinkPhaseChanged.
    AlarmColours(const bool& blinkPhase, QObject* parent)
        : QIdentityProxyModel(parent), blinkPhase_(blinkPhase) {}

    void BlinkPhaseChanged() {
        // With no rows there is no valid last index to report. Only the two colour roles are
        // named, since the texts do not change with the phase.
        if (rowCount() > 0) {
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                               {Qt::BackgroundRole, Qt::ForegroundRole});
        }
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::BackgroundRole && role != Qt::ForegroundRole) {
            return QIdentityProxyModel::data(index, role);
        }
        const AlarmRowLook look =
            RowLook(index.data(runtime::AlarmTableModel::ClassRole).toInt(),
                    static_cast<runtime::AlarmCondition>(
                        index.data(runtime::AlarmTableModel::ConditionRole).toInt()),
                    blinkPhase_);
        const QColor& colour = role == Qt::BackgroundRole ? look.background : look.text;
        // An invalid colour is answered with an empty QVariant, so the view falls back on its own
        // palette.
        return colour.isValid() ? QVariant(colour) : QVariant();
    }

private:
    const bool& blinkPhase_;
};

// A selected row keeps its class colour (the blinking stays visible) and is marked by a
// frame in the selection colour instead of the selection fill.
class AlarmRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // A row without a class colour, such as an active alarm in its dark phase, takes the
        // normal selection fill. A selected active alarm therefore alternates between that fill
        // and its class colour with the frame.
        if (!(option.state & QStyle::State_Selected) || !index.data(Qt::BackgroundRole).isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, plain, index);
        painter->save();
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 3));
        // The inset keeps the 3-pixel pen inside the cell. In a cell 100 pixels wide from x = 0, r
        // runs from 1 to 97 and the pen covers 0 to 98.
        const QRect r = option.rect.adjusted(1, 1, -2, -2);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        // Each cell is painted separately: all draw the top and bottom lines, and only the first
        // and last columns close the sides, so the row gets one common frame.
        if (index.column() == 0) {
            painter->drawLine(r.topLeft(), r.bottomLeft());
        }
        if (index.column() == index.model()->columnCount() - 1) {
            painter->drawLine(r.topRight(), r.bottomRight());
        }
        painter->restore();
    }
};

} // namespace

void BellHorn::sound(runtime::HornTone tone) {
    const int rings = tone == runtime::HornTone::Red ? kRedRings : 1;
    for (int ring = 0; ring < rings; ++ring) {
        // The call returns at once and the rings follow from the event loop, the first after 0 ms
        // and the next ones kRingGapMs apart. With this as context, rings still pending are
        // dropped when the horn is destroyed.
        QTimer::singleShot(ring * kRingGapMs, this, [] { QApplication::beep(); });
    }
}

// Any class other than kOutside counts as yellow. Only Active depends on the blink phase; the
// other conditions look the same in both phases.
AlarmRowLook RowLook(int alarmClass, runtime::AlarmCondition condition, bool blinkPhase) {
    const bool red = alarmClass == runtime::kOutside;
    const QColor classColour = red ? kRed : kYellow;
    const QColor onClass = red ? QColor(Qt::white) : QColor(Qt::black);
    switch (condition) {
    case runtime::AlarmCondition::Active:
        return blinkPhase ? AlarmRowLook{classColour, onClass} : AlarmRowLook{};
    case runtime::AlarmCondition::Acknowledged:
        return {classColour, onClass};
    case runtime::AlarmCondition::Returned:
        // Back in range: no fill; the text keeps the class, dark enough to read.
        return {QColor(), red ? QColor(176, 0, 0) : QColor(128, 96, 0)};
    }
    // Reached only when the condition, which data() casts from an int, matches no enumerator.
    return {};
}

QString NoticeText(int waiting) {
    const QString notice = QStringLiteral("ОЗНАКОМЬТЕСЬ С СООБЩЕНИЕМ");
    // With 3 alarms waiting the notice gets a second line ending in "ТРЕВОГ: 3"; with 0 it stays
    // on one line.
    return waiting > 0 ? notice + QStringLiteral("\nНЕ КВИТИРОВАНО ТРЕВОГ: %1").arg(waiting)
                       : notice;
}

QString AlarmsCommandText(int waiting) {
    return waiting > 0 ? QStringLiteral("&Тревоги: %1").arg(waiting) : QStringLiteral("&Тревоги");
}

AlarmWindow::AlarmWindow(const runtime::AlarmList& alarms, Acknowledge acknowledge,
                         AcknowledgeAll acknowledgeAll, QWidget* parent)
    : QDockWidget(QStringLiteral("Тревоги"), parent), alarms_(alarms),
      acknowledgeOne_(std::move(acknowledge)), acknowledgeEvery_(std::move(acknowledgeAll)) {
    setObjectName(QStringLiteral("AlarmWindow"));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);

    auto* body = new QWidget(this);
    model_ = new runtime::AlarmTableModel(alarms_, this);
    auto* colours = new AlarmColours(blinkPhase_, this);
    colours->setSourceModel(model_);

    table_ = new QTableView(body);
    table_->setObjectName(QStringLiteral("AlarmTable"));
    table_->setModel(colours);
    table_->setItemDelegate(new AlarmRowDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTabKeyNavigation(false); // Tab goes on to the buttons
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setWhatsThis(QStringLiteral(
        "Тревоги процесса: мигают не квитированные, ровным цветом — квитированные, "
        "цветным текстом — вернувшиеся в норму, но не квитированные. Enter или пробел "
        "квитирует выделенную."));
    // The filter sees the table's keys before the table does, which lets eventFilter turn Enter
    // and Space into an acknowledgement.
    table_->installEventFilter(this);
    auto* caption = new QLabel(QStringLiteral("&Список тревог:"), body);
    caption->setBuddy(table_);

    acknowledge_ = new QPushButton(QStringLiteral("&Квитировать"), body);
    acknowledge_->setObjectName(QStringLiteral("Acknowledge"));
    acknowledge_->setWhatsThis(QStringLiteral("Квитирует выделенную тревогу."));
    acknowledgeAll_ = new QPushButton(QStringLiteral("Квитировать &все"), body);
    acknowledgeAll_->setObjectName(QStringLiteral("AcknowledgeAll"));
    acknowledgeAll_->setWhatsThis(QStringLiteral("Квитирует все ожидающие тревоги."));
    connect(acknowledge_, &QPushButton::clicked, this, &AlarmWindow::AcknowledgeCurrent);
    connect(acknowledgeAll_, &QPushButton::clicked, this, [this] {
        if (acknowledgeEvery_) {
            acknowledgeEvery_();
        }
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(acknowledge_);
    buttons->addWidget(acknowledgeAll_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(body);
    layout->addWidget(caption);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    setWidget(body);
    QWidget::setTabOrder(table_, acknowledge_);
    QWidget::setTabOrder(acknowledge_, acknowledgeAll_);

    // The reference must be noted before the reset, because the view loses its current row during
    // it. ListChanged looks the reference up again afterwards.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { keptReference_ = CurrentReference(); });
    connect(model_, &QAbstractItemModel::modelReset, this, &AlarmWindow::ListChanged);
    // setModel gives the table a new selection model, so this connection has to come after it.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &AlarmWindow::UpdateButtons);

    blink_.setInterval(kAlarmBlinkMs);
    connect(&blink_, &QTimer::timeout, this, &AlarmWindow::Blink);
    // The list may already hold alarms, so selection, blinking and buttons are set once without
    // waiting for a reset.
    ListChanged();
}

// Returns 0 when no row is current; AcknowledgeCurrent relies on this and acts only on references
// above 0.
int AlarmWindow::CurrentReference() const {
    const QModelIndex current = table_->currentIndex();
    return current.isValid() ? current.data(runtime::AlarmTableModel::ReferenceRole).toInt() : 0;
}

void AlarmWindow::ListChanged() {
    // The selection stays on its reference while rows move; when its row left, the first row
    // (the most urgent) is selected.
    int row = model_->rowOf(keptReference_);
    if (row < 0 && model_->rowCount() > 0) {
        row = 0;
    }
    if (row >= 0) {
        // The index has to come from the table's own model, the proxy, and not from model_. The
        // row number fits both because an identity proxy keeps the rows in place.
        table_->selectionModel()->setCurrentIndex(
            table_->model()->index(row, runtime::AlarmTableModel::kDescription),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    const bool anyActive = std::any_of(alarms_.entries().begin(), alarms_.entries().end(),
                                       [](const runtime::AlarmEntry& e) {
                                           return e.condition == runtime::AlarmCondition::Active;
                                       });
    // A running timer is left alone, so further alarms do not disturb the blink rhythm. Once no
    // alarm is active the phase goes back to false and the rows are repainted.
    if (anyActive && !blink_.isActive()) {
        blink_.start();
    } else if (!anyActive) {
        blink_.stop();
        blinkPhase_ = false;
        static_cast<AlarmColours*>(table_->model())->BlinkPhaseChanged();
    }
    // Needed even when the current row stays the same: its alarm may have changed condition, and
    // currentRowChanged does not report that.
    UpdateButtons();
}

void AlarmWindow::UpdateButtons() {
    const runtime::AlarmEntry* current = alarms_.find(CurrentReference());
    acknowledge_->setEnabled(current != nullptr && current->waitsForAcknowledgement());
    acknowledgeAll_->setEnabled(alarms_.waitingCount() > 0);
}

void AlarmWindow::Blink() {
    blinkPhase_ = !blinkPhase_;
    static_cast<AlarmColours*>(table_->model())->BlinkPhaseChanged();
}

void AlarmWindow::AcknowledgeCurrent() {
    const int reference = CurrentReference();
    if (reference > 0 && acknowledgeOne_) {
        acknowledgeOne_(reference);
    }
}

bool AlarmWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            AcknowledgeCurrent();
            // The key is consumed even when no row is current, so the table never handles it as
            // well.
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

} // namespace ksv::window
