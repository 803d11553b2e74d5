/*
 * Shows incoming alarm texts in a modeless dialog and blinks the text background in the current
 * message colour while it is open. openWindow() starts two independent timer loops: Transfer()
 * polls the message state for pending text, and BlinkOn() and BlinkOff() start each other in turn.
 * closeWindow() stops the timers and sets closing_, which the timer handlers check before they do
 * anything. The OK button, the title bar and Escape all end in CloseByOperator(), so the message
 * state and the window close together.
 */
#include "window/message_window.h"

#include <help/help_window.h>
#include <scheme/scheme_fonts.h>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QVBoxLayout>

namespace ksv::window {

namespace {

constexpr int kHelpContext = 91;
// The lines the window keeps while it stays open: a plant that raises alarms for days keeps
// the newest, and the window's memory and its scrolling stay bounded. Every message is in
// the protocol as well.
constexpr int kKeptLines = 10000;

QColor MessageColour(std::uint32_t colour) {
    return scheme::ToQColor(static_cast<std::int32_t>(colour));
}

} // namespace

MessageWindow::MessageWindow(QWidget* parent, MessageWindowTimings timings)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("MessageWindow"));
    setWindowTitle(QStringLiteral("Сообщения системы"));
    setModal(false);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("Text1"));
    text_->setAccessibleName(QStringLiteral("Сообщения"));
    text_->setReadOnly(true);
    text_->setMaximumBlockCount(kKeptLines);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setFont(scheme::ToQFont(scheme::DefaultSchemeFont()));
    // Read before the first blink changes the palette, since this is the colour that later
    // restores the background.
    normalBackground_ = text_->palette().color(QPalette::Base);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("Command1"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &MessageWindow::CloseByOperator);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addLayout(buttons);
    setFixedSize(560, 380);

    // Each handler starts the next wait itself, so a handler that returns early ends its loop
    // until openWindow() starts it again.
    transfer_.setSingleShot(true);
    transfer_.setInterval(timings.transferMs);
    blinkOn_.setSingleShot(true);
    // This is the wait before the highlight, so it sets how long the normal background lasts. With
    // blinkOnMs 300 and blinkOffMs 700, the window is plain for 300 ms and coloured for 700 ms.
    blinkOn_.setInterval(timings.blinkOnMs);
    blinkOff_.setSingleShot(true);
    blinkOff_.setInterval(timings.blinkOffMs);
    connect(&transfer_, &QTimer::timeout, this, &MessageWindow::Transfer);
    connect(&blinkOn_, &QTimer::timeout, this, &MessageWindow::BlinkOn);
    connect(&blinkOff_, &QTimer::timeout, this, &MessageWindow::BlinkOff);
}

void MessageWindow::beep() {
    QApplication::beep();
}

void MessageWindow::messageComposed(const runtime::AlarmMessage&) {
    // The transfer timer takes the pending text from the message state.
}

void MessageWindow::openWindow() {
    closing_ = false;
    text_->clear();
    SetTextBackground(normalBackground_);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // For a 1920x1040 area at 0,0 the centres are (959,519) and (279,189), which puts the
        // window at (680,330).
        move(screen->availableGeometry().center() - rect().center());
    }
    show();
    KeepModalBoxOnTop();
    transfer_.start();
    blinkOn_.start();
    Q_EMIT openChanged(true);
}

void MessageWindow::closeWindow() {
    closing_ = true;
    transfer_.stop();
    blinkOn_.stop();
    blinkOff_.stop();
    SetTextBackground(normalBackground_);
    // Sent even if no highlight is showing, so listeners are not left with a notice when the
    // window closes mid-blink.
    Q_EMIT noticeChanged(false, QColor());
    hide();
    text_->clear();
    Q_EMIT openChanged(false);
}

void MessageWindow::BringToFront() {
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

void MessageWindow::KeepModalBoxOnTop() {
    // A modal box blocks this window until it is answered: it stays in front, or the operator
    // would see a window whose OK does nothing and not the box that waits for the answer.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != this && isVisible()) {
        modal->raise();
        modal->activateWindow();
    }
}

void MessageWindow::Transfer() {
    if (closing_ || centre_ == nullptr) {
        return;
    }
    const QString pending = centre_->takePendingText();
    if (!pending.isEmpty()) {
        raise();
        KeepModalBoxOnTop();
        QString text = pending + QStringLiteral("\r\n");
        // The added line end is converted too: "A\r\nB" becomes "A\nB\n", so the next message
        // starts on its own line. The empty last block counts towards kKeptLines.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QTextCursor cursor = text_->textCursor();
        // Insertion goes to the end wherever the operator has clicked or selected. Setting this
        // cursor on the widget afterwards drops the selection and scrolls to the newest text.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        text_->setTextCursor(cursor);
        text_->ensureCursorVisible();
    }
    transfer_.start();
}

void MessageWindow::BlinkOn() {
    if (closing_ || centre_ == nullptr) {
        return;
    }
    const QColor colour = MessageColour(centre_->colour());
    SetTextBackground(colour);
    // Must follow SetTextBackground(), which resets the flag to false.
    highlighted_ = true;
    Q_EMIT noticeChanged(true, colour);
    blinkOff_.start();
}

void MessageWindow::BlinkOff() {
    if (closing_) {
        return;
    }
    SetTextBackground(normalBackground_);
    highlighted_ = false;
    Q_EMIT noticeChanged(false, QColor());
    blinkOn_.start();
}

void MessageWindow::SetTextBackground(const QColor& colour) {
    QPalette palette = text_->palette();
    palette.setColor(QPalette::Base, colour);
    text_->setPalette(palette);
    highlighted_ = false;
}

void MessageWindow::CloseByOperator() {
    if (centre_ != nullptr && centre_->isOpen()) {
        centre_->Close(); // writes "Закрытие окна сообщений" and calls closeWindow()
    } else {
        // Without an open message state nothing would call back, so the window closes itself.
        closeWindow();
    }
}

void MessageWindow::closeEvent(QCloseEvent* event) {
    event->ignore(); // hidden by closeWindow() once the message state has closed
    CloseByOperator();
}

// QDialog calls this on Escape. The base version would only hide the dialog, leaving the timers
// running and the message state open.
void MessageWindow::reject() {
    CloseByOperator();
}

void MessageWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        help::HelpWindow::shared().showTopic(kHelpContext);
        event->accept();
        return;
    }
    // Other keys keep the dialog's handling, including Escape, which leads to reject(), and Enter,
    // which presses the default OK button.
    QDialog::keyPressEvent(event);
}

} // namespace ksv::window
