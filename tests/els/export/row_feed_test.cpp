// The rows of a run handed from the reading thread to the writer in batches: every row in
// order with its own texts across batch boundaries, a failure passed on after the rows
// before it, and a writer that stops early does not leave the reader waiting.

#include "export_fixture.h"

#include <row_feed.h>

#include <dbengine/database.h>
#include <reader/protocol_schema.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace els::exports::test {
namespace {

constexpr int kRows = 10000; // more than two batches

class RowFeedTest : public ::testing::Test {
protected:
    void SetUp() override { writeBigProtocol(path, kRows); }
    SourceRows open() {
        auto rows = SourceRows::open({path, schema::kAllEventsQuery});
        EXPECT_TRUE(rows) << rows.error().message.toStdString();
        return std::move(rows).value();
    }

    QTemporaryDir dir;
    QString path = dir.filePath("02142009.ksl");
};

TEST_F(RowFeedTest, EveryRowCrossesInOrderWithItsTexts) {
    SourceRows rows = open();
    RowFeed feed(rows, RunOrder::Written);
    SourceRow row;
    int count = 0;
    for (;;) {
        auto more = feed.next(row);
        ASSERT_TRUE(more) << more.error().message.toStdString();
        if (!*more)
            break;
        const int reference = 1 + count % 3;
        ASSERT_EQ(row.secondOfDay, count % 86400) << count;
        ASSERT_EQ(row.dateText, QByteArrayView("2009-02-14")) << count;
        ASSERT_EQ(row.reference, reference) << count;
        ASSERT_EQ(*row.event, QStringLiteral("Сохранение значения").toUtf8()) << count;
        ASSERT_EQ(*row.description, QStringLiteral("Ссылка %1").arg(reference).toUtf8()) << count;
        ASSERT_EQ(row.value, count / 4.0) << count;
        ++count;
    }
    EXPECT_EQ(count, kRows);
    EXPECT_FALSE(feed.wentOutOfOrder());
}

TEST_F(RowFeedTest, AFailureComesAfterTheRowsBeforeIt) {
    {
        auto db = dbengine::Database::open(path);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->execute(u"UPDATE Protocol SET EventDate = 'вчера' WHERE rowid = 9000"));
    }
    SourceRows rows = open();
    RowFeed feed(rows, RunOrder::Written);
    SourceRow row;
    int count = 0;
    for (;;) {
        auto more = feed.next(row);
        if (!more) {
            EXPECT_NE(more.error().message.indexOf(QStringLiteral("№ 9000")), -1)
                << more.error().message.toStdString();
            break;
        }
        ASSERT_TRUE(*more) << "the run ended without the failure";
        ++count;
    }
    EXPECT_EQ(count, 8999);
}

TEST_F(RowFeedTest, AWriterThatStopsEarlyReleasesTheReader) {
    SourceRows rows = open();
    {
        RowFeed feed(rows, RunOrder::Written);
        SourceRow row;
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(*feed.next(row));
    } // the reader has filled every batch it may and waits: the feed ends it
    // The rows serve a new run afterwards.
    RowFeed again(rows, RunOrder::Sorted);
    SourceRow row;
    ASSERT_TRUE(*again.next(row));
    EXPECT_EQ(row.secondOfDay, 0);
}

} // namespace
} // namespace els::exports::test
