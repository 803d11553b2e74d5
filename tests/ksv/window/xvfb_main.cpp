// The real-window checks: a private X server (Xvfb) is started for this program, with
// a window manager (openbox) where one is installed, and everything runs on it through
// the xcb platform, as on an operator's desktop. Without Xvfb the checks are skipped.
#include "xvfb_display.h"

#include <QApplication>
#include <QFont>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace ksv::window::testing {

namespace {
QString g_display;
bool g_windowManager = false;
} // namespace

const QString& XvfbDisplay() {
    return g_display;
}

bool XvfbHasWindowManager() {
    return g_windowManager;
}

} // namespace ksv::window::testing

namespace {

// Starts Xvfb on a free display; returns ":N" or an empty text.
QString StartServer(QProcess& server) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        return {};
    }
    // -displayfd 1: the server picks a free display and writes its number on stdout.
    server.start(program,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1400x1000x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    if (!server.waitForStarted(10000)) {
        return {};
    }
    QByteArray number;
    while (!number.contains('\n') && server.waitForReadyRead(15000)) {
        number += server.readAllStandardOutput();
    }
    number = number.trimmed();
    return number.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(number);
}

// Starts openbox on `display`; true once it has taken the screen. Several faults show only
// when a window manager places, decorates and activates the windows.
bool StartWindowManager(QProcess& manager, const QString& display) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (program.isEmpty()) {
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    manager.setProcessEnvironment(env);
    manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    manager.start(program, {QStringLiteral("--sm-disable")});
    if (!manager.waitForStarted(10000)) {
        return false;
    }
    // openbox says nothing when ready; it is when it owns the screen's manager selection,
    // which xprop cannot tell without more packages, so give it a moment and check it lives.
    return !manager.waitForFinished(1000);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setSetuidAllowed(false);
    QProcess server;
    QProcess manager;
    // Test discovery lists the tests only: no server is needed then.
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        listing = listing || std::string(argv[i]) == "--gtest_list_tests";
    }
    if (!listing) {
        // The QProcess needs no application object to start a program.
        ksv::window::testing::g_display = StartServer(server);
        if (!ksv::window::testing::g_display.isEmpty()) {
            ksv::window::testing::g_windowManager =
                StartWindowManager(manager, ksv::window::testing::g_display);
        }
    }
    const QString& display = ksv::window::testing::XvfbDisplay();
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display.toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (manager.state() != QProcess::NotRunning) {
        manager.terminate();
        manager.waitForFinished(5000);
    }
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        server.waitForFinished(5000);
    }
    return result;
}
