// els as the process manager starts it: "/graph FILE" and "/tabl FILE" on the day's protocol
// of a real headless run of the demo plant, and "График событий" of the running process
// manager's own window, on a real X server. The screenshots are read pixel by pixel; with
// TALISK_SCREENSHOT_DIR set they are also kept there.
#include <demo_plant.h>
#include <reader/protocol_reader.h>
#include <reader/protocol_schema.h>
#include <simulator_process.h>

#include <QColor>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An X server of its own on a free display; ended by its process id.
class VirtualScreen {
public:
    VirtualScreen() {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execl(XVFB_PROGRAM, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2600x900x24",
                    "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number when it is ready; a signal may interrupt the wait.
        QByteArray number;
        char c = 0;
        for (;;) {
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.isEmpty())
            display_ = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~VirtualScreen() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    const QString& display() const { return display_; }

    QImage shot() const {
        return QImage::fromData(run(IMPORT_PROGRAM, {"-window", "root", "png:-"}), "PNG");
    }

    // The first window titled `title`, raised above the others, as a screenshot shows it; a
    // null picture while there is no such window.
    QImage windowShot(const QString& title) const {
        const QByteArray id =
            run(XDOTOOL_PROGRAM, {"search", "--name", title}).split('\n').value(0);
        if (id.isEmpty())
            return {};
        run(XDOTOOL_PROGRAM, {"windowraise", QString::fromLatin1(id)});
        return shot().copy(geometry(id));
    }

    // Where the window `id` stands on the screen.
    QRect geometry(const QByteArray& id) const {
        QHash<QByteArray, int> values;
        const QList<QByteArray> lines =
            run(XDOTOOL_PROGRAM, {"getwindowgeometry", "--shell", QString::fromLatin1(id)})
                .split('\n');
        for (const QByteArray& line : lines) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1).toInt());
        }
        return {values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT")};
    }

    // Runs a tool on this screen and returns what it printed.
    QByteArray run(const char* program, const QStringList& arguments) const {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        tool.setProcessEnvironment(env);
        tool.start(QString::fromUtf8(program), arguments);
        tool.waitForFinished(10000);
        return tool.readAllStandardOutput();
    }

private:
    pid_t pid_ = -1;
    QString display_;
};

// Pixels of each colour in the picture.
QHash<QRgb, int> colourCounts(const QImage& image) {
    QHash<QRgb, int> counts;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            ++counts[row[x] | 0xFF000000u];
    }
    return counts;
}

void keep(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("TALISK_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        image.save(QDir(folder).filePath(name));
}

// The day's protocol of the demo plant written into `folder`.
QString todaysProtocol(const QString& folder) {
    return QDir(folder).filePath("plant/" +
                                 QDate::currentDate().toString(QStringLiteral("MMddyyyy")) + ".ksl");
}

// How many references have at least two logged values, so that the graph draws them as lines.
int referencesWithLines(const QString& protocol) {
    auto set = els::readEvents(protocol, els::schema::kAllEventsQuery);
    if (!set || (*set)->totalSeconds() == 0)
        return 0;
    QHash<int, int> values;
    for (const els::EventRecord& e : (*set)->events)
        values[e.reference] += (*set)->kind(e) == els::EventKind::ValueSaved ? 1 : 0;
    return int(std::count_if(values.begin(), values.end(), [](int n) { return n >= 2; }));
}

class ElsOnScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plant = new QTemporaryDir;
        const QString error = ksv::demo::WriteDemoPlant(plant->path());
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        QFile config(plant->filePath("plant.conf"));
        ASSERT_TRUE(config.open(QIODevice::ReadOnly));
        talisk::test::SimulatorProcess sim(config.readAll().toStdString());
        QProcess ksv;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TALISK_PORTS", QString::fromStdString(sim.portMapPath()));
        ksv.setProcessEnvironment(env);
        ksv.start(QStringLiteral(KSV_BINARY), {"--headless", plant->filePath("plant.ksv")});
        ASSERT_TRUE(ksv.waitForStarted(10000));
        // Polled until two references have lines to draw, however slow a loaded machine is.
        protocol = todaysProtocol(plant->path());
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && ksv.state() == QProcess::Running &&
               referencesWithLines(protocol) < 2)
            QThread::msleep(300);
        ksv.terminate();
        ASSERT_TRUE(ksv.waitForFinished(30000)) << ksv.readAllStandardError().toStdString();
        ASSERT_GE(referencesWithLines(protocol), 2) << ksv.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite() {
        delete plant;
        plant = nullptr;
    }

    // The programs' environment: this screen, and folders of the test's own.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", screen.display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("TMPDIR", home.path());
        return env;
    }

    // Screenshots until `shown` holds for one (or `running` says the program ended).
    QImage waitForScreen(const std::function<bool(const QImage&)>& shown,
                         const std::function<bool()>& running) {
        QImage image;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && running()) {
            image = screen.windowShot(QStringLiteral("Talisk Report Viewer"));
            if (!image.isNull() && shown(image))
                break;
            QThread::msleep(200);
        }
        return image;
    }

    // Starts els with `arguments` and waits until `shown` holds for a screenshot.
    QImage runEls(const QStringList& arguments, const std::function<bool(const QImage&)>& shown) {
        els.setProcessEnvironment(environment());
        els.start(QStringLiteral(ELS_BINARY), arguments);
        EXPECT_TRUE(els.waitForStarted(10000));
        return waitForScreen(shown, [this] { return els.state() == QProcess::Running; });
    }

    void TearDown() override {
        for (QProcess* p : {&els, &ksv}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    static QTemporaryDir* plant;
    static QString protocol;
    VirtualScreen screen;
    QTemporaryDir home;
    QProcess els;
    QProcess ksv;
};

QTemporaryDir* ElsOnScreenTest::plant = nullptr;
QString ElsOnScreenTest::protocol;

// The lines of the references: pixels in the first colours of the palette.
int paletteColoursSeen(const QImage& image) {
    const QList<QColor> palette{{0, 0, 255}, {255, 0, 0}, {255, 0, 255},
                                {0, 255, 0}, {0, 0, 128}, {128, 0, 0}};
    const auto counts = colourCounts(image);
    int seen = 0;
    for (const QColor& c : palette)
        seen += counts.value(c.rgb(), 0) >= 10 ? 1 : 0;
    return seen;
}

bool graphShown(const QImage& shot) {
    return paletteColoursSeen(shot) >= 2 &&
           colourCounts(shot).value(QColor(0, 192, 0).rgb(), 0) > 20;
}

TEST_F(ElsOnScreenTest, GraphShowsTheLoggedValuesAsLines) {
    ASSERT_FALSE(screen.display().isEmpty());
    const QImage image = runEls({"/graph", protocol}, graphShown);
    keep(image, "els-graph.png");
    ASSERT_EQ(els.state(), QProcess::Running) << els.readAllStandardError().toStdString();
    EXPECT_GE(paletteColoursSeen(image), 2);
    EXPECT_GT(colourCounts(image).value(QColor(0, 192, 0).rgb(), 0), 20); // the cursor
}

TEST_F(ElsOnScreenTest, TableListsTheEvents) {
    ASSERT_FALSE(screen.display().isEmpty());
    // The current row of the table is highlighted; the graph's colours are nowhere in the
    // window.
    const QRgb highlight = QColor(0x30, 0x8c, 0xc6).rgb();
    const QImage image = runEls({"/tabl", protocol}, [&](const QImage& shot) {
        return colourCounts(shot).value(highlight, 0) > 500;
    });
    keep(image, "els-table.png");
    ASSERT_EQ(els.state(), QProcess::Running) << els.readAllStandardError().toStdString();
    const auto counts = colourCounts(image);
    EXPECT_GT(counts.value(highlight, 0), 500);
    EXPECT_EQ(paletteColoursSeen(image), 0);
}

// The running process manager's "График событий" (menu Процесс) starts els beside it on
// the day's protocol, and the graph shows the values logged so far.
TEST_F(ElsOnScreenTest, TheProcessManagersGraphCommandShowsTheGraph) {
    ASSERT_FALSE(screen.display().isEmpty());
    QTemporaryDir run;
    ASSERT_TRUE(ksv::demo::WriteDemoPlant(run.path()).isEmpty());
    QFile config(run.filePath("plant.conf"));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    talisk::test::SimulatorProcess sim(config.readAll().toStdString());
    QProcessEnvironment env = environment();
    env.insert("TALISK_PORTS", QString::fromStdString(sim.portMapPath()));
    ksv.setProcessEnvironment(env);
    ksv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ksv.start(QStringLiteral(KSV_BINARY), {"/RUN", run.filePath("plant.ksv")});
    ASSERT_TRUE(ksv.waitForStarted(10000));

    // Two values of two references each, logged at different times: lines to draw.
    const QString today = todaysProtocol(run.path());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && referencesWithLines(today) < 2)
        QThread::msleep(300);
    ASSERT_GE(referencesWithLines(today), 2) << "no lines logged";

    const QByteArray window =
        screen.run(XDOTOOL_PROGRAM, {"search", "--name", "plant.ksv"}).split('\n').value(0);
    ASSERT_FALSE(window.isEmpty());
    // Alt+П opens the menu Процесс, Г chooses "График событий". On a loaded machine the
    // second key may come before the menu is up: then the menu is closed and the keys again.
    const auto viewer = [&] {
        return screen.run(XDOTOOL_PROGRAM, {"search", "--name", "Talisk Report Viewer"})
            .split('\n')
            .value(0);
    };
    const auto viewerShown = [&] { return !viewer().isEmpty(); };
    for (int attempt = 0; attempt < 4 && !viewerShown(); ++attempt) {
        screen.run(XDOTOOL_PROGRAM, {"key", "Escape", "Escape"});
        screen.run(XDOTOOL_PROGRAM, {"windowfocus", "--sync", QString::fromLatin1(window)});
        screen.run(XDOTOOL_PROGRAM, {"key", "alt+Cyrillic_pe"});
        QThread::msleep(500);
        screen.run(XDOTOOL_PROGRAM, {"key", "Cyrillic_ghe"});
        QElapsedTimer started;
        started.start();
        while (started.elapsed() < 8000 && !viewerShown())
            QThread::msleep(200);
    }
    // The demo plant's alarms bring the message window up in front of the process manager:
    // the viewer stands beside it, where nothing covers the graph.
    const QRect manager = screen.geometry(window);
    screen.run(XDOTOOL_PROGRAM, {"windowmove", QString::fromLatin1(viewer()),
                                 QString::number(manager.right() + 10), "0"});
    const QImage image =
        waitForScreen(graphShown, [this] { return ksv.state() == QProcess::Running; });
    keep(image, "ksv-graph-command.png");
    EXPECT_TRUE(graphShown(image));
    if (!graphShown(image))
        keep(screen.shot(), "ksv-graph-command-screen.png");
}

} // namespace
