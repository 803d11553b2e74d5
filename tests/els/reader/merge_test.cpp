/*
 * Tests that merge protocol files into one temporary file and mostly check the result by reading
 * it back through readEvents. The fixture writes two consecutive days with a plant; other sources
 * are built through the database engine, left without events, written as plain text or damaged.
 * The result owns the temporary file, so releasing its pointer removes the file from disk. A
 * failed merge must leave the temporary folder empty, and the sweep for leftovers must spare a
 * file still in use.
 */
#include "crafted_files.h"
#include "print_helpers.h"

#include <protocol_fixture.h>
#include <reader/merge.h>
#include <reader/protocol_name.h>
#include <reader/protocol_schema.h>

#include <dbengine/database.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace els {
namespace {

using talisk::test::ProtocolFixture;

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray contents(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

class MergeTest : public ::testing::Test {
protected:
    // Two days of one plant: reference 1 is renamed on the second day.
    void writeTwoDays() {
        // References count from 1 in the order they are added. This day gives five rows: file
        // created, process started, two values, process ended.
        plant.addReference("Температура");
        plant.addReference("Давление");
        plant.start();
        plant.value(1, 20.0F);
        plant.value(2, 1.0F);
        plant.stop();
        // Taken before the clock moves on, because the next start writes to the new day's file and
        // protocolPath() follows it.
        first = plant.protocolPath();
        plant.setTime(QDateTime(QDate(2009, 2, 15), QTime(8, 0)));
        plant.model().References[1].Description = "Температура воды";
        plant.start();
        plant.value(1, 21.0F);
        plant.stop();
        second = plant.protocolPath();
    }

    // Declared before plant, whose initializer calls dir.path(). Members are destroyed in reverse,
    // so the plant goes before its folder.
    QTemporaryDir dir;
    QTemporaryDir temp;
    ProtocolFixture plant{dir.path(), QDateTime(QDate(2009, 2, 14), QTime(10, 0))};
    QString first;
    QString second;
};

TEST_F(MergeTest, TwoDaysIntoOneSet) {
    writeTwoDays();
    const QByteArray firstBefore = contents(first);
    std::vector<int> progress;
    auto merged =
        mergeProtocols({first, second}, temp.path(), [&](int p) { progress.push_back(p); });
    ASSERT_TRUE(merged.ok()) << merged.error().message.toStdString();
    ASSERT_EQ(merged->sources.size(), 2);
    EXPECT_EQ(merged->sources[0].path, first);
    EXPECT_EQ(merged->sources[0].count, 5);
    EXPECT_EQ(merged->sources[1].count, 4);
    EXPECT_TRUE(merged->emptySources.isEmpty());
    EXPECT_TRUE(QFileInfo(merged->file->path()).fileName().startsWith("ELS"));
    EXPECT_TRUE(merged->file->path().endsWith(".TMP"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);

    auto set = readEvents(merged->file->path(), schema::kAllEventsQuery);
    ASSERT_TRUE(set.ok()) << set.error().message.toStdString();
    ASSERT_EQ((*set)->size(), 9);
    EXPECT_EQ((*set)->firstDate(), QDate(2009, 2, 14));
    EXPECT_EQ((*set)->lastDate(), QDate(2009, 2, 15));
    EXPECT_EQ((*set)->loggedReferences, (QList<int>{1, 2}));
    EXPECT_EQ((*set)->maxText, "21.");
    EXPECT_EQ((*set)->minText, "1.");
    // The same Pos once, with the later day's description.
    ASSERT_EQ((*set)->references.size(), 2);
    EXPECT_EQ((*set)->referenceByPos(1)->description, "Температура воды");
    EXPECT_EQ((*set)->referenceByPos(2)->description, "Давление");
    // Row 2 is the first day's first value, after the created and started rows. An event keeps the
    // description it was logged with, although the reference list shows the later one.
    EXPECT_EQ((*set)->description((*set)->at(2)), "Температура");

    // The sources are read-only for the merge.
    EXPECT_EQ(contents(first), firstBefore);

    // Copied first, since the reset below destroys the object that knows the path.
    const QString path = merged->file->path();
    merged->file.reset();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(filesIn(temp.path()).isEmpty());
}

TEST_F(MergeTest, ASourceWithoutEventsIsLeftOut) {
    writeTwoDays();
    const QString empty = QFileInfo(first).absolutePath() + "/02162009.ksl";
    {
        // The inner block ends the life of db, which closes the file before the merge opens it.
        // Both tables exist without rows, so the source is valid but empty.
        auto db = dbengine::Database::create(empty);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->createTable(test::protocolTable()).ok());
        ASSERT_TRUE(db->createTable(test::referencesTable()).ok());
    }
    auto merged = mergeProtocols({first, empty, second}, temp.path());
    ASSERT_TRUE(merged.ok()) << merged.error().message.toStdString();
    // An empty source shows up twice: by path in emptySources, and in sources at its input
    // position with a count of 0.
    EXPECT_EQ(merged->emptySources, QStringList{empty});
    EXPECT_EQ(merged->sources.size(), 3);
    EXPECT_EQ(merged->sources[1].count, 0);
    auto set = readEvents(merged->file->path(), schema::kAllEventsQuery);
    ASSERT_TRUE(set.ok());
    EXPECT_EQ((*set)->size(), 9);
}

TEST_F(MergeTest, ABadSourceStopsTheMergeAndLeavesNothing) {
    writeTwoDays();
    // Listed between two good files, so a valid source precedes the bad one and the folder must be
    // empty all the same.
    const QString text = dir.filePath("02172009.ksl");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("не протокол");
    }
    auto merged = mergeProtocols({first, text, second}, temp.path());
    ASSERT_FALSE(merged.ok());
    EXPECT_TRUE(merged.error().message.contains("02172009.ksl"))
        << merged.error().message.toStdString();
    EXPECT_TRUE(filesIn(temp.path()).isEmpty());

    auto missing = mergeProtocols({first, dir.filePath("01012009.ksl")}, temp.path());
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().message.contains("не найден"));
}

// Days of a large plant: every Pos once, in the order the days bring them, with the last
// day's description; a day that leaves a Pos out keeps the earlier description.
TEST_F(MergeTest, ManyReferencesOncePerPosInTheOrderTheyFirstAppear) {
    // Builds a day holding only references. The recursive query counts from the first to the last
    // number inclusive, so 1, 4500 and "b" give b1 to b4500. Protocol stays empty, so references
    // must be merged even from days without events.
    auto day = [&](const QString& name, int from, int to, const QString& prefix) {
        const QString path = dir.filePath(name);
        auto db = dbengine::Database::create(path);
        EXPECT_TRUE(db.ok());
        EXPECT_TRUE(db->createTable(test::protocolTable()).ok());
        EXPECT_TRUE(db->createTable(test::referencesTable()).ok());
        auto filled = db->execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < %2) INSERT INTO \"References\" (Pos, Description, Visible) "
                           "SELECT i, '%3' || i, 1 FROM n")
                .arg(from)
                .arg(to)
                .arg(prefix));
        EXPECT_TRUE(filled.ok()) << filled.error().message.toStdString();
        return path;
    };
    first = day("02142009.ksl", 3001, 6000, "a");
    second = day("02152009.ksl", 1, 4500, "b");
    auto merged = mergeProtocols({first, second}, temp.path());
    ASSERT_TRUE(merged.ok()) << merged.error().message.toStdString();
    auto set = readEvents(merged->file->path(), schema::kAllEventsQuery);
    ASSERT_TRUE(set.ok()) << set.error().message.toStdString();
    const QList<ReferenceInfo>& references = (*set)->references;
    ASSERT_EQ(references.size(), 6000);
    // Edges of three runs. Rows 0 to 1499 are Pos 3001 to 4500, placed by the first day but
    // described by the second. Rows 1500 to 2999 are 4501 to 6000, known to the first day only.
    // Rows 3000 to 5999 are 1 to 3000, added by the second.
    const struct {
        int row;
        int pos;
        const char* description;
    } cases[] = {
        {0, 3001, "b3001"},    {1499, 4500, "b4500"}, {1500, 4501, "a4501"},
        {2999, 6000, "a6000"}, {3000, 1, "b1"},       {5999, 3000, "b3000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(references[c.row].pos, c.pos);
        EXPECT_EQ(references[c.row].description, c.description);
    }
}

// The open dialog can offer one day under two names; it is merged once or not at all.
TEST_F(MergeTest, OneFileUnderTwoNamesIsRefused) {
    writeTwoDays();
    const QString linked = QFileInfo(first).absolutePath() + "/02162009.ksl";
    ASSERT_TRUE(QFile::link(first, linked));
    // The link does not follow its target directly in the list, so comparing neighbours alone
    // would miss the pair.
    const OpenChoice choice = classifyOpenChoice({first, second, linked});
    EXPECT_EQ(choice.kind, OpenChoice::Kind::Invalid);
    EXPECT_EQ(choice.error, "Файлы \"02142009.ksl\" и \"02162009.ksl\" — один и тот же файл: "
                            "для слияния указывайте его один раз.");
}

// A file damaged inside its rows passes the first look and fails while its rows are copied.
TEST_F(MergeTest, ASourceFailingHalfWay) {
    writeTwoDays();
    const QString big = dir.filePath("02182009.ksl");
    {
        auto db = dbengine::Database::create(big);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->createTable(test::protocolTable()).ok());
        auto filled = db->execute(
            u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            u"INSERT INTO Protocol (EventDate, EventTime, Event, Reference, Description, "
            u"EventValue) "
            u"SELECT '2009-02-18', '10:00:00', 'Сохранение значения', 1, 'Описание ссылки', i FROM "
            u"n");
        ASSERT_TRUE(filled.ok()) << filled.error().message.toStdString();
    }
    // Garbage over the cells of a page in the middle of the file.
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 pageSize = 4096;
    // Integer arithmetic on whole pages: a file of 300 pages gives page 200, counted from 0.
    const qint64 page = f.size() / pageSize * 2 / 3;
    // The first 600 bytes keep the start of the page intact, and 600 + 3000 is below 4096, so the
    // damage stays within one page.
    ASSERT_TRUE(f.seek(page * pageSize + 600));
    f.write(QByteArray(3000, char(0xff)));
    f.close();

    auto merged = mergeProtocols({first, big}, temp.path());
    ASSERT_FALSE(merged.ok());
    EXPECT_TRUE(merged.error().message.contains("02182009.ksl"))
        << merged.error().message.toStdString();
    EXPECT_TRUE(filesIn(temp.path()).isEmpty());
}

// A leftover is known by its whole name: ELS in front and .TMP, .TMP-wal or .TMP-shm at the end.
// ELS.txt and KSV1234.TMP match only one half and stay, while a companion file without its main
// file goes.
TEST(Leftovers, OnlyFilesOfEndedViewersGo) {
    QTemporaryDir temp;
    auto touch = [&](const QString& name) {
        QFile f(temp.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch("ELSa1b2c3.TMP");
    touch("ELSa1b2c3.TMP-wal");
    touch("ELSa1b2c3.TMP-shm");
    touch("ELSorphan.TMP-shm");
    touch("ELS.txt");
    touch("KSV1234.TMP");
    // The live file follows the same naming pattern as the stale ones, so the sweep needs more
    // than the name to tell them apart.
    auto live = MergeFile::create(temp.path());
    ASSERT_TRUE(live.ok()) << live.error().message.toStdString();
    const QString livePath = QFileInfo((*live)->path()).fileName();

    removeLeftovers(temp.path());
    EXPECT_EQ(filesIn(temp.path()), (QStringList{"ELS.txt", livePath, "KSV1234.TMP"}));

    // Destroys the merge file through the owning pointer inside the result; afterwards only the
    // two foreign names may remain.
    live->reset();
    removeLeftovers(temp.path());
    EXPECT_EQ(filesIn(temp.path()), (QStringList{"ELS.txt", "KSV1234.TMP"}));
}

} // namespace
} // namespace els
