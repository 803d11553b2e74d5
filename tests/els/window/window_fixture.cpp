/*
 * Supplies the recorded plant data and the means to answer modal windows from inside their own
 * event loops. A timer looks for the modal widget while the code under test is blocked in it.
 */
#include "window_fixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace els::window::test {

void whenModalWidget(std::function<bool(QWidget*)> act) {
    // The timer has no parent and deletes itself, so it can outlive the caller.
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
        QWidget* modal = QApplication::activeModalWidget();
        // Asks every 10 ms until act accepts the widget; a refusal counts as a try. After 500
        // failed tries, about five seconds, the next one ends the search.
        if ((modal != nullptr && act(modal)) || ++*tries > 500)
            timer->deleteLater();
    });
    timer->start(10);
}

MessageCatcher::MessageCatcher() : seen_(std::make_shared<Seen>()) {
    // The timer's lambda shares ownership of the result, so a box answered after the catcher is
    // gone still writes to live memory.
    auto seen = seen_;
    whenModal<QMessageBox>([seen](QMessageBox* box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        box->accept();
    });
}

TwoDays::TwoDays(const QString& folder) {
    talisk::test::ProtocolFixture plant(folder, QDateTime(QDate(2009, 2, 14), QTime(10, 0)));
    plant.addReference("Температура");
    plant.addReference("Давление");
    plant.start();
    for (int i = 0; i < 10; ++i) {
        plant.advance(60);
        plant.value(1, 20.0F + float(i));
        plant.value(2, 1.0F + float(i % 3) * 0.5F);
    }
    plant.pause();
    plant.advance(120);
    plant.start();
    plant.value(1, 25.0F);
    plant.stop();
    first = plant.protocolPath();
    plant.setTime(QDateTime(QDate(2009, 2, 15), QTime(8, 0)));
    // Changed between the days, so the two files carry different descriptions.
    plant.model().References[1].Description = "Температура воды";
    plant.start();
    plant.value(1, 30.0F);
    plant.advance(30);
    plant.value(1, 31.0F);
    plant.stop();
    second = plant.protocolPath();
}

WindowTest::WindowTest() {
    days = std::make_unique<TwoDays>(dir.path());
    settingsPath = dir.filePath("config/Talisk.ini");
}

WindowTest::~WindowTest() {
    if (window)
        window->close();
}

MainWindow& WindowTest::start(const QString& commandLine) {
    MainWindow::Options options;
    options.start = parseCommandLine(commandLine);
    options.settingsPath = settingsPath;
    options.tempDir = temp.path();
    window = std::make_unique<MainWindow>(options);
    window->show();
    return *window;
}

bool WindowTest::waitForLoad(MainWindow& w) {
    // Catches signals from here on; a load that ended earlier leads to a time-out after 20
    // seconds.
    QSignalSpy done(&w, &MainWindow::loadFinished);
    return done.wait(20000);
}

} // namespace els::window::test
