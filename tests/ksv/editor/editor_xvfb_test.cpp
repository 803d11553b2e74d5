// The editor in a real window on a private X server: a scheme is built through the
// context menu and the real modal dialogs (an interface, a device, a text, a reference),
// saved, read back by "ksv --dump", and run by the program itself against the simulator.
// Screenshots go where KSV_SCREENSHOT_DIR says, for a person to look at.
#include "window_fixture.h"
#include "xvfb_display.h"

#include <editor/context_menu_plan.h>
#include <editor/device_dialog.h>
#include <editor/interface_dialog.h>
#include <editor/reference_dialog.h>
#include <editor/text_dialog.h>
#include <editor_wiring.h>
#include <simulator_process.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

namespace ksv::editor {
namespace {

using window::testing::MemorySettings;
using window::testing::ProtocolEvents;
using window::testing::RunUntil;
using window::testing::ScriptedDialogs;
using window::testing::KsvOnXvfb;
using window::testing::XvfbDisplay;

// The values must agree with the test: COM1 is the single port FirstPortOnly lets open, and
// address 16 is what the device dialog is given. A change on one side alone leaves the program
// with nothing to log.
constexpr char kSimulatorConfig[] = R"(
[instrument GL-70 channel 1]
port = COM1
address = 16
param = rEAd ieee32 tm=1 value=21.5

[instrument GL-70 channel 2]
port = COM1
address = 17
param = rEAd ieee32 tm=1 value=63.5
)";

// The scheme gets exactly one port, whatever serial ports the machine has, and the test asserts
// that count before it clicks.
class FirstPortOnly final : public PortProbe {
public:
    bool canOpen(int port) override { return port == 1; }
};

QImage GrabScreen() {
    // Window 0 stands for the whole screen, so a picture also shows the menu or dialog lying over
    // the main window.
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

void KeepScreenshot(const QString& name) {
    // Without the variable nothing is grabbed and there is no wait. The result of saving is not
    // checked, so a picture that cannot be written does not fail the test.
    const QString folder = qEnvironmentVariable("KSV_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QTest::qWait(150); // let the window system draw what just changed
        GrabScreen().save(QDir(folder).filePath(name));
    }
}

template <typename Control> Control* Find(QWidget& dialog, const char* name) {
    auto* control = dialog.findChild<Control*>(QString::fromLatin1(name));
    // A fatal assertion cannot be used in a function that returns a value, so a missing control is
    // recorded here and the caller receives null.
    EXPECT_NE(control, nullptr) << name;
    return control;
}

void Choose(QWidget& dialog, const char* list, const QString& item) {
    auto* combo = Find<QComboBox>(dialog, list);
    ASSERT_NE(combo, nullptr);
    // Entries are found by their shown text, so reordering a list does no harm but rewording one
    // does. findText gives -1 for an unknown text, and the assertion below ends Choose before that
    // would clear the selection.
    const int index = combo->findText(item);
    ASSERT_GE(index, 0) << item.toStdString();
    combo->setCurrentIndex(index);
}

// The dialogs run for real (modal, on the X server); each is filled by the next script
// once it is on the screen, photographed and confirmed.
class RealDialogs {
public:
    // The callbacks keep a pointer to this object, so it must outlive the editor they are given
    // to. The test declares it before the editor for that reason.
    EditorServices Services() {
        EditorServices services;
        services.runDialog = [this](QDialog& dialog) {
            // exec() blocks until the dialog closes, so the work is queued first and runs inside
            // the dialog's own event loop. Passing the dialog as context drops the call if the
            // dialog is destroyed before it fires.
            QTimer::singleShot(0, &dialog, [this, &dialog] {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
                if (!scripts_.empty()) {
                    // The script leaves the queue before it runs, so a second dialog opened from
                    // it would take the following script and not the same one again. With an empty
                    // queue the dialog is simply confirmed.
                    auto script = std::move(scripts_.front());
                    scripts_.pop_front();
                    script(dialog);
                }
                // A script may close the dialog itself; the confirmation is then skipped.
                if (dialog.isVisible()) {
                    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("Command1"));
                    EXPECT_TRUE(ok != nullptr && ok->isEnabled())
                        << dialog.objectName().toStdString();
                    if (ok != nullptr && ok->isEnabled()) {
                        QTest::mouseClick(ok, Qt::LeftButton);
                    } else {
                        // Without this a dialog that cannot be confirmed would stay open and
                        // exec() would not return. The failure has already been recorded above.
                        dialog.reject();
                    }
                }
            });
            return dialog.exec();
        };
        services.runMenu = [this](QMenu& menu, QPoint at) {
            // This is the same arrangement as for dialogs: the click is queued before menu.exec()
            // starts to block.
            QTimer::singleShot(0, &menu, [this, &menu] {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(&menu));
                KeepScreenshot(menuShot_);
                QAction* action =
                    menu.findChild<QAction*>(QStringLiteral("mnuObject%1").arg(item_));
                ASSERT_NE(action, nullptr);
                EXPECT_TRUE(action->isEnabled() && action->isVisible());
                // The click goes to the item's place on the screen instead of calling trigger(),
                // so the menu has to accept it as it would from a user.
                QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
            });
            menu.exec(at);
        };
        return services;
    }

    // The next right click chooses item; the dialog it opens runs script.
    void Next(int item, const QString& menuShot, std::function<void(QDialog&)> script) {
        // The item and the picture name are single values that the next call overwrites, while
        // scripts queue up. One call therefore belongs before each right click.
        item_ = item;
        menuShot_ = menuShot;
        scripts_.push_back(std::move(script));
    }

private:
    int item_ = 0;
    QString menuShot_;
    std::deque<std::function<void(QDialog&)>> scripts_;
};

class EditorOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (XvfbDisplay().isEmpty()) {
            // Skipping in SetUp keeps the test body from running, so a machine without an X server
            // reports a skip and not a failure.
            GTEST_SKIP() << "no Xvfb: the real-window checks need an X server";
        }
    }
};

TEST_F(EditorOnScreen, ASchemeBuiltThroughTheMenusIsSavedReadBackAndRun) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("tmp"));
    // The setup stores the addresses of these objects, so they are declared before the window and
    // destroyed after it.
    FirstPortOnly ports;
    MemorySettings settings;
    ScriptedDialogs windowDialogs;
    window::MainWindowSetup setup;
    setup.programDirectory = dir.path();
    setup.tempDirectory = dir.filePath(QStringLiteral("tmp"));
    setup.portProbe = &ports;
    setup.settings = &settings;
    // The window under test gets a poll that reads nothing. The real polling happens further down
    // in a separate process.
    setup.pollDevice = [](const ProjectModel&, int, runtime::PollContext&) { return QString(); };
    setup.dialogs = &windowDialogs;
    window::MainWindow window(std::move(setup));
    RealDialogs dialogs;
    const std::unique_ptr<SchemeEditor> editor = AttachEditor(window, dialogs.Services());
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* surface = window.surface();
    const ProjectModel& model = window.model();
    ASSERT_EQ(model.Ports.count(), 1);
    // Four pixels inside the port's corner hits the port itself, and a free port is one of the
    // places where the menu offers to add an interface.
    const QPoint onPort(model.Ports[1].Left + 4, model.Ports[1].Top + 4);

    dialogs.Next(kAddInterface, QStringLiteral("editor-menu-port.png"), [](QDialog& d) {
        Choose(d, "Combo3", QStringLiteral("Адаптер интерфейса RS-485"));
        Find<QComboBox>(d, "comboInterfaceMode")->setCurrentIndex(1);
        KeepScreenshot(QStringLiteral("editor-interface.png"));
    });
    // The menu and the dialog both run inside this call, so the new object can be counted right
    // after it without waiting. The same holds for the right clicks below.
    QTest::mouseClick(surface, Qt::RightButton, {}, onPort);
    ASSERT_EQ(model.Objects.count(), 1);

    dialogs.Next(kAddDevice, QStringLiteral("editor-menu-space.png"), [](QDialog& d) {
        Choose(d, "Combo3", QStringLiteral("GL-70 Двухканальный ПИД-регулятор"));
        Find<QLineEdit>(d, "Text3")->setText(QStringLiteral("16"));
        // The speed chosen here is read back later as the start of "19200,N,8,1"; the rest comes
        // from what the dialog shows without being touched.
        Choose(d, "Combo5", QStringLiteral("19200"));
        Find<QPlainTextEdit>(d, "Text1")->setPlainText(QStringLiteral("Котел № 1"));
        KeepScreenshot(QStringLiteral("editor-device.png"));
        Find<QTabWidget>(d, "TabStrip1")->setCurrentIndex(1);
        Choose(d, "Combo10", QStringLiteral("1"));
        KeepScreenshot(QStringLiteral("editor-device-polling.png"));
    });
    // The point must be empty space, because the menu offers to add a device there and not over
    // another item.
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(420, 120));
    ASSERT_EQ(model.Objects.count(), 2);

    dialogs.Next(kAddText, QStringLiteral("editor-menu-text.png"), [](QDialog& d) {
        Find<QPlainTextEdit>(d, "Text1")->setPlainText(QStringLiteral("Котельная № 1"));
        Find<QCheckBox>(d, "ZalVisible")->setChecked(true);
        Find<QCheckBox>(d, "RamVisible")->setChecked(true);
        KeepScreenshot(QStringLiteral("editor-text.png"));
    });
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(160, 320));
    ASSERT_EQ(model.Texts.count(), 1);
    KeepScreenshot(QStringLiteral("editor-scheme.png"));

    // References can be added in a zone other than 0 only, so the view changes before the last
    // item is built.
    window.SwitchZone(1);
    dialogs.Next(kAddReference, QStringLiteral("editor-menu-zone.png"), [](QDialog& d) {
        // Index 1 is the second entry; the saved reference is expected to carry Num 2, the
        // device's place after the interface among the objects.
        Find<QComboBox>(d, "DeviceSelection")->setCurrentIndex(1);
        Find<QComboBox>(d, "DeviceChannel")->setCurrentIndex(0);
        Find<QLineEdit>(d, "ReferenceId")->setText(QStringLiteral("Температура котла"));
        Find<QPlainTextEdit>(d, "Text1")->setPlainText(QStringLiteral("Температура котла: # °C"));
        Find<QCheckBox>(d, "RamVisible")->setChecked(true);
        KeepScreenshot(QStringLiteral("editor-reference.png"));
        Find<QTabWidget>(d, "TabStrip1")->setCurrentIndex(1);
        Find<QCheckBox>(d, "isProtocolData")->setChecked(true);
        // Index 0 for the minutes and index 1 for the seconds come back from the file as an
        // Interval of 1.
        Find<QComboBox>(d, "ProtocolMinutes")->setCurrentIndex(0);
        Find<QComboBox>(d, "ProtocolSeconds")->setCurrentIndex(1);
        Find<QComboBox>(d, "GraphMode")->setCurrentIndex(2);
        KeepScreenshot(QStringLiteral("editor-reference-protocol.png"));
    });
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(300, 200));
    ASSERT_EQ(model.References.count(), 1);
    KeepScreenshot(QStringLiteral("editor-zone.png"));
    EXPECT_TRUE(model.ProjectChanged);

    // Saved, then read back by the program itself.
    const QString project = dir.filePath(QStringLiteral("plant.ksv"));
    // The scripted dialogs answer the question for a file name with this path. The changed flag
    // falling to false afterwards shows that the save went through.
    windowDialogs.savePath = project;
    window.SaveProjectAs();
    ASSERT_FALSE(model.ProjectChanged);
    QProcess dump;
    // A separate process reads the file, so the checks below see what was stored and not what the
    // window still holds in memory.
    dump.start(QStringLiteral(KSV_PROGRAM), {QStringLiteral("--dump"), project});
    ASSERT_TRUE(dump.waitForFinished(30000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    // Output that is not valid JSON gives an empty object, whose lists have size 0, and the size
    // assertion then stops the test before anything is indexed.
    const QJsonObject read = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    const QJsonArray objects = read.value(QStringLiteral("objects")).toArray();
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(objects[0].toObject().value(QStringLiteral("Typ")).toString(),
              QStringLiteral("RS485"));
    EXPECT_EQ(objects[0].toObject().value(QStringLiteral("InterfaceMode")).toInt(), 1);
    const QJsonObject device = objects[1].toObject();
    EXPECT_EQ(device.value(QStringLiteral("Typ")).toString(), QStringLiteral("GL-70"));
    EXPECT_EQ(device.value(QStringLiteral("Addr")).toInt(), 16);
    EXPECT_EQ(device.value(QStringLiteral("Settings")).toString(), QStringLiteral("19200,N,8,1"));
    EXPECT_EQ(device.value(QStringLiteral("Interval")).toInt(), 1);
    EXPECT_EQ(device.value(QStringLiteral("Comment")).toString(), QStringLiteral("Котел № 1"));
    const QJsonArray texts = read.value(QStringLiteral("texts")).toArray();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].toObject().value(QStringLiteral("Text")).toString(),
              QStringLiteral("Котельная № 1"));
    const QJsonArray references = read.value(QStringLiteral("references")).toArray();
    ASSERT_EQ(references.size(), 1);
    const QJsonObject reference = references[0].toObject();
    EXPECT_EQ(reference.value(QStringLiteral("Num")).toInt(), 2);
    EXPECT_EQ(reference.value(QStringLiteral("Frame")).toInt(), 1);
    EXPECT_EQ(reference.value(QStringLiteral("Interval")).toInt(), 1);
    EXPECT_EQ(reference.value(QStringLiteral("Graph")).toInt(), 2);

    // The program runs it against the simulator: values are logged.
    talisk::test::SimulatorProcess sim(kSimulatorConfig);
    QProcess ksv;
    ksv.setProcessEnvironment(
        KsvOnXvfb(QString::fromStdString(sim.portMapPath()), QDir(dir.path())));
    ksv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The editor's window is put away so that it does not cover the running program in the last
    // picture.
    window.hide();
    ksv.start(QStringLiteral(KSV_PROGRAM), {QStringLiteral("/RUN"), project});
    ASSERT_TRUE(ksv.waitForStarted(10000));
    // The path expected for the protocol is a folder named after the project, plant, beside
    // plant.ksv, with the day as the file name: 5 March 2024 would give 03052024.ksl.
    const QString protocol =
        QDir(dir.filePath(QStringLiteral("plant")))
            .filePath(QDate::currentDate().toString(QStringLiteral("MMddyyyy")) +
                      QStringLiteral(".ksl"));
    // A non-fatal check lets the test go on to the picture and end the program even when no values
    // arrive. The limit of 60000 ms is wide for three values at an interval of 1.
    EXPECT_TRUE(RunUntil(
        [&] { return ProtocolEvents(protocol).count(QStringLiteral("Сохранение значения")) >= 3; },
        60000))
        << "no values logged";
    KeepScreenshot(QStringLiteral("editor-run.png"));
    ksv.kill();
    ksv.waitForFinished(10000);
    // Exactly one start entry shows that the values came from a single run, and it is read after
    // the program was killed, so it had already reached the file.
    EXPECT_EQ(ProtocolEvents(protocol).count(QStringLiteral("Запуск процесса")), 1);
}

} // namespace
} // namespace ksv::editor
