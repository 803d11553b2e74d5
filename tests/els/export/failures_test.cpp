// Exports that cannot be done: a clear message, and no file that looks complete.

#include "export_fixture.h"
#include "print_helpers.h"
#include "readers.h"

#include <export/exporter.h>
#include <reader/protocol_schema.h>

#include <tmpfs_mount.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace els::exports::test {
namespace {

// Makes exports and replacement checks fail and then looks at two things: the message the user
// would see and what is left on disk. The read-only place and the small disk depend on what the
// system allows, so their tests skip with a reason when they cannot be set up. Listings include
// hidden names, so that a temporary file left by a failed export shows up too.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

class ExportFailureTest : public ::testing::Test {
protected:
    // Declared before protocol, whose initializer writes into this folder.
    QTemporaryDir dir;
    QString protocol = writePlantDay(dir.path());
    ExportSource all() const { return {protocol, schema::kAllEventsQuery}; }
};

TEST_F(ExportFailureTest, ExistingFileThatCannotBeDeletedStaysAsItWas) {
    talisk::test::ReadOnlyPlace place;
    if (!place.usable())
        GTEST_SKIP() << place.skipReason();
    const QString file = QString::fromStdString(place.filePath("report.xlsx"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old report");
    old.close();
    // Only now, because the old report had to be written while the folder still allowed it.
    if (!place.makeReadOnly())
        GTEST_SKIP() << place.skipReason();
    auto st = checkReplaceable(file);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, "Невозможно удалить существующий файл. Возможно, он "
                                  "используется другим приложением.");
    // A refused check must not have touched the contents either, not just left the name in place.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the old report");
}

TEST_F(ExportFailureTest, TheProtocolReadIsNeverDeleted) {
    const QString linked = dir.filePath("link.ksl");
    const QString hard = dir.filePath("hard.ksl");
    ASSERT_TRUE(QFile::link(protocol, linked));
    // A symbolic link can be resolved to the protocol's path, but a hard link is an equal second
    // name for the same file, so comparing paths would not find it.
    ASSERT_EQ(::link(QFile::encodeName(protocol).constData(), QFile::encodeName(hard).constData()),
              0);
    for (const QString& name : {protocol, linked, hard}) {
        SCOPED_TRACE(name.toStdString());
        // The protocol stands second, after a name that does not exist: the check has to go
        // through all the sources and not stop at a missing one.
        auto st = checkReplaceable(name, {dir.filePath("other.ksl"), protocol});
        ASSERT_FALSE(st);
        // The message gives the name the user chose, that of the link, and not the protocol behind
        // it.
        EXPECT_EQ(st.error().message,
                  QStringLiteral("Файл \"%1\" — это протокол, из которого идёт выгрузка: "
                                 "выберите для неё другое имя.")
                      .arg(QFileInfo(name).fileName()));
        EXPECT_TRUE(QFile::exists(name));
    }
    // The protocol can still be read after the three refusals, and a different name in the same
    // folder is accepted.
    EXPECT_TRUE(exportEvents(ExportFormat::Sqlite, all(), dir.filePath("other.sqlite")));
}

TEST_F(ExportFailureTest, FolderWithoutWriteAccess) {
    talisk::test::ReadOnlyPlace place;
    // The order matters: makeReadOnly is tried only on a place that is usable.
    if (!place.usable() || !place.makeReadOnly())
        GTEST_SKIP() << place.skipReason();
    for (const FormatInfo& info : allFormats()) {
        SCOPED_TRACE(info.suffix.toStdString());
        const QString file =
            QString::fromStdString(place.filePath("report." + info.suffix.toStdString()));
        auto done = exportEvents(info.format, all(), file);
        ASSERT_FALSE(done);
        const QString folder = QString::fromStdString(place.path());
        // Only the start is compared, since the text after the colon gives the reason and is not
        // fixed here.
        EXPECT_TRUE(done.error().message.startsWith(
            QStringLiteral("В папку \"%1\" нельзя записать файл: ").arg(folder)))
            << done.error().message.toStdString();
        EXPECT_TRUE(entriesOf(folder).isEmpty());
    }
}

TEST_F(ExportFailureTest, MissingFolderIsNamed) {
    // Never created. The export must name the folder and not make it.
    const QString folder = dir.filePath("нет такой папки");
    auto done = exportEvents(ExportFormat::Excel, all(), folder + "/report.xlsx");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, QStringLiteral("Папка \"%1\" не найдена.").arg(folder));
}

TEST_F(ExportFailureTest, NameTooLongForTheFileSystem) {
    // With the suffix that is 304 bytes but only 154 characters. Linux file systems commonly limit
    // a name to 255 bytes, so a check that counted characters would let it through.
    const QString name = QString(150, QChar(u'ы')) + ".dbf"; // 300 bytes in UTF-8
    auto done = exportEvents(ExportFormat::Dbase, all(), dir.filePath(name));
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message,
              QStringLiteral("Файл \"%1\" не записан: слишком длинное имя файла.").arg(name));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"plant"});
}

TEST_F(ExportFailureTest, FullDiskLeavesNothingBehind) {
    // 256 KiB, too little for the 20000 events in any of the formats.
    talisk::test::TmpfsMount disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    // The protocol lies outside the small disk, so only the export can run out of space.
    const QString big = dir.filePath("big.ksl");
    writeBigProtocol(big, 20000);
    const QString folder = QString::fromStdString(disk.path());
    for (const FormatInfo& info : allFormats()) {
        SCOPED_TRACE(info.suffix.toStdString());
        auto done = exportEvents(info.format, {big, schema::kAllEventsQuery},
                                 folder + "/report." + info.suffix);
        ASSERT_FALSE(done);
        EXPECT_TRUE(
            done.error().message.startsWith("Файл \"report." + info.suffix + "\" не записан: "))
            << done.error().message.toStdString();
        // This also prepares the next turn: each format starts on an empty disk and fails because
        // of its own output.
        EXPECT_TRUE(entriesOf(folder).isEmpty()) << entriesOf(folder).join(", ").toStdString();
    }
}

TEST_F(ExportFailureTest, SourcesThatCannotBeRead) {
    QFile text(dir.filePath("notes.ksl"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some notes, no database");
    text.close();
    // Each source fails at a later step than the one before: the file is missing, the file is no
    // database, the database opens but the query reads another table.
    const QList<std::pair<ExportSource, QString>> cases{
        {{dir.filePath("absent.ksl"), schema::kAllEventsQuery},
         QStringLiteral("Файл \"%1\" не найден.").arg(dir.filePath("absent.ksl"))},
        {{text.fileName(), schema::kAllEventsQuery},
         "Файл \"notes.ksl\" не является файлом протокола: это не база данных."},
        {{protocol, "Select * From References"},
         "Запрос читает не таблицу событий Protocol: Select * From References"},
    };
    for (const auto& [source, message] : cases) {
        SCOPED_TRACE(message.toStdString());
        auto done = exportEvents(ExportFormat::Sqlite, source, dir.filePath("out.sqlite"));
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message, message);
        // All three are refused without leaving even an empty file under the chosen name.
        EXPECT_FALSE(QFile::exists(dir.filePath("out.sqlite")));
    }
}

} // namespace
} // namespace els::exports::test
