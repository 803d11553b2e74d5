// The message window "Сообщения системы": the alarm messages of the run,
// shown as they come (the transfer timer), blinking in the colour of the
// latest message together with the main window's notice, until the operator
// closes it with "OK" or the close box, or the run ends. Open for long, it keeps the newest
// lines.
#pragma once

#include <runtime/message_centre.h>

#include <QColor>
#include <QDialog>
#include <QTimer>

class QPlainTextEdit;
class QPushButton;

namespace ksv::window {

struct MessageWindowTimings {
    int transferMs = 100;
    int blinkOnMs = 5000; // normal colours, then
    int blinkOffMs = 500; // highlighted in the message colour
};

class MessageWindow : public QDialog, public runtime::MessageWindowView {
    Q_OBJECT

public:
    explicit MessageWindow(QWidget* parent = nullptr, MessageWindowTimings timings = {});

    // The run's message state; must be set before the first message.
    void setCentre(runtime::MessageCentre* centre) { centre_ = centre; }

    QPlainTextEdit* textArea() const { return text_; }
    QPushButton* okButton() const { return ok_; }
    bool highlighted() const { return highlighted_; }

    // MessageWindowView.
    void beep() override;
    void messageComposed(const runtime::AlarmMessage& message) override;
    void openWindow() override;
    void closeWindow() override;
    bool takesPendingText() const override { return true; }

    // "Просмотр сообщений": brings the open window to the front.
    void BringToFront();

Q_SIGNALS:
    // The window opened or closed ("Просмотр сообщений" and "Alarm" follow it).
    void openChanged(bool open);
    // The main window's notice "ОЗНАКОМЬТЕСЬ С СООБЩЕНИЕМ".
    void noticeChanged(bool visible, const QColor& colour);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void Transfer();
    void KeepModalBoxOnTop();
    void BlinkOn();
    void BlinkOff();
    void SetTextBackground(const QColor& colour);
    // "OK", the close box, Esc: the run's message state closes the window.
    void CloseByOperator();

    runtime::MessageCentre* centre_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QPushButton* ok_ = nullptr;
    QTimer transfer_;
    QTimer blinkOn_;
    QTimer blinkOff_;
    QColor normalBackground_;
    bool highlighted_ = false;
    bool closing_ = false;
};

} // namespace ksv::window
