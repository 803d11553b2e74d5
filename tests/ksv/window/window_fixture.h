#pragma once

// What the window tests share: dialogs that answer as told, a poll that reports
// given values without a device library, a small project on disk, and waiting.

#include <window/main_window.h>

#include <event_loop.h>
#include <protocol_events.h>

#include <project/device_catalogue.h>
#include <project/project_file.h>
#include <project/recent_files.h>
#include <runtime/protocol_writer.h>
#include <scheme/scheme_fonts.h>

#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

namespace ksv::window::testing {

// Answers the window's questions as set and records what it was shown.
class ScriptedDialogs final : public UserDialogs {
public:
    SaveAnswer askSaveChanges(QWidget*) override {
        ++saveChangesQuestions;
        return saveChangesAnswer;
    }
    bool askStopRunAndExit(QWidget*) override {
        ++stopRunQuestions;
        return stopRunAnswer;
    }
    bool askSaveNewProject(QWidget*) override {
        ++newProjectQuestions;
        return newProjectAnswer;
    }
    QString chooseProjectToOpen(QWidget*, const QString& directory) override {
        openDirectories.append(directory);
        return openPath;
    }
    QString chooseProjectToSave(QWidget*, const QString& directory, const QString&) override {
        ++saveDialogs;
        saveDirectories.append(directory);
        return savePath;
    }
    void warn(QWidget*, const QString& text) override { warnings.append(text); }
    void showUnfinishedNotice(QWidget*) override { ++unfinishedNotices; }
    void showError(QWidget*, const QString& text) override { errors.append(text); }
    void showProblems(QWidget*, const QString& summary, const QStringList& details) override {
        problems.append(summary);
        problemDetails += details;
    }

    SaveAnswer saveChangesAnswer = SaveAnswer::No;
    bool stopRunAnswer = false;
    int stopRunQuestions = 0;
    bool newProjectAnswer = false;
    QString openPath;
    QString savePath;
    int saveChangesQuestions = 0;
    int newProjectQuestions = 0;
    int saveDialogs = 0;
    int unfinishedNotices = 0;
    QStringList warnings;
    QStringList openDirectories; // where each dialog started
    QStringList saveDirectories;
    QStringList errors;
    QStringList problems;
    QStringList problemDetails;
};

class NoPorts final : public PortProbe {
public:
    bool canOpen(int) override { return false; }
};

class MemorySettings final : public SettingsStore {
public:
    QString value(const QString& section, const QString& name) const override {
        return values.value(section + QLatin1Char('/') + name);
    }
    void setValue(const QString& section, const QString& name, const QString& value) override {
        values.insert(section + QLatin1Char('/') + name, value);
    }
    void removeSection(const QString& section) override {
        for (auto it = values.begin(); it != values.end();) {
            it = it.key().startsWith(section + QLatin1Char('/')) ? values.erase(it) : std::next(it);
        }
    }
    QMap<QString, QString> values;
};

// What the fake poll says of COM1 when it reports the busy-port mark.
inline const QString kBusyPortCause =
    QStringLiteral("COM1 (/dev/ttyUSB0): порт открыт другой программой (pid 4242, minicom)");

// The values the fake poll reports per device (set from the test, read on the I/O thread).
class FakeDevices {
public:
    void set(int device, const QString& text) {
        std::lock_guard lock(mutex_);
        texts_[device] = text;
    }
    QString get(int device) const {
        std::lock_guard lock(mutex_);
        return texts_.value(device, QStringLiteral("1.0 \r2.0 \r"));
    }
    int polls() const {
        std::lock_guard lock(mutex_);
        return polls_;
    }
    void countPoll() {
        std::lock_guard lock(mutex_);
        ++polls_;
    }

    // A poll as a multi-value family routine reports it.
    runtime::DevicePollFunction Poll() {
        return [this](const ProjectModel&, int device, runtime::PollContext& context) {
            const QString text = get(device);
            std::vector<float> raw;
            for (const QString& item : text.split(QLatin1Char('\r'), Qt::SkipEmptyParts)) {
                raw.push_back(item.trimmed().toFloat());
            }
            countPoll();
            // "X" is a busy port: the poll says why, as the family routines do.
            context.PortOpenResult(1, text != QLatin1String("X"),
                                   text == QLatin1String("X") ? kBusyPortCause : QString());
            if (text == QLatin1String(" ") || text == QLatin1String("X")) {
                context.PaintGL_66_Off(device, text);
            } else {
                context.Sbros_66(device, text, raw);
                context.PaintGL_66(device, text);
            }
            context.StoreLastValues(device, text);
            return QString();
        };
    }

private:
    mutable std::mutex mutex_;
    QMap<int, QString> texts_;
    int polls_ = 0;
};

// Indices of the small project: one GL-70 on an RS-485 bus, a reference in zone 1.
inline constexpr int kDevice = 2;
inline constexpr int kReference = 1;
inline constexpr QPoint kDeviceAt(200, 60);

// Writes the small project to path with the window placement; the reference watches
// channel 1 against 10..20.
inline void WriteProject(const QString& path, const WindowPlacement& placement = {}) {
    const FixedTextMeasurer measurer(8, 14);
    const DeviceCatalogue catalogue;
    const InterfaceTypeTable interfaces(measurer);
    ProjectModel model;
    model.Placement = placement;
    PortRecord port;
    port.Num = 1;
    port.Visible = true;
    port.Left = 10;
    port.Top = 10;
    port.Width = 32;
    port.Height = 14;
    model.Ports.append(port);
    ObjectRecord interface;
    interface.Typ = QStringLiteral("RS485");
    interface.Name = interfaces[interfaces.FindByKey(interface.Typ)].Name;
    interface.Text = interfaces[interfaces.FindByKey(interface.Typ)].Caption;
    interface.Num = -1;
    interface.Visible = true;
    interface.Check = 5;
    interface.Left = 60;
    interface.Top = 40;
    interface.Width = 70;
    interface.Height = 28;
    model.Objects.append(interface);
    ObjectRecord device = catalogue[catalogue.FindByTyp(QStringLiteral("GL-70"))];
    device.Num = 1;
    device.NumPort = 1;
    device.Settings = QStringLiteral("19200,N,8,1");
    device.Addr = 16;
    device.AddrLen = 8;
    device.Interval = 1;
    device.Check = 5;
    device.Visible = true;
    device.Left = static_cast<std::int16_t>(kDeviceAt.x());
    device.Top = static_cast<std::int16_t>(kDeviceAt.y());
    model.Objects.append(device);
    ReferenceRecord r;
    r.Description = QStringLiteral("Температура");
    r.Visible = true;
    r.Text = QStringLiteral("Т = # °C");
    r.Num = kDevice;
    r.Frame = 1;
    r.Channel = 1;
    r.Interval = 1;
    r.Diapason1 = true;
    r.Diapason2 = true;
    r.Value1 = 10;
    r.Value2 = 20;
    r.Value3 = kLowerLimitUnset;
    r.Value4 = kUpperLimitUnset;
    r.Left = 40;
    r.Top = 40;
    r.Width = 200;
    r.Height = 40;
    r.ZalVisible = true;
    r.ZalColor = kColorWhite;
    r.Font = scheme::DefaultSchemeFont();
    r.GraphPoint = 10;
    model.References.append(r);
    NoPorts ports;
    const ProjectFile file(catalogue, interfaces, ports, measurer);
    ASSERT_TRUE(file.SaveFile(model, path).ok);
}

using talisk::test::ProtocolEvents;
using talisk::test::RunUntil;

// A window over a temporary folder: the project, the temporary files, the program folder.
// The project is written before the window starts; the command line is split at blanks
// into the program's arguments, where "%P" stands for the project's path. The questions are
// answered by `dialogs`, or by a person (message boxes) with realDialogs; `observers` are
// told the run's news beside the window.
struct WindowRig {
    explicit WindowRig(const QString& commandLine = {}, MessageWindowTimings timings = {10, 80, 40},
                       bool realDialogs = false,
                       std::vector<runtime::RunObserver*> observers = {}) {
        projectPath = dir.filePath(QStringLiteral("line1.ksv"));
        QDir(dir.path()).mkpath(QStringLiteral("tmp"));
        QDir(dir.path()).mkpath(QStringLiteral("bin"));
        WriteProject(projectPath);
        MainWindowSetup setup;
        for (const QString& word : commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            setup.arguments.append(word == QLatin1String("%P") ? projectPath : word);
        }
        setup.programDirectory = dir.filePath(QStringLiteral("bin"));
        setup.tempDirectory = dir.filePath(QStringLiteral("tmp"));
        setup.portProbe = &ports;
        setup.settings = &settings;
        setup.pollDevice = devices.Poll();
        setup.dialogs = realDialogs ? nullptr : &dialogs;
        setup.messageTimings = timings;
        setup.observers = std::move(observers);
        window = std::make_unique<MainWindow>(std::move(setup));
    }
    ~WindowRig() {
        if (window && window->runner().loopActive()) {
            window->runner().Stop();
            RunUntil([&] { return !window->runner().loopActive(); }, 5000);
        }
    }
    QString ProtocolPath() const { return window->runner().protocol().currentProtocolPath(); }

    QTemporaryDir dir;
    QString projectPath;
    ScriptedDialogs dialogs;
    NoPorts ports;
    MemorySettings settings;
    FakeDevices devices;
    std::unique_ptr<MainWindow> window;
};

} // namespace ksv::window::testing
