// The headless run as a service user meets projects it may not write: a read-only project
// file is read and run without leaving anything beside it that its owner would trip over,
// and a folder in which the protocol cannot be made is said plainly, with its own exit
// status. Run as root, ksv runs as the user nobody; otherwise the files lose their write
// permission.
#include "app_test_support.h"

#include <dbengine/database.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ksv {
namespace {

constexpr uid_t kNobody = 65534;

class ServiceUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // The other user must reach the folders.
        ASSERT_EQ(::chmod(QFile::encodeName(root_.path()).constData(), 0755), 0);
        QFile map(root_.filePath(QStringLiteral("nowhere.conf")));
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        map.write(QStringLiteral("COM1=%1\nCOM3=%1\n").arg(root_.filePath("ttyUSB9")).toUtf8());
    }

    // A folder for the project with the given permissions (for the other user).
    QString Folder(const QString& name, mode_t mode) {
        const QString folder = root_.filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
        return folder;
    }

    KsvRun RunAsServiceUser(const QString& project) {
        const bool root = ::geteuid() == 0;
        return RunKsv({QStringLiteral("--headless"), QStringLiteral("--run-for"),
                       QStringLiteral("1"), project},
                      root_.filePath(QStringLiteral("nowhere.conf")), [root] {
                          if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                                       ::setuid(kNobody) != 0)) {
                              ::_exit(99);
                          }
                      });
    }

    QTemporaryDir root_;
};

TEST_F(ServiceUserTest, AReadOnlyProjectFileIsRunAndNothingIsLeftBesideIt) {
    const QString project = Folder(QStringLiteral("writable"), 0777) + QStringLiteral("/line1.ksv");
    SaveFullModel(project);
    {
        // Written in place once, as other programs may: a WAL file, which a reader would
        // otherwise give a shared-memory file and a WAL of its own.
        auto db = dbengine::Database::open(project);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->execute(u"UPDATE Main SET \"Top\" = \"Top\""));
    }
    ASSERT_FALSE(QFileInfo::exists(project + QStringLiteral("-wal")));
    ASSERT_EQ(::chmod(QFile::encodeName(project).constData(), ::geteuid() == 0 ? 0644 : 0444), 0);

    const KsvRun run = RunAsServiceUser(project);
    const QString out = QString::fromUtf8(run.out);
    // The full model's device of a type no family reads ends the run, after it has started.
    EXPECT_EQ(run.exitCode, 1) << out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Проект: ") + project)) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Протокол: "))) << out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral("-shm")));
}

TEST_F(ServiceUserTest, AFolderWithoutWritePermissionIsSaidAndEndsWithStatus5) {
    const QString folder = Folder(QStringLiteral("locked"), 0777);
    const QString project = folder + QStringLiteral("/line1.ksv");
    SaveFullModel(project);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), ::geteuid() == 0 ? 0755 : 0555), 0);

    const KsvRun run = RunAsServiceUser(project);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0); // for the clean-up
    const QString out = QString::fromUtf8(run.out);
    EXPECT_EQ(run.exitCode, 5) << out.toStdString() << run.err.toStdString();
    const QString said = QStringLiteral("ОШИБКА: Не удалось создать папку протокола \"%1/line1\": "
                                        "папка \"%1\" недоступна для записи.")
                             .arg(folder);
    EXPECT_EQ(out.count(said), 1) << out.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("line1.ksv")});
}

} // namespace
} // namespace ksv
