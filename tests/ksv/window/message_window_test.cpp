// The message window on its own (offscreen): open for long under many alarms, it keeps the
// newest lines and drops the oldest.
#include <window/message_window.h>

#include <runtime/event_log.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace ksv::window {
namespace {

class NoLog final : public runtime::EventLog {
public:
    QString MkSbros(int, int, int, int, float) override { return {}; }
};

TEST(MessageWindow, OpenForLongItKeepsTheNewestLines) {
    MessageWindow window(nullptr, {1, 5000, 500});
    NoLog log;
    runtime::MessageCentre centre(window, log, [](const QString&) {});
    window.setCentre(&centre);
    constexpr int kMessages = 8000; // two lines each, more than the window keeps
    for (int i = 1; i <= kMessages; ++i) {
        centre.Show({QStringLiteral("Сообщение %1\r\nТ = %1 °C").arg(i), runtime::kAlarmRed});
        if (i % 500 == 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return centre.pendingText().isEmpty(); }));
        }
    }
    ASSERT_TRUE(window.isVisible());
    const QTextDocument& text = *window.textArea()->document();
    EXPECT_LE(text.blockCount(), 10000);
    EXPECT_GE(text.blockCount(), 9000);
    EXPECT_FALSE(text.toPlainText().contains(QStringLiteral("Сообщение 1\n")));
    // The newest message stands whole at the end, before the line break of its transfer.
    const QString last = QStringLiteral("Сообщение %1\nТ = %1 °C\n").arg(kMessages);
    EXPECT_TRUE(text.toPlainText().endsWith(last)) << text.lastBlock().text().toStdString();
}

} // namespace
} // namespace ksv::window
