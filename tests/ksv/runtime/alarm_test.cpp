/*
 * Drives the alarm code step by step from tables of readings and operations and compares the
 * outcome after each step. Readings go through the filter, which turns a value into a class; the
 * caller keeps the class it returned and hands it in again with the next reading. The list takes
 * such class changes together with the old class, keeps its rows sorted and signals events. The
 * table model and the horn are built over one list and follow its changes. Filter and list get
 * their times as arguments, counted from one fixed start, while the horn tests also run the event
 * loop to let repeated tones come.
 */
#include "runtime/alarm_filter.h"
#include "runtime/alarm_horn.h"
#include "runtime/alarm_list.h"
#include "runtime/alarm_table_model.h"

#include <event_loop.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ksv::runtime {
namespace {

const QDateTime kStart(QDate(2024, 12, 14), QTime(10, 0, 0));

// With warnings off, the band limits are 9999 and -9999, so a reading of 15 lies below the low one
// and above the high one. A filter that compared against them although warningsOn is false could
// not class 15 as inside.
RangeSettings Range10To20(bool warnings) {
    RangeSettings range;
    range.checkOn = true;
    range.allowedRangeOn = true;
    range.low = 10;
    range.high = 20;
    range.warningsOn = warnings;
    range.warnLow = warnings ? 5 : 9999;
    range.warnHigh = warnings ? 25 : -9999;
    return range;
}

// One reading: its time (seconds after the start), its value, the class the reference holds
// after it; `resetBefore` is a pause or stop just before the reading.
struct Reading {
    // Times may run backwards within a case, as in DelayWithTheClockSetBack, which goes from 100
    // to 50.
    int t;
    double v;
    // The number of the class: 0 is none yet, 1 inside, 2 the low warning band, 3 the high one, 4
    // outside. In the Plain case 7 gives 2, because it lies between the warning limit 5 and the
    // range limit 10, and 3 gives 4.
    int holds;
    bool resetBefore = false;
};

// A table row for the filter test; its readings share one filter, so their order matters.
struct FilterCase {
    const char* name;
    bool warnings;
    // The deadband in units of the value, then the delay in seconds. {1.0, 3} means that a value
    // which was outside must come back to 19 or below, or to 11 or above on the low side, and stay
    // there for 3 seconds.
    AlarmHold hold;
    std::vector<Reading> readings;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay beside
// FilterCase. Failures then show the name of the case instead of a dump of the struct.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class AlarmFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(AlarmFilterTest, ClassesTaken) {
    const FilterCase& c = GetParam();
    const RangeSettings range = Range10To20(c.warnings);
    AlarmFilter filter;
    // The held class lives here and not in the filter, so Reset() leaves it as it is.
    int held = kNoClass;
    for (const Reading& r : c.readings) {
        // Reset drops a wait in progress. In DelayRestartsAfterAPause the value 25 first comes at
        // 1 and would be taken at 6; the reset before the reading at 5 moves the start of the wait
        // to 5, so 9 still holds class 1 and 10 gives 4.
        if (r.resetBefore) {
            filter.Reset();
        }
        // The result goes back in as the held class of the next call; the deadband depends on it,
        // as 19.5 is inside for a run that starts there but stays outside for one that came from
        // 20.5 with a deadband of 1. When the time goes back, the wait is counted from the earlier
        // time: away since 100, then read at 50, the change is taken at 55.
        held = filter.Take(1, range, c.hold, held, r.v, kStart.addSecs(r.t));
        EXPECT_EQ(held, r.holds) << "t=" << r.t << " v=" << r.v;
    }
}

// Expected classes sit exactly on the limits, so a changed comparison shows up: with a deadband of
// 1, 19.01 is still outside and 19.0 is inside. In DelayBothWays the value leaves at 1 and is
// taken at 6; on the way back the wait begun at 7 is broken by 25 at 9, begins again at 10 and
// ends at 15. In DelayAcrossClasses the low warning at 1 and the outside value at 3 share one
// wait, so at 6 the class is 4 at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmFilterTest,
    ::testing::Values(
        // Without deadband and delay every reading is classified as it comes.
        FilterCase{"Plain",
                   true,
                   {},
                   {{0, 15, 1},
                    {1, 7, 2},
                    {2, 3, 4},
                    {3, 8, 2},
                    {4, 22, 3},
                    {5, 19.99, 1},
                    {6, 25.01, 4}}},
        // Hovering on the high limit: one alarm; back only at 19 or below.
        FilterCase{"DeadbandHoverOnLimit",
                   false,
                   {1.0, 0},
                   {{0, 15, 1},
                    {1, 20.5, 4},
                    {2, 19.8, 4},
                    {3, 20.3, 4},
                    {4, 19.01, 4},
                    {5, 19.0, 1},
                    {6, 20.01, 4},
                    {7, 10.5, 4},
                    {8, 11, 1}}},
        // The bands narrow too: from outside to a warning, then inside, each by the deadband.
        FilterCase{"DeadbandThroughTheWarningBand",
                   true,
                   {1.0, 0},
                   {{0, 27, 4},
                    {1, 24.5, 4},
                    {2, 24, 3},
                    {3, 19.5, 3},
                    {4, 19, 1},
                    {5, 22, 3},
                    {6, 4.5, 4},
                    {7, 5.5, 4},
                    {8, 6, 2},
                    {9, 25.5, 4}}},
        // Getting worse, and the first class of a run, ignore the deadband.
        FilterCase{"DeadbandNotOnTheWayOut",
                   true,
                   {2.0, 0},
                   {{0, 19.5, 1}, {1, 20.1, 3}, {2, 25.1, 4}, {3, 3, 4}, {4, 6.5, 4}, {5, 7, 2}}},
        // A change is taken once it has held for the delay, both ways.
        FilterCase{"DelayBothWays",
                   false,
                   {0.0, 5},
                   {{0, 15, 1},
                    {1, 25, 1},
                    {3, 25, 1},
                    {5, 26, 1},
                    {6, 25, 4},
                    {7, 15, 4},
                    {9, 25, 4},
                    {10, 15, 4},
                    {14, 15, 4},
                    {15, 15, 1}}},
        // Readings that change class while away still count from the first of them.
        FilterCase{
            "DelayAcrossClasses", true, {0.0, 5}, {{0, 15, 1}, {1, 7, 1}, {3, 3, 1}, {6, 3, 4}}},
        // A run that starts outside waits for the delay before its first class.
        FilterCase{"DelayAtTheStart", false, {0.0, 5}, {{0, 25, 0}, {4, 25, 0}, {5, 25, 4}}},
        // A pause or stop in the middle starts the wait anew.
        FilterCase{"DelayRestartsAfterAPause",
                   false,
                   {0.0, 5},
                   {{0, 15, 1}, {1, 25, 1}, {5, 25, 1, true}, {9, 25, 1}, {10, 25, 4}}},
        // A clock set back does not make a change wait longer than the delay from then.
        FilterCase{"DelayWithTheClockSetBack",
                   false,
                   {0.0, 5},
                   {{0, 15, 1}, {100, 25, 1}, {50, 25, 1}, {54, 25, 1}, {55, 25, 4}}},
        // Both: the value must come back by the deadband and stay there for the delay.
        FilterCase{"DeadbandAndDelay",
                   false,
                   {1.0, 3},
                   {{0, 25, 0},
                    {3, 25, 4},
                    {4, 19.5, 4},
                    {8, 19.5, 4},
                    {9, 18, 4},
                    {11, 19.5, 4},
                    {12, 18, 4},
                    {15, 18, 1}}}),
    [](const auto& param) { return std::string(param.param.name); });

// A project with three references on one device, range 10..20 with warning bands 5 and 25.
class AlarmListTest : public ::testing::Test {
protected:
    // Runs after the member list has been built, so the list is created over an empty model and
    // must look the references up in the live one. References are numbered from 1 in the order of
    // appending, which is why i starts at 1: the description then carries the number that the
    // tests pass.
    AlarmListTest() {
        for (int i = 1; i <= 3; ++i) {
            ReferenceRecord r;
            r.Description = QStringLiteral("Ссылка %1").arg(i);
            r.Visible = true;
            r.Value1 = 10;
            r.Value2 = 20;
            r.Value3 = 5;
            r.Value4 = 25;
            r.Diapason3 = true;
            model.References.append(r);
        }
    }

    // Must be declared before the list, which is constructed from it and destroyed first.
    ProjectModel model;
    AlarmList list{model};
};

// An operation on the list, then the rows expected after it.
struct Op {
    // Ack makes no use of alarmClass; AckAll and Clear use neither of the two numbers.
    enum Kind { Class, Ack, AckAll, Clear } kind;
    int reference = 0;
    int alarmClass = 0;
};
// The part of an AlarmEntry that the cases compare; times and texts are left out.
struct Row {
    int reference;
    int alarmClass;
    AlarmCondition condition;
    // Needed for comparing whole vectors of rows, where the order counts too.
    bool operator==(const Row&) const = default;
};
struct Step {
    Op op;
    std::vector<Row> rows;
    // Stays true for operations other than Ack, since the test sets its own flag to true anew at
    // every step.
    bool answered = true; // what Ack returned
};
struct ListCase {
    const char* name;
    std::vector<Step> steps;
};

// Prints a row in the notation of the tables, with class and condition as numbers.
void PrintTo(const Row& row, std::ostream* os) {
    *os << "{" << row.reference << ", " << row.alarmClass << ", " << int(row.condition) << "}";
}

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

// The life of a row: Active until the operator answers, Acknowledged while the value is still
// away, Returned when the value came back first. A row leaves the list once it is both back inside
// and acknowledged, in either order.
constexpr auto A = AlarmCondition::Active;
constexpr auto K = AlarmCondition::Acknowledged;
constexpr auto R = AlarmCondition::Returned;

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one of AlarmListTest.
class AlarmListCases : public AlarmListTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(AlarmListCases, Rows) {
    QDateTime now = kStart;
    // Indexed by reference number; references run from 1 to 3, so entry 0 stays unused.
    std::vector<int> held(4, kNoClass);
    for (const Step& step : GetParam().steps) {
        // A second passes before every operation, which gives alarms raised in different steps
        // different times to sort by.
        now = now.addSecs(1);
        bool answered = true;
        switch (step.op.kind) {
        case Op::Class:
            // The list is told the old class as well as the new one, so the old one must be read
            // here before it is overwritten below.
            list.ClassTaken(step.op.reference, held[step.op.reference], step.op.alarmClass,
                            QStringLiteral("22.0"), now);
            held[step.op.reference] = step.op.alarmClass;
            break;
        case Op::Ack:
            // False when nothing was waiting for an answer: no row for the reference, or a row
            // already acknowledged.
            answered = list.Acknowledge(step.op.reference, QStringLiteral("ivanov"), now);
            break;
        case Op::AckAll:
            list.AcknowledgeAll(QStringLiteral("ivanov"), now);
            break;
        case Op::Clear:
            list.Clear();
            break;
        }
        std::vector<Row> rows;
        for (const AlarmEntry& e : list.entries()) {
            rows.push_back({e.reference, e.alarmClass, e.condition});
        }
        // The step number in the message counts from 0.
        EXPECT_EQ(rows, step.rows) << "after step " << (&step - GetParam().steps.data());
        EXPECT_EQ(answered, step.answered);
    }
}

// Low and high warnings weigh the same: an acknowledged low warning that turns into a high one
// stays acknowledged, while going on to outside makes it Active again. Rows sort by condition
// first, then outside before warnings, then the older first, so reference 1 with its low warning
// from step 0 stands ahead of reference 3 with a high one from step 2. AcknowledgeAll removes the
// returned row of reference 2 and keeps reference 1, whose value is still outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmListCases,
    ::testing::Values(
        ListCase{"FirstClassInsideMakesNoRow", {{{Op::Class, 1, kInside}, {}}}},
        ListCase{"AcknowledgedThenReturned",
                 {{{Op::Class, 1, kOutside}, {{1, kOutside, A}}},
                  {{Op::Ack, 1}, {{1, kOutside, K}}},
                  {{Op::Ack, 1}, {{1, kOutside, K}}, false},
                  {{Op::Class, 1, kInside}, {}}}},
        ListCase{"ReturnedThenAcknowledged",
                 {{{Op::Class, 1, kHighWarning}, {{1, kHighWarning, A}}},
                  {{Op::Class, 1, kInside}, {{1, kHighWarning, R}}},
                  {{Op::Ack, 1}, {}}}},
        ListCase{"ReturnedThenRaisedAgain",
                 {{{Op::Class, 1, kOutside}, {{1, kOutside, A}}},
                  {{Op::Class, 1, kInside}, {{1, kOutside, R}}},
                  {{Op::Class, 1, kLowWarning}, {{1, kLowWarning, A}}}}},
        ListCase{"WorseWaitsAgainMilderKeepsTheAnswer",
                 {{{Op::Class, 1, kLowWarning}, {{1, kLowWarning, A}}},
                  {{Op::Ack, 1}, {{1, kLowWarning, K}}},
                  {{Op::Class, 1, kHighWarning}, {{1, kHighWarning, K}}},
                  {{Op::Class, 1, kOutside}, {{1, kOutside, A}}},
                  {{Op::Ack, 1}, {{1, kOutside, K}}},
                  {{Op::Class, 1, kHighWarning}, {{1, kHighWarning, K}}}}},
        ListCase{"AcknowledgeWithoutAlarm", {{{Op::Ack, 2}, {}, false}}},
        ListCase{"SortedByConditionClassTime",
                 {{{Op::Class, 1, kLowWarning}, {{1, kLowWarning, A}}},
                  {{Op::Class, 2, kOutside}, {{2, kOutside, A}, {1, kLowWarning, A}}},
                  {{Op::Class, 3, kHighWarning},
                   {{2, kOutside, A}, {1, kLowWarning, A}, {3, kHighWarning, A}}},
                  {{Op::Ack, 2}, {{1, kLowWarning, A}, {3, kHighWarning, A}, {2, kOutside, K}}},
                  {{Op::Class, 1, kInside},
                   {{3, kHighWarning, A}, {2, kOutside, K}, {1, kLowWarning, R}}}}},
        ListCase{"AcknowledgeAll",
                 {{{Op::Class, 1, kOutside}, {{1, kOutside, A}}},
                  {{Op::Class, 2, kLowWarning}, {{1, kOutside, A}, {2, kLowWarning, A}}},
                  {{Op::Class, 2, kInside}, {{1, kOutside, A}, {2, kLowWarning, R}}},
                  {{Op::AckAll}, {{1, kOutside, K}}},
                  {{Op::Class, 1, kInside}, {}}}},
        ListCase{"StopEmptiesTheList",
                 {{{Op::Class, 1, kOutside}, {{1, kOutside, A}}},
                  {{Op::Class, 2, kOutside}, {{1, kOutside, A}, {2, kOutside, A}}},
                  {{Op::Clear}, {}}}}),
    [](const auto& param) { return std::string(param.param.name); });

// Follows one alarm through the list, the table model and the event texts.
TEST_F(AlarmListTest, EventsCarryTheOperatorAndTheLatestReading) {
    std::vector<AlarmEvent> events;
    QObject::connect(&list, &AlarmList::alarmEvent,
                     [&events](const AlarmEvent& e) { events.push_back(e); });
    list.ClassTaken(1, kInside, kOutside, QStringLiteral("27.5"), kStart);
    // Built when the row already exists, so the model must pick up the present rows and not only
    // later changes.
    AlarmTableModel table(list);
    int valueRows = 0;
    // Counts change signals that begin in column 2. The lambda takes just the first of the
    // signal's arguments, which Qt allows.
    QObject::connect(&table, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from) { valueRows += from.column() == 2 ? 1 : 0; });
    list.ValueRead(1, QStringLiteral("28.0"));
    // Reference 2 has no alarm, so its reading must neither add a row nor signal a change; the
    // count below stays 1.
    list.ValueRead(2, QStringLiteral("15.0")); // no row
    // find() gives null when there is no row, so the test must stop here before the pointer is
    // used.
    ASSERT_NE(list.find(1), nullptr);
    EXPECT_EQ(list.find(1)->valueText, QStringLiteral("28.0"));
    EXPECT_EQ(valueRows, 1);
    EXPECT_EQ(table.index(0, AlarmTableModel::kValue).data().toString(), QStringLiteral("28.0"));
    // For a screen reader one cell speaks for the whole row: name, class, value, limits, condition
    // and time.
    EXPECT_EQ(table.index(0, AlarmTableModel::kDescription).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Ссылка 1, вне диапазона, значение 28.0, от 10 до 20 (предупреждение "
                             "от 5 до 25), не квитирована, с 14.12.2024 10:00:00"));
    EXPECT_EQ(list.find(1)->limitsText, QStringLiteral("от 10 до 20 (предупреждение от 5 до 25)"));
    EXPECT_EQ(list.waitingCount(), 1);
    ASSERT_TRUE(list.Acknowledge(1, QStringLiteral("petrov"), kStart.addSecs(3)));
    EXPECT_EQ(list.waitingCount(), 0);
    // The row is still there after the answer, because the value has not come back inside.
    EXPECT_EQ(list.find(1)->acknowledgedAt, kStart.addSecs(3));
    // New readings make no events: only the raising and the acknowledgement are counted. It also
    // guards the two index accesses below.
    ASSERT_EQ(events.size(), 2U);
    const AlarmEvent& raised = events[0];
    const AlarmEvent& acknowledged = events[1];
    // The event keeps the value it was raised with, 27.5, although the row has shown 28.0 since.
    EXPECT_EQ(AlarmEventText(raised),
              QStringLiteral("Тревога \"Ссылка 1\": значение 27.5 (от 10 до 20 (предупреждение от "
                             "5 до 25)), вне диапазона, не квитирована"));
    EXPECT_EQ(AlarmEventText(acknowledged),
              QStringLiteral("Тревога \"Ссылка 1\" квитирована оператором petrov"));
}

class RecordingHorn final : public HornSound {
public:
    void sound(HornTone tone) override { tones.push_back(tone); }
    std::vector<HornTone> tones;
};

class AlarmHornTest : public AlarmListTest {
protected:
    // Connected before a test raises anything, so states holds each announcement from the first
    // one on.
    AlarmHornTest() {
        horn.setSound(&sound);
        QObject::connect(&horn, &AlarmHorn::stateChanged,
                         [this](const QString& text) { states << text; });
    }
    // Reports a change from inside whatever the list holds for the reference; for a change between
    // two alarm classes the tests call ClassTaken themselves.
    void Raise(int reference, int alarmClass) {
        list.ClassTaken(reference, kInside, alarmClass, QStringLiteral("30.0"), kStart);
    }

    // Declared before the horn, which is given a pointer to it, and so destroyed after the horn.
    RecordingHorn sound;
    AlarmHorn horn{model, list, nullptr, 10};
    QStringList states;
};

// Leaves the model's AlarmHorn at its default, which has to mean no sound and no announcement.
TEST_F(AlarmHornTest, OffIsSilent) {
    Raise(1, kOutside);
    EXPECT_TRUE(sound.tones.empty());
    EXPECT_TRUE(states.isEmpty());
}

TEST_F(AlarmHornTest, OnceSoundsEachNewAlarmInItsTone) {
    // Set after the horn was built, so the horn must read the mode from the model when an alarm
    // comes.
    model.AlarmHorn = kHornOnce;
    Raise(1, kLowWarning);
    Raise(2, kOutside);
    list.ClassTaken(2, kOutside, kHighWarning, QStringLiteral("22"), kStart); // milder: none
    // The condition is never true, so the event loop runs for the full limit; a tone that was
    // wrongly repeated would be recorded meanwhile.
    talisk::test::RunUntil([] { return false; }, 50);
    EXPECT_EQ(sound.tones, (std::vector<HornTone>{HornTone::Yellow, HornTone::Red}));
    EXPECT_EQ(states, (QStringList{"Звуковой сигнал тревоги: желтый, один раз",
                                   "Звуковой сигнал тревоги: красный, один раз"}));
}

// The tone follows the worst alarm still waiting for an answer: yellow for a warning, red once
// reference 2 is outside, yellow again when that one is acknowledged, silent after the last.
TEST_F(AlarmHornTest, RepeatsTheWorstToneUntilEveryAlarmIsAcknowledged) {
    model.AlarmHorn = kHornRepeat;
    Raise(1, kHighWarning);
    EXPECT_EQ(horn.repeating(), HornTone::Yellow);
    Raise(2, kOutside);
    EXPECT_EQ(horn.repeating(), HornTone::Red);
    // Five tones from two alarms can only come from repetition.
    ASSERT_TRUE(talisk::test::RunUntil([&] { return sound.tones.size() >= 5; }));
    EXPECT_EQ(sound.tones.back(), HornTone::Red);
    list.Acknowledge(2, QStringLiteral("ivanov"), kStart);
    EXPECT_EQ(horn.repeating(), HornTone::Yellow);
    list.ClassTaken(1, kHighWarning, kInside, QStringLiteral("15"), kStart);
    EXPECT_EQ(horn.repeating(), HornTone::Yellow) << "back, but not acknowledged";
    list.Acknowledge(1, QStringLiteral("ivanov"), kStart);
    EXPECT_EQ(horn.repeating(), HornTone::Silent);
    // Taken after the last acknowledgement; the count must not grow while the event loop runs on.
    const std::size_t heard = sound.tones.size();
    talisk::test::RunUntil([] { return false; }, 50);
    EXPECT_EQ(sound.tones.size(), heard) << "silent after the last acknowledgement";
    // Announced on a change of tone and not at each repetition, hence four texts for five or more
    // tones.
    EXPECT_EQ(states, (QStringList{"Звуковой сигнал тревоги: желтый, до квитирования",
                                   "Звуковой сигнал тревоги: красный, до квитирования",
                                   "Звуковой сигнал тревоги: желтый, до квитирования",
                                   "Звуковой сигнал тревоги умолк"}));
}

// The name depends on the account that runs the tests, so only its presence can be checked.
TEST(OperatorLoginTest, NamesTheAccount) {
    EXPECT_FALSE(OperatorLoginName().isEmpty());
}

} // namespace
} // namespace ksv::runtime
