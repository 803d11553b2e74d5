// 50 pages open on the demo plant, run on the simulator: the polling pass time with the web
// view and its pages against the same run without it (measured first, in the same process),
// the distribution of the time from a device poll to its value on a page, and the CPU time
// ksv spends per open page. The pages live on a thread of their own; their own CPU time is
// taken out.
#include <event_loop.h>
#include <plant_run.h>

#include <families/connect_device.h>
#include <project/device_catalogue.h>
#include <runtime/headless_console.h>
#include <runtime/process_runner.h>
#include <runtime/run_feed.h>
#include <scheme/scheme_fonts.h>
#include <web/users_file.h>
#include <web/web_service.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kPages = 50;
constexpr int kRunMs = 10000;

// Adds user and system time. RUSAGE_SELF covers every thread of the process and RUSAGE_THREAD just
// the calling one, so for the latter it matters where this is called.
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct RunFigures : talisk::bench::PassFigures {
    double cpuSeconds = 0;
};

// Runs the project for kRunMs; with `web`, its painter calls and news go there too.
RunFigures Run(ksv::ProjectModel model, const ksv::DeviceCatalogue& catalogue,
               ksv::web::WebService* web) {
    // The model is taken by value, so what a run changes stays in its copy and both runs start
    // from the same state.
    ksv::runtime::SystemClock clock;
    ksv::runtime::HeadlessConsole console(model, [](const QString&) {});
    // Declared ahead of the runner, which is given references to them, so they are destroyed after
    // it. Both stay null in the run without the web view.
    std::unique_ptr<ksv::runtime::PainterTee> tee;
    std::unique_ptr<ksv::runtime::RunFeed> feed;
    ksv::families::DevicePainter* painter = &console;
    ksv::runtime::MessageWindowView* messages = &console;
    if (web != nullptr) {
        tee = std::make_unique<ksv::runtime::PainterTee>(console, web->recorder());
        feed = std::make_unique<ksv::runtime::RunFeed>(model, console);
        feed->addObserver(web->recorder());
        painter = tee.get();
        messages = &feed->messageView();
    }
    // Built after the choice above, since it binds to whichever painter and message view were
    // selected.
    ksv::runtime::ProcessRunner runner(
        {model, catalogue, clock, console, *painter, *messages, ksv::runtime::FamilyPoll()});
    if (feed) {
        // The feed can follow the runner only once it exists, and must do so before the timed
        // passes begin.
        feed->follow(runner);
    }
    RunFigures figures;
    // Brackets the passes alone, leaving out construction. It counts the whole process, the pages'
    // thread included, which is why main subtracts that thread's share.
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    // Assigns the base part of the struct and leaves cpuSeconds to the next line.
    static_cast<talisk::bench::PassFigures&>(figures) = talisk::bench::TimePasses(runner, kRunMs);
    figures.cpuSeconds = CpuSeconds(RUSAGE_SELF) - cpu0;
    return figures;
}

// The open pages, on their own thread: each says it is there every second and notes how
// long each value took from its poll to the page.
class Pages final : public QObject {
public:
    Pages(QString url, QByteArray cookie) : url_(std::move(url)), cookie_(std::move(cookie)) {
        // moveToThread takes along children but not plain members. Without a parent the timer
        // would stay with the main thread and could not be started from open().
        beat_.setParent(this); // moves with the pages to their thread
    }

    // Must run on the pages' thread, so that the sockets and their signals belong there and cpu0_
    // is that thread's starting figure.
    void open() {
        for (int i = 0; i < kPages; ++i) {
            auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
                // Taken before the JSON is parsed, so the parsing does not count towards the
                // latency. It is wall-clock time because it is compared with readAt from the
                // message.
                const qint64 now = QDateTime::currentMSecsSinceEpoch();
                const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
                if (m.value(QStringLiteral("t")).toString() == QLatin1String("full")) {
                    // Rises by one for each "full" message; main treats the fiftieth as the sign
                    // that all pages are open.
                    ++connected_;
                } else if (m.value(QStringLiteral("t")).toString() == QLatin1String("item") &&
                           m.value(QStringLiteral("readAt")).toInteger() > 0 && measuring_) {
                    // The list grows on the pages' thread while latencies() may copy it from
                    // another. Values without a positive readAt, and those arriving while
                    // measuring_ is off, do not get here.
                    const std::lock_guard lock(mutex_);
                    latencies_.push_back(now - m.value(QStringLiteral("readAt")).toInteger());
                }
            });
            // The braces matter: with parentheses this line would declare a function.
            QNetworkRequest request{QUrl(url_)};
            request.setRawHeader("Cookie", cookie_);
            socket->open(request);
            sockets_.push_back(socket);
        }
        beat_.setInterval(1000);
        connect(&beat_, &QTimer::timeout, this, [this] {
            for (QWebSocket* s : sockets_) {
                s->sendTextMessage(QStringLiteral("hb"));
            }
        });
        beat_.start();
        cpu0_ = CpuSeconds(RUSAGE_THREAD);
    }
    void measure(bool on) { measuring_ = on; }
    // Meaningful only on the pages' thread. Called from elsewhere it would subtract cpu0_ from
    // another thread's time, so main goes through invokeMethod.
    double cpuSeconds() const { return CpuSeconds(RUSAGE_THREAD) - cpu0_; }
    int connected() const { return connected_; }
    std::vector<qint64> latencies() {
        const std::lock_guard lock(mutex_);
        return latencies_;
    }
    void close() {
        // Stopped first, so that no heartbeat reaches a socket being deleted. Runs on the pages'
        // thread, where the timer and the sockets live.
        beat_.stop();
        for (QWebSocket* s : sockets_) {
            s->abort();
            delete s;
        }
        sockets_.clear();
    }

private:
    QString url_;
    QByteArray cookie_;
    std::vector<QWebSocket*> sockets_;
    QTimer beat_;
    // Atomic because the main thread reads connected_ and sets measuring_ directly while the
    // pages' thread uses them.
    std::atomic<int> connected_{0};
    std::atomic<bool> measuring_{false};
    std::mutex mutex_;
    std::vector<qint64> latencies_;
    double cpu0_ = 0;
};

QByteArray Login(quint16 port, const QByteArray& password) {
    QNetworkAccessManager net;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/login").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The cookie is read from the reply to the login itself. If a redirect were followed, the
    // headers would be those of the page it leads to.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = net.post(request, "name=bench&password=" + password);
    // The request needs this thread's event loop to progress, so the wait runs the loop instead of
    // blocking.
    talisk::test::RunUntil([reply] { return reply->isFinished(); }, 10000);
    const QByteArray cookie = reply->rawHeader("Set-Cookie");
    reply->deleteLater();
    // Keeps the name and value and drops the attributes: "a=b; Path=/" becomes "a=b", the form a
    // Cookie header takes.
    return cookie.left(cookie.indexOf(';'));
}

// Takes the element at p * n of a sorted copy, without interpolation. For 200 values p = 0.5 gives
// index 100, and p = 1.0 gives 200, which is clamped to 199, the maximum. An empty list gives -1,
// which cannot be mistaken for a real 0 ms.
qint64 Percentile(std::vector<qint64> values, double p) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ksv::scheme::InstallSchemeFontSubstitutions();
    const talisk::bench::DemoPlantOnSimulator demo;
    const ksv::ProjectModel& model = demo.plant.model;
    const ksv::DeviceCatalogue& catalogue = demo.catalogue;

    // Measured before the web service exists, so its process-wide CPU time contains nothing of the
    // service or the pages.
    const RunFigures alone = Run(model, catalogue, nullptr);

    QString error;
    ksv::web::UsersFile users =
        *ksv::web::UsersFile::LoadOrEmpty(demo.dir.filePath("users"), &error);
    const QByteArray password = "bench password";
    users.set(QStringLiteral("bench"), ksv::web::HashPassword(password));
    // The account has to be on disk before the service starts, as the configuration passes just
    // the path of the file.
    users.save(&error);
    ksv::web::WebConfig config;
    config.usersFile = users.path();
    ksv::web::WebService web(config, model, catalogue, [](const QString&) {});
    if (!web.start(&error)) {
        std::fprintf(stderr, "web view: %s\n", qPrintable(error));
        return 1;
    }
    const QByteArray cookie = Login(web.port(), password);
    QThread pagesThread;
    Pages pages(QStringLiteral("ws://127.0.0.1:%1/ws").arg(web.port()), cookie);
    // Comes before open(), so that the sockets are created on the new thread.
    pages.moveToThread(&pagesThread);
    pagesThread.start();
    // Runs open() on the pages' thread and returns when it is done, which requires that thread to
    // be started already. The same call made from the pages' thread itself would deadlock.
    QMetaObject::invokeMethod(
        &pages, [&pages] { pages.open(); }, Qt::BlockingQueuedConnection);
    // Keeps the main thread's events running while the pages connect. After 20 seconds the
    // benchmark goes on with the pages it has, and the report uses that count.
    talisk::test::RunUntil([&pages] { return pages.connected() == kPages; }, 20000);
    const int open = pages.connected();
    double pagesCpu0 = 0;
    // Read here and again after the run, so the cost of opening the pages is left out of pagesCpu.
    QMetaObject::invokeMethod(
        &pages, [&] { pagesCpu0 = pages.cpuSeconds(); }, Qt::BlockingQueuedConnection);
    pages.measure(true);
    const RunFigures withPages = Run(model, catalogue, &web);
    pages.measure(false);
    double pagesCpu = 0;
    QMetaObject::invokeMethod(
        &pages, [&] { pagesCpu = pages.cpuSeconds() - pagesCpu0; }, Qt::BlockingQueuedConnection);
    const std::vector<qint64> latencies = pages.latencies();
    QMetaObject::invokeMethod(
        &pages, [&pages] { pages.close(); }, Qt::BlockingQueuedConnection);
    // The pages are closed before this, while their event loop still runs. The wait makes sure the
    // thread has ended before `pages` and `pagesThread` are destroyed.
    pagesThread.quit();
    pagesThread.wait();

    const auto within =
        std::count_if(latencies.begin(), latencies.end(), [](qint64 ms) { return ms <= 250; });
    // What remains after taking out the pages' own thread and the plain run. With 5.0 s in total,
    // 1.5 s for the pages and 2.0 s alone, the web view's share is 1.5 s.
    const double ksvCpu = withPages.cpuSeconds - pagesCpu - alone.cpuSeconds;
    std::printf("demo plant, %d s per run, %d pages open (of %d)\n", kRunMs / 1000, open, kPages);
    std::printf("pass time: alone %.2f ms (%d passes), with the web view and the pages %.2f ms "
                "(%d passes), ratio %.3f\n",
                alone.passMs, alone.passes, withPages.passMs, withPages.passes,
                alone.passMs > 0 ? withPages.passMs / alone.passMs : 0.0);
    std::printf("poll to page: %zu values, p50 %lld ms, p95 %lld ms, p99 %lld ms, max %lld ms, "
                "within 250 ms %.1f %%\n",
                latencies.size(), static_cast<long long>(Percentile(latencies, 0.50)),
                static_cast<long long>(Percentile(latencies, 0.95)),
                static_cast<long long>(Percentile(latencies, 0.99)),
                static_cast<long long>(Percentile(latencies, 1.0)),
                latencies.empty() ? 0.0 : 100.0 * static_cast<double>(within) / latencies.size());
    // Spreads the share over the pages that opened and the seconds of the run: 1.5 s over 50 pages
    // and 10 s is 3 ms per page and second. With no page open it prints 0 instead of dividing by
    // zero.
    std::printf("ksv CPU: alone %.2f s, the web view's share %.2f s, per page %.1f ms per "
                "second of run (pages' own %.2f s left out)\n",
                alone.cpuSeconds, ksvCpu,
                open > 0 ? 1000.0 * ksvCpu / open / (kRunMs / 1000.0) : 0.0, pagesCpu);
    return 0;
}
