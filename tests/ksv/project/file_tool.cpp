// Helper process for the two-process test: one instance appends texts to a
// project file, another reads the file with ReadFile over and over meanwhile.
//
//   ksv_project_file_tool append FILE COUNT READY DONE
//       waits for READY, appends COUNT texts one transaction each, creates DONE
//   ksv_project_file_tool read FILE READY DONE
//       reads FILE until DONE exists (one more read after that), creates READY
//       after the first read; prints "reads=N texts=M" of the last read
// Exit code 0 when every step succeeded, 1 with the reason on stderr otherwise.
#include "project/device_catalogue.h"
#include "project/project_file.h"

#include <dbengine/database.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

namespace {

class NoPorts : public ksv::PortProbe {
public:
    bool canOpen(int) override { return false; }
};

int Fail(const QString& reason) {
    std::fprintf(stderr, "%s\n", qPrintable(reason));
    return 1;
}

bool Touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

bool WaitForFile(const QString& path) {
    QDeadlineTimer deadline(120 * 1000);
    while (!QFileInfo::exists(path)) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

int Append(const QString& file, int count, const QString& ready, const QString& done) {
    if (!WaitForFile(ready)) {
        return Fail(QStringLiteral("reader never started"));
    }
    auto db = dbengine::Database::open(file);
    if (!db) {
        return Fail(db.error().message);
    }
    auto texts = db->openRecordset(QStringLiteral("Texts"));
    if (!texts) {
        return Fail(texts.error().message);
    }
    const int first = texts->recordCount() + 1;
    for (int n = 0; n < count; ++n) {
        const int pos = first + n;
        const dbengine::Status steps[] = {
            texts->addNew(),
            texts->setValue(QStringLiteral("Pos"), pos),
            texts->setValue(QStringLiteral("Text"), QStringLiteral("Добавлено %1").arg(pos)),
            texts->setValue(QStringLiteral("Frame"), 0),
            texts->update(),
        };
        for (const dbengine::Status& step : steps) {
            if (!step) {
                return Fail(QStringLiteral("append %1: %2").arg(pos).arg(step.error().message));
            }
        }
    }
    db->close();
    return Touch(done) ? 0 : Fail(QStringLiteral("cannot create %1").arg(done));
}

int Read(const QString& file, const QString& ready, const QString& done) {
    const ksv::DeviceCatalogue catalogue;
    const ksv::FixedTextMeasurer measurer(7, 13);
    const ksv::InterfaceTypeTable interfaces(measurer);
    NoPorts probe;
    const ksv::ProjectFile project(catalogue, interfaces, probe, measurer);
    int reads = 0;
    int texts = 0;
    for (bool last = false; !last;) {
        last = QFileInfo::exists(done);
        ksv::ProjectModel model;
        const QStringList problems = project.ReadFile(model, file);
        if (!problems.isEmpty()) {
            return Fail(QStringLiteral("read %1: %2").arg(reads + 1).arg(problems.join('\n')));
        }
        ++reads;
        texts = model.Texts.count();
        if (reads == 1 && !Touch(ready)) {
            return Fail(QStringLiteral("cannot create %1").arg(ready));
        }
    }
    std::printf("reads=%d texts=%d\n", reads, texts);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == QLatin1String("append")) {
        return Append(args[2], args[3].toInt(), args[4], args[5]);
    }
    if (args.size() == 5 && args[1] == QLatin1String("read")) {
        return Read(args[2], args[3], args[4]);
    }
    return Fail(QStringLiteral("usage: append FILE COUNT READY DONE | read FILE READY DONE"));
}
