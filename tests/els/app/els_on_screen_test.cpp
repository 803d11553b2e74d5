// els as the process manager starts it: "/graph FILE" and "/tabl FILE" on the day's protocol
// of a real headless run of the demo plant, on a real X server. The screenshots are read
// pixel by pixel; with TALISK_SCREENSHOT_DIR set they are also kept there.
#include <demo_plant.h>
#include <simulator_process.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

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
            ::execl(XVFB_PROGRAM, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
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
        QProcess import;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        import.setProcessEnvironment(env);
        import.start(QStringLiteral(IMPORT_PROGRAM), {"-window", "root", "png:-"});
        import.waitForFinished(10000);
        return QImage::fromData(import.readAllStandardOutput(), "PNG");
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
        ksv.start(QStringLiteral(KSV_BINARY),
                  {"--headless", "--run-for", "12", plant->filePath("plant.ksv")});
        ASSERT_TRUE(ksv.waitForFinished(60000)) << ksv.readAllStandardError().toStdString();
        const QStringList days = QDir(plant->filePath("plant")).entryList({"*.ksl"}, QDir::Files);
        ASSERT_EQ(days.size(), 1);
        protocol = plant->filePath("plant/" + days.front());
    }
    static void TearDownTestSuite() {
        delete plant;
        plant = nullptr;
    }

    // Starts els with `arguments` and waits until `shown` holds for a screenshot.
    QImage runEls(const QStringList& arguments, const std::function<bool(const QImage&)>& shown) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", screen.display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("TMPDIR", home.path());
        els.setProcessEnvironment(env);
        els.start(QStringLiteral(ELS_BINARY), arguments);
        EXPECT_TRUE(els.waitForStarted(10000));
        QImage image;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && els.state() == QProcess::Running) {
            image = screen.shot();
            if (!image.isNull() && shown(image))
                break;
            QThread::msleep(200);
        }
        return image;
    }

    void TearDown() override {
        if (els.state() != QProcess::NotRunning) {
            els.kill();
            els.waitForFinished(5000);
        }
    }

    static QTemporaryDir* plant;
    static QString protocol;
    VirtualScreen screen;
    QTemporaryDir home;
    QProcess els;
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

TEST_F(ElsOnScreenTest, GraphShowsTheLoggedValuesAsLines) {
    ASSERT_FALSE(screen.display().isEmpty());
    const QImage image = runEls({"/graph", protocol}, [](const QImage& shot) {
        return paletteColoursSeen(shot) >= 2 &&
               colourCounts(shot).value(QColor(0, 192, 0).rgb(), 0) > 20;
    });
    keep(image, "els-graph.png");
    ASSERT_EQ(els.state(), QProcess::Running) << els.readAllStandardError().toStdString();
    EXPECT_GE(paletteColoursSeen(image), 2);
    EXPECT_GT(colourCounts(image).value(QColor(0, 192, 0).rgb(), 0), 20); // the cursor
}

TEST_F(ElsOnScreenTest, TableListsTheEvents) {
    ASSERT_FALSE(screen.display().isEmpty());
    // The current row of the table is highlighted; the graph's colours are nowhere.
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

} // namespace
