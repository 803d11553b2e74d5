// The forwarder's pieces that need no server: the retry pause, the command line, the binary
// COPY encoding, the day file names.

#include <copy_buffer.h>
#include <folders.h>
#include <options.h>

#include <historian/connection.h>
#include <historian/schema.h>
#include <netcommon/backoff.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace forward {
namespace {

using std::chrono::milliseconds;
using talisk::Backoff;
using talisk::retryDelay;

TEST(Backoff, GrowsToTheCapWithJitterBelowIt) {
    const Backoff policy;
    const struct {
        int failures;
        double random;
        long long ms;
    } cases[] = {{1, 0.0, 1000},    {2, 0.0, 2000},   {3, 0.0, 4000},       {6, 0.0, 32000},
                 {7, 0.0, 60000},   {50, 0.0, 60000}, {100000, 0.0, 60000}, {1, 0.5, 900},
                 {7, 0.999, 48012}, {7, 2.0, 48000},  {0, 0.0, 1000}};
    for (const auto& c : cases)
        EXPECT_EQ(retryDelay(policy, c.failures, c.random).count(), c.ms)
            << c.failures << " failures, random " << c.random;
    for (int failures = 1; failures < 40; ++failures) {
        const auto pause = retryDelay(policy, failures, 0.7);
        EXPECT_LE(pause, milliseconds(60000));
        EXPECT_GE(pause, retryDelay(policy, failures - 1, 0.7));
    }
}

TEST(Options, CommandLines) {
    const struct {
        QStringList args;
        Options::Mode mode;
        const char* error; // part of the error text, or nullptr
    } cases[] = {
        {{"/srv/line1"}, Options::Mode::Follow, nullptr},
        {{"--once", "a", "b"}, Options::Mode::Once, nullptr},
        {{"--status", "--site", "x", "a"}, Options::Mode::Status, nullptr},
        {{"--init-db", "--db=dbname=h"}, Options::Mode::InitDb, nullptr},
        {{"--help", "--bogus"}, Options::Mode::Help, nullptr},
        {{"--once", "--take-over", "--site=x", "a"}, Options::Mode::Once, nullptr},
        {{}, Options::Mode::Follow, "не задана папка"},
        {{"--site", "x", "a", "b"}, Options::Mode::Follow, "только с одной папкой"},
        {{"--site", "", "a"}, Options::Mode::Follow, "пустое имя"},
        {{"a", "--db"}, Options::Mode::Follow, "после --db"},
        {{"--once", "--status", "a"}, Options::Mode::Follow, "исключают"},
        {{"--status", "--take-over", "a"}, Options::Mode::Follow, "--take-over"},
        {{"--init-db", "a"}, Options::Mode::Follow, "--init-db"},
        {{"-x", "a"}, Options::Mode::Follow, "неизвестный параметр -x"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseOptions(c.args);
        const QString label = c.args.join(' ');
        if (c.error) {
            ASSERT_TRUE(std::holds_alternative<QString>(parsed)) << label.toStdString();
            EXPECT_TRUE(std::get<QString>(parsed).contains(QString::fromUtf8(c.error)))
                << label.toStdString() << ": " << std::get<QString>(parsed).toStdString();
        } else {
            ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << label.toStdString();
            EXPECT_EQ(std::get<Options>(parsed).mode, c.mode) << label.toStdString();
        }
    }
    const auto parsed = std::get<Options>(parseOptions({"--db", "host=h", "--site", "s", "f"}));
    EXPECT_EQ(parsed.conninfo, "host=h");
    EXPECT_EQ(parsed.site, "s");
    EXPECT_EQ(parsed.folders, QStringList{"f"});
}

TEST(Options, SiteNames) {
    EXPECT_EQ(siteName(std::nullopt, "/srv/talisk/line1/", "pc7"), "pc7/line1");
    EXPECT_EQ(siteName(std::nullopt, "/srv/talisk/линия 2", "pc7"), "pc7/линия 2");
    EXPECT_EQ(siteName(QString("boiler"), "/srv/x", "pc7"), "boiler");
    EXPECT_FALSE(shortHostName().contains('.'));
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(CopyBuffer, BinaryFormatKnownAnswers) {
    CopyBuffer header;
    EXPECT_EQ(hex(header.data()), "5047434f50590aff0d0a000000000000000000");
    const struct {
        const char* name;
        void (*add)(CopyBuffer&);
        const char* bytes;
    } cases[] = {
        {"null", [](CopyBuffer& b) { b.addNull(); }, "ffffffff"},
        {"int16", [](CopyBuffer& b) { b.addInt16(-2); }, "00000002fffe"},
        {"int64", [](CopyBuffer& b) { b.addInt64(258); }, "000000080000000000000102"},
        {"bool", [](CopyBuffer& b) { b.addBool(true); }, "0000000101"},
        {"float", [](CopyBuffer& b) { b.addFloat(1.5F); }, "000000043fc00000"},
        {"date 2000-01-01", [](CopyBuffer& b) { b.addDate(QDate(2000, 1, 1).toJulianDay()); },
         "0000000400000000"},
        {"date 1999-12-31", [](CopyBuffer& b) { b.addDate(QDate(1999, 12, 31).toJulianDay()); },
         "00000004ffffffff"},
        {"time 00:00:01", [](CopyBuffer& b) { b.addTimeOfDay(1); }, "0000000800000000000f4240"},
        {"text", [](CopyBuffer& b) { b.addText("ab"); }, "000000026162"},
        {"text with a zero byte", [](CopyBuffer& b) { b.addText(QByteArrayView("a\0b", 3)); },
         "000000026162"},
        {"text, bad UTF-8", [](CopyBuffer& b) { b.addText("\xff"); }, "00000003efbfbd"},
        {"row start", [](CopyBuffer& b) { b.beginRow(11); }, "000b"},
        {"end", [](CopyBuffer& b) { b.finish(); }, "ffff"},
    };
    for (const auto& c : cases) {
        CopyBuffer b;
        b.clear();
        c.add(b);
        EXPECT_EQ(hex(b.data()), c.bytes) << c.name;
    }
}

TEST(Folders, DayFileOfAFolderEntry) {
    const struct {
        const char* name;
        const char* day; // nullptr: no day file
    } cases[] = {{"02142009.ksl", "2009-02-14"},
                 {"02142009.ksl-wal", "2009-02-14"},
                 {"02142009.KSL-shm", "2009-02-14"},
                 {"02142009.ksl-journal", "2009-02-14"},
                 {"02142009.ksl.new", nullptr},
                 {"02302009.ksl", nullptr},
                 {"plant.ksv", nullptr},
                 {"2142009.ksl", nullptr}};
    for (const auto& c : cases) {
        const auto day = dayFileOf("/p", QString::fromLatin1(c.name));
        if (c.day == nullptr) {
            EXPECT_FALSE(day) << c.name;
            continue;
        }
        ASSERT_TRUE(day) << c.name;
        EXPECT_EQ(day->day.toString(Qt::ISODate), c.day);
        EXPECT_TRUE(day->path.startsWith("/p/0214"));
        EXPECT_FALSE(day->path.contains('-'));
    }
}

TEST(Historian, FailuresOfSqlStatesAndTheirExitStatuses) {
    using historian::Failure;
    const struct {
        const char* state;
        Failure failure;
        int status;
    } cases[] = {{"28P01", Failure::Authentication, 4},
                 {"28000", Failure::Authentication, 4},
                 {"3D000", Failure::NoDatabase, 5},
                 {"42501", Failure::Rights, 6},
                 {"08006", Failure::Unreachable, 3},
                 {"57P01", Failure::Unreachable, 3},
                 {"53300", Failure::Unreachable, 3},
                 {"23505", Failure::Other, 3},
                 {"", Failure::Other, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(historian::classifySqlState(c.state), c.failure) << c.state;
        EXPECT_EQ(historian::exitStatus(c.failure), c.status) << c.state;
    }
    EXPECT_EQ(historian::exitStatus(Failure::NewerSchema), 7);
    EXPECT_EQ(historian::monthPartitionName(QDate(2027, 1, 31)), "events_2027_01");
}

TEST(Historian, ConnectionStringsKeptWithoutTheirPassword) {
    const struct {
        const char* conninfo;
        std::vector<const char*> kept; // each part of the string kept
    } cases[] = {
        {"host=db.example password=s3cret dbname=talisk", {"host='db.example'", "dbname='talisk'"}},
        {"postgresql://reader:s3cret@db.example/talisk", {"user='reader'", "host='db.example'"}},
        {"host=db.example application_name='it\\'s'", {"application_name='it\\'s'"}},
        {"host='db.example password=s3cret", {}}, // unreadable: nothing kept
    };
    for (const auto& c : cases) {
        const std::string kept = historian::withoutPassword(c.conninfo);
        EXPECT_EQ(kept.find("s3cret"), std::string::npos) << c.conninfo << " -> " << kept;
        EXPECT_EQ(kept.find("password"), std::string::npos) << c.conninfo << " -> " << kept;
        EXPECT_EQ(kept.empty(), c.kept.empty()) << c.conninfo << " -> " << kept;
        for (const char* part : c.kept)
            EXPECT_NE(kept.find(part), std::string::npos) << c.conninfo << " -> " << kept;
    }
}

} // namespace
} // namespace forward
