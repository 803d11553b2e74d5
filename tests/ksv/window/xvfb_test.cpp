// The process manager in a real window on an X server: the program itself runs the
// demo plant against the simulator, and the window of this process answers its
// closing question through the real message box.
#include "window_fixture.h"
#include "xvfb_display.h"

#include <demo_plant.h>
#include <raw_run.h>
#include <simulator_process.h>
#include <system_paths/system_paths.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>

namespace ksv::window {
namespace {

using testing::KsvOnXvfb;
using testing::ProtocolEvents;
using testing::RunUntil;
using testing::XvfbDisplay;
using testing::XvfbHasWindowManager;

// Screenshots go where KSV_SCREENSHOT_DIR says, for a person to look at.
void KeepScreenshot(const QImage& shot, const QString& name) {
    const QString folder = qEnvironmentVariable("KSV_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        shot.save(QDir(folder).filePath(name));
    }
}

QImage GrabScreen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// Pixels in the colour of a lit segment of the value displays.
int LitSegmentPixels(const QImage& image) {
    const QRgb lit = qRgb(255, 48, 32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            count += (line[x] & 0xFFFFFFU) == (lit & 0xFFFFFFU) ? 1 : 0;
        }
    }
    return count;
}

int CountOf(const QStringList& events, const char* text) {
    return static_cast<int>(events.count(QString::fromUtf8(text)));
}

// The demo plant saved as `project`, with the "tmp" folder of KsvOnXvfb beside it; an empty
// simulator configuration when the project could not be saved.
demo::DemoPlant SaveDemoPlant(const demo::DemoPlantOptions& options, const QString& project) {
    const FixedTextMeasurer measurer(9, 14);
    const DeviceCatalogue catalogue;
    const InterfaceTypeTable interfaces(measurer);
    demo::DemoPlant plant = demo::MakeDemoPlant(catalogue, interfaces, options);
    testing::NoPorts noPorts;
    if (!ProjectFile(catalogue, interfaces, noPorts, measurer).SaveFile(plant.model, project).ok) {
        plant.simulatorConfig.clear();
    }
    QFileInfo(project).dir().mkpath(QStringLiteral("tmp"));
    return plant;
}

// Runs xdotool on the private server; what it printed.
QString Xdotool(const QProcessEnvironment& env, const QStringList& args) {
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStandardPaths::findExecutable(QStringLiteral("xdotool")), args);
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (XvfbDisplay().isEmpty()) {
            GTEST_SKIP() << "no Xvfb: the real-window checks need an X server";
        }
    }
};

// ksv /RUN on the demo plant: live digits appear, the protocol gets the run's events;
// closing the window asks whether to stop the run, and "Нет" (the default) keeps it going;
// SIGTERM then ends the run as Stop does, with its event, before the program ends.
TEST_F(RealWindow, ProgramRunsTheDemoPlantAndEndsTheRunBeforeItEnds) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    demo::DemoPlantOptions options;
    options.steadyValues = true;
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("plant.ksv"));
    const demo::DemoPlant plant = SaveDemoPlant(options, project);
    ASSERT_FALSE(plant.simulatorConfig.isEmpty());
    talisk::test::SimulatorProcess sim(plant.simulatorConfig.toStdString());

    QProcess ksv;
    const QProcessEnvironment env =
        KsvOnXvfb(QString::fromStdString(sim.portMapPath()), QDir(dir.path()));
    ksv.setProcessEnvironment(env);
    ksv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ksv.start(QStringLiteral(KSV_PROGRAM), {QStringLiteral("/RUN"), project});
    ASSERT_TRUE(ksv.waitForStarted(10000));

    const QString protocol =
        QDir(dir.filePath(QStringLiteral("plant")))
            .filePath(QDate::currentDate().toString(QStringLiteral("MMddyyyy")) +
                      QStringLiteral(".ksl"));
    const auto logged = [&] { return CountOf(ProtocolEvents(protocol), "Сохранение значения"); };
    ASSERT_TRUE(RunUntil([&] { return logged() >= 3; }, 60000)) << "no values logged";
    QImage shot;
    ASSERT_TRUE(RunUntil(
        [&] {
            shot = GrabScreen();
            return LitSegmentPixels(shot) > 2000;
        },
        20000))
        << "no live digits on the screen";
    KeepScreenshot(shot, QStringLiteral("ksv-run.png"));
    EXPECT_EQ(CountOf(ProtocolEvents(protocol), "Запуск процесса"), 1);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("tmp")))
                  .entryList({QStringLiteral("KSV*.TMP")}, QDir::Files)
                  .size(),
              1)
        << "the marker file";

    if (!xdotool.isEmpty()) {
        // Ctrl+X: "Процесс выполняется. Остановить опрос и выйти?"; Enter takes "Нет".
        const auto run = [&](const QStringList& args) { return Xdotool(env, args); };
        const QString window =
            run({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("plant.ksv")})
                .split(QLatin1Char('\n'))
                .value(0);
        ASSERT_FALSE(window.isEmpty());
        run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        run({QStringLiteral("key"), QStringLiteral("ctrl+x")});
        ASSERT_TRUE(RunUntil(
            [&] {
                return !run({QStringLiteral("search"), QStringLiteral("--name"),
                             QStringLiteral("ВНИМАНИЕ!")})
                            .isEmpty();
            },
            10000))
            << "no question";
        KeepScreenshot(GrabScreen(), QStringLiteral("ksv-close-question.png"));
        run({QStringLiteral("key"), QStringLiteral("Return")});
        const int before = logged();
        ASSERT_TRUE(RunUntil([&] { return logged() > before; }, 30000))
            << "the run goes on after \"Нет\"";
        EXPECT_EQ(ksv.state(), QProcess::Running);
    }

    ksv.terminate(); // SIGTERM, as a session's end or systemctl sends it
    ASSERT_TRUE(ksv.waitForFinished(20000)) << "the program did not end";
    EXPECT_EQ(ksv.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ksv.exitCode(), 0);
    // The run ended as Stop ends it; the marker file is gone.
    EXPECT_EQ(CountOf(ProtocolEvents(protocol), "Завершение процесса"), 1);
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("tmp")))
                    .entryList({QStringLiteral("KSV*.TMP")}, QDir::Files)
                    .isEmpty());
}

// `ksv /RUN` on a project in a folder whose name is not UTF-8 (as a USB stick may name one):
// the run logs into the protocol folder beside it, the title names the path as given.
TEST_F(RealWindow, ProgramRunsAProjectInAFolderQtCannotName) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("tmp"));
    QDir(dir.path()).mkpath(QStringLiteral("plain"));
    const demo::DemoPlant plant =
        SaveDemoPlant({}, dir.filePath(QStringLiteral("plain/plant.ksv")));
    ASSERT_FALSE(plant.simulatorConfig.isEmpty());
    const QByteArray folder = QFile::encodeName(dir.path()) + "/\xff";
    const talisk::test::RemovedAtEnd removed(folder);
    ASSERT_EQ(std::rename(QFile::encodeName(dir.filePath(QStringLiteral("plain"))).constData(),
                          folder.constData()),
              0);
    talisk::test::SimulatorProcess sim(plant.simulatorConfig.toStdString());
    const QProcessEnvironment screen =
        KsvOnXvfb(QString::fromStdString(sim.portMapPath()), QDir(dir.path()));
    std::vector<QByteArray> env;
    for (const QString& variable : screen.toStringList()) {
        env.push_back(variable.toLocal8Bit());
    }
    const pid_t ksv =
        talisk::test::spawnRaw({KSV_PROGRAM, "/RUN", folder + "/plant.ksv"}, std::move(env));
    ASSERT_GT(ksv, 0);

    // Read here through a held folder too.
    talisk::SystemPaths paths;
    const QString day = QDate::currentDate().toString(QStringLiteral("MMddyyyy"));
    const auto protocol = [&] { return paths.reach(folder + "/plant/" + day.toLatin1() + ".ksl"); };
    const bool ran = RunUntil(
        [&] { return CountOf(ProtocolEvents(protocol()), "Сохранение значения") >= 1; }, 60000);
    QString title;
    if (ran && !xdotool.isEmpty()) {
        const QString window = Xdotool(screen, {QStringLiteral("search"), QStringLiteral("--name"),
                                                QStringLiteral("plant.ksv")})
                                   .split(QLatin1Char('\n'))
                                   .value(0);
        title = Xdotool(screen, {QStringLiteral("getwindowname"), window});
    }
    ::kill(ksv, SIGTERM);
    int status = -1;
    const bool ended = RunUntil([&] { return ::waitpid(ksv, &status, WNOHANG) == ksv; }, 20000);
    if (!ended) {
        ::kill(ksv, SIGKILL);
        ::waitpid(ksv, &status, 0);
    }
    EXPECT_TRUE(ran) << "no values logged beside the project";
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(talisk::test::namesIn(folder + "/plant"),
              QList<QByteArray>({(day + ".ksl").toLatin1()}));
    EXPECT_EQ(CountOf(ProtocolEvents(protocol()), "Завершение процесса"), 1);
    if (!xdotool.isEmpty()) {
        EXPECT_EQ(title.toStdString(), QFile::decodeName(folder + "/plant.ksv").toStdString());
    }
}

// Under a window manager, which places and activates the window as it opens, a project
// nobody touched closes without "Вы внесли изменения...": neither a new process nor the
// demo plant with its stored placement.
TEST_F(RealWindow, UntouchedProjectClosesWithoutTheSaveQuestionUnderAWindowManager) {
    if (!XvfbHasWindowManager() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        GTEST_SKIP() << "needs openbox and xdotool";
    }
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("plant.ksv"));
    ASSERT_FALSE(SaveDemoPlant({}, project).simulatorConfig.isEmpty());
    const QProcessEnvironment env = KsvOnXvfb(QString(), QDir(dir.path()));

    const struct {
        const char* name;
        QStringList arguments;
    } cases[] = {{"new process", {}}, {"demo plant", {project}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess ksv;
        ksv.setProcessEnvironment(env);
        ksv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ksv.start(QStringLiteral(KSV_PROGRAM), c.arguments);
        ASSERT_TRUE(ksv.waitForStarted(10000));
        const QString pid = QString::number(ksv.processId());
        QString window;
        ASSERT_TRUE(RunUntil(
            [&] {
                window = Xdotool(env, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--pid"), pid})
                             .split(QLatin1Char('\n'))
                             .value(0);
                return !window.isEmpty();
            },
            20000))
            << "no window";
        QTest::qWait(1500); // the manager's placement and activation are over
        Xdotool(env, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        Xdotool(env, {QStringLiteral("key"), QStringLiteral("ctrl+x")});
        const bool ended = RunUntil([&] { return ksv.state() == QProcess::NotRunning; }, 10000);
        if (!ended) {
            KeepScreenshot(GrabScreen(), QStringLiteral("ksv-false-question.png"));
            ksv.kill();
            ksv.waitForFinished(5000);
        }
        EXPECT_TRUE(ended) << "a question kept the window open";
        EXPECT_EQ(ksv.exitCode(), 0);
    }
}

// Clicks a button of the message box that comes up next.
void AnswerNextQuestion(QMessageBox::StandardButton answer, QString* seenText) {
    QTimer::singleShot(200, [answer, seenText] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        *seenText = box->text();
        KeepScreenshot(GrabScreen(), QStringLiteral("ksv-save-question.png"));
        box->button(answer)->click();
    });
}

TEST_F(RealWindow, ClosingQuestionOfTheWindowStaysOnCancelAndSavesOnYes) {
    testing::WindowRig rig({}, {}, /*realDialogs=*/true);
    MainWindow& w = *rig.window;
    w.show();
    w.OpenProcessFile(rig.projectPath);
    QTest::qWait(100);
    w.model().References[testing::kReference].Text = QStringLiteral("Изменено: #");
    w.model().ProjectChanged = true;

    QString question;
    AnswerNextQuestion(QMessageBox::Cancel, &question);
    EXPECT_FALSE(w.close());
    EXPECT_EQ(question, UnsavedChangesQuestion());
    EXPECT_TRUE(w.isVisible());

    AnswerNextQuestion(QMessageBox::Yes, &question);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.model().ProjectChanged);
    ProjectModel saved;
    const FixedTextMeasurer measurer(8, 14);
    const DeviceCatalogue catalogue;
    const InterfaceTypeTable interfaces(measurer);
    ProjectFile(catalogue, interfaces, rig.ports, measurer).ReadFile(saved, rig.projectPath);
    EXPECT_EQ(saved.References[testing::kReference].Text, QStringLiteral("Изменено: #"));
}

// The alarm list against the simulator: the reference's value (channel 1 of the GL-70)
// swings across its high limit and back; the row appears, blinks, is acknowledged from the
// keyboard and leaves once the value is back. Screenshots of each step.
TEST_F(RealWindow, AlarmRowAppearsBlinksIsAcknowledgedAndLeaves) {
    talisk::test::SimulatorProcess sim(R"(
        [instrument GL-70 channel 1]
        port = COM1
        address = 16
        param = rEAd ieee32 tm=1 shape=sine mid=18 amp=6 period=12
        [instrument GL-70 channel 2]
        port = COM1
        address = 17
        param = rEAd ieee32 tm=1 value=1
    )");
    talisk::test::ScopedEnv ports("TALISK_PORTS", sim.portMapPath());
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("line1.ksv"));
    testing::WriteProject(project);
    QDir(dir.path()).mkpath(QStringLiteral("tmp"));
    testing::NoPorts noPorts;
    testing::MemorySettings settings;
    testing::ScriptedDialogs dialogs;
    MainWindowSetup setup;
    setup.arguments = {QStringLiteral("/RUN"), project};
    setup.programDirectory = dir.path();
    setup.tempDirectory = dir.filePath(QStringLiteral("tmp"));
    setup.portProbe = &noPorts;
    setup.settings = &settings;
    setup.pollDevice = runtime::FamilyPoll();
    setup.dialogs = &dialogs;
    MainWindow w(std::move(setup));
    w.show();
    AlarmWindow& alarms = *w.alarmWindow();
    QTableView* table = alarms.table();
    const QAbstractItemModel& rows = *table->model();
    const auto condition = [&] {
        return rows.index(0, runtime::AlarmTableModel::kCondition).data().toString();
    };
    const auto background = [&] { return rows.index(0, 0).data(Qt::BackgroundRole); };

    ASSERT_TRUE(RunUntil([&] { return rows.rowCount() == 1; }, 30000)) << "no alarm";
    EXPECT_TRUE(alarms.isVisible());
    EXPECT_EQ(condition(), QStringLiteral("не квитирована"));
    ASSERT_TRUE(RunUntil([&] { return background().value<QColor>() == QColor(255, 0, 0); }));
    KeepScreenshot(w.grab().toImage(), QStringLiteral("ksv-alarm-raised-lit.png"));
    ASSERT_TRUE(RunUntil([&] { return !background().isValid(); }));
    KeepScreenshot(w.grab().toImage(), QStringLiteral("ksv-alarm-raised-dark.png"));

    w.messageWindow()->okButton()->click();
    w.activateWindow();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    // The value may have come back already: the row then leaves at once.
    EXPECT_TRUE(rows.rowCount() == 0 || condition() == QStringLiteral("квитирована"));
    if (rows.rowCount() == 1) {
        KeepScreenshot(w.grab().toImage(), QStringLiteral("ksv-alarm-acknowledged.png"));
    }
    ASSERT_TRUE(RunUntil([&] { return rows.rowCount() == 0; }, 20000)) << "the row stays";
    KeepScreenshot(w.grab().toImage(), QStringLiteral("ksv-alarm-left.png"));
    EXPECT_EQ(
        CountOf(ProtocolEvents(w.runner().protocol().currentProtocolPath()),
                qPrintable(
                    QStringLiteral("Квитирование тревоги (%1)").arg(w.runner().operatorLogin()))),
        1);
    w.runner().Stop();
    ASSERT_TRUE(RunUntil([&] { return !w.runner().loopActive(); }));
}

} // namespace
} // namespace ksv::window
