// The system clock's local time with its kept offset: exactly the C library's local time at
// every second around daylight saving changes, a new time zone followed, and the protocol's
// texts written across a change.

#include "runtime/clock.h"
#include "runtime/protocol_writer.h"
#include "test_doubles.h"

#include <dbengine/database.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace ksv::runtime {
namespace {

// TZ set for the scope of a test, and restored after it.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        Set(zone);
    }
    ~TimeZoneScope() { Set(old_ ? old_->c_str() : nullptr); }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

    static void Set(const char* zone) {
        if (zone != nullptr) {
            ::setenv("TZ", zone, 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

qint64 UtcMSecs(const char* isoUtc) {
    return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate).toMSecsSinceEpoch();
}

QString LocalText(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

struct Change {
    const char* zone;
    const char* utc;         // the first second of the new offset
    const char* localBefore; // local time one second earlier
    const char* localAt;     // local time at that second
};

// POSIX rules need no zone files; Europe/Berlin is read from its file as on a plant PC.
const Change kChanges[] = {
    {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-03-31T01:00:00Z", "2024-03-31 01:59:59",
     "2024-03-31 03:00:00"},
    {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-10-27T01:00:00Z", "2024-10-27 02:59:59",
     "2024-10-27 02:00:00"},
    {"Europe/Berlin", "2024-03-31T01:00:00Z", "2024-03-31 01:59:59", "2024-03-31 03:00:00"},
    // A change on a half hour of UTC.
    {"NST3:30NDT,M3.2.0,M11.1.0", "2024-03-10T05:30:00Z", "2024-03-10 01:59:59",
     "2024-03-10 03:00:00"},
    // A change in the middle of a minute.
    {"XST-1XDT,M3.5.0/2:00:30,M10.5.0/3:00:30", "2024-03-31T01:00:30Z", "2024-03-31 02:00:29",
     "2024-03-31 03:00:30"},
};

TEST(LocalTimeCacheTest, EverySecondAroundAChangeIsTheCLibrarysLocalTime) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(std::string(change.zone) + " " + change.utc);
        const TimeZoneScope zone(change.zone);
        const qint64 at = UtcMSecs(change.utc);
        LocalTimeCache cache;
        EXPECT_EQ(LocalText(cache.at(at - 1000)), QString::fromLatin1(change.localBefore));
        EXPECT_EQ(LocalText(cache.at(at)), QString::fromLatin1(change.localAt));

        // Walking on, as a running plant reads the clock, and jumping about, as a clock set
        // by hand does: always what QDateTime asks the C library for.
        LocalTimeCache walking;
        for (qint64 ms = at - 150'000; ms <= at + 150'000; ms += 250) {
            const QDateTime expected = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
            const QDateTime got = walking.at(ms);
            ASSERT_EQ(got, expected) << ms;
            ASSERT_EQ(LocalText(got), LocalText(expected)) << ms;
            ASSERT_EQ(got.offsetFromUtc(), expected.offsetFromUtc()) << ms;
        }
        LocalTimeCache jumping;
        for (const qint64 ms : {at - 7'200'000, at - 1, at, at + 3'600'000, at - 1, at + 999,
                                at - 60'000, at + 86'400'000, at}) {
            const QDateTime expected = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
            EXPECT_EQ(LocalText(jumping.at(ms)), LocalText(expected)) << ms;
        }
    }
}

TEST(LocalTimeCacheTest, ANewTimeZoneIsFollowedFromTheNextMinute) {
    const TimeZoneScope zone("UTC0");
    const qint64 start = UtcMSecs("2024-06-01T12:00:10Z");
    LocalTimeCache cache;
    EXPECT_EQ(LocalText(cache.at(start)), "2024-06-01 12:00:10");
    TimeZoneScope::Set("JST-9");
    EXPECT_EQ(LocalText(cache.at(start + 50'000)), "2024-06-01 21:01:00");
    EXPECT_EQ(cache.at(start + 50'000).offsetFromUtc(), 9 * 3600);
}

TEST(SystemClockTest, ReadsTheLocalTimeOfNow) {
    const SystemClock clock;
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = clock.now();
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EXPECT_EQ(now.offsetFromUtc(), after.offsetFromUtc());
}

// A system clock stopped at an instant the test sets.
class SetUtcClock final : public Clock {
public:
    QDateTime now() const override { return cache_.at(msecs_); }
    void set(qint64 msecs) { msecs_ = msecs; }

private:
    mutable LocalTimeCache cache_;
    qint64 msecs_ = 0;
};

TEST(LocalTimeCacheTest, TheProtocolHoldsTheLocalTimesAcrossAChange) {
    const TimeZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        const char* firstUtc;     // four events a second apart from here
        const char* protocolFile; // the day's file
        const char* dates[4];     // their "EventDate" and "EventTime" texts
        const char* times[4];
    };
    const Case cases[] = {
        {"2024-03-31T00:59:58Z",
         "03312024.ksl",
         {"2024-03-31", "2024-03-31", "2024-03-31", "2024-03-31"},
         {"01:59:58", "01:59:59", "03:00:00", "03:00:01"}},
        {"2024-10-27T00:59:58Z",
         "10272024.ksl",
         {"2024-10-27", "2024-10-27", "2024-10-27", "2024-10-27"},
         {"02:59:58", "02:59:59", "02:00:00", "02:00:01"}},
        // Into the new year: the events stay in the file of the run until its day change looks.
        {"2024-12-31T22:59:58Z",
         "12312024.ksl",
         {"2024-12-31", "2024-12-31", "2025-01-01", "2025-01-01"},
         {"23:59:58", "23:59:59", "00:00:00", "00:00:01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstUtc);
        QTemporaryDir dir;
        ProjectModel model;
        model.ProjectFileName = dir.filePath(QStringLiteral("line.ksv"));
        SetUtcClock clock;
        const qint64 first = UtcMSecs(c.firstUtc);
        clock.set(first);
        ProtocolWriter writer(model, clock);
        ASSERT_EQ(writer.AnalSbrosFile(), "");
        const QString path = writer.currentProtocolPath();
        EXPECT_TRUE(path.endsWith(QString::fromLatin1(c.protocolFile))) << path.toStdString();
        for (int i = 0; i < 4; ++i) {
            clock.set(first + i * 1000 + 999);
            ASSERT_EQ(writer.MkSbros(kEventProcessStarted, 0, 0, 0, 0), "");
        }
        ASSERT_EQ(writer.Close(), "");

        auto db = dbengine::Database::openForReading(path);
        ASSERT_TRUE(db.ok());
        auto rows = db->openCursor(u"SELECT EventDate, EventTime, Event FROM Protocol");
        ASSERT_TRUE(rows.ok());
        QStringList times;
        QStringList dates;
        while (rows->next().valueOr(false)) {
            if (QString::fromUtf8(rows->bytes(2)) == kFileCreatedEventText) {
                continue;
            }
            dates.append(QString::fromUtf8(rows->bytes(0)));
            times.append(QString::fromUtf8(rows->bytes(1)));
        }
        QStringList expectedDates;
        QStringList expectedTimes;
        for (int i = 0; i < 4; ++i) {
            expectedDates.append(QString::fromLatin1(c.dates[i]));
            expectedTimes.append(QString::fromLatin1(c.times[i]));
        }
        EXPECT_EQ(dates, expectedDates);
        EXPECT_EQ(times, expectedTimes);
    }
}

} // namespace
} // namespace ksv::runtime
