/*
 * Tests of the text side of the selection dialog: turning a SelectionState into a query, and
 * converting dates and times between typed and kept forms. The query cases are a table of state
 * and exact expected text, so a change in spacing, parentheses or order of conditions shows up as
 * a failure. An empty text stands for no query, either because nothing is selected or because a
 * date or time is not valid.
 */
#include "print_helpers.h"

#include <reader/selection_query.h>

#include <gtest/gtest.h>

namespace els {
namespace {

// The list of the dialog: five fixed items, then references 1, 2, 3, 5 in that order, then the
// acknowledgements.
const QList<int> kReferences{1, 2, 3, 5};

// Items count from 1 as in the dialog, flags from 0. There are 5 + 4 + 1 = 10 flags: item 6 is
// flag 5 and means reference 1, item 10 is the acknowledgements. Numbers outside 1 to 10 would
// index past the list.
SelectionState selecting(std::initializer_list<int> items) {
    SelectionState s;
    s.selectableReferences = kReferences;
    s.itemSelection = QList<bool>(kFixedItems + kReferences.size() + 1, false);
    for (int item : items)
        s.itemSelection[item - 1] = true;
    return s;
}

// Works on its own copy of the state and checks nothing, so invalid texts reach selectionQuery as
// they are. Dates are month first here.
SelectionState withWindow(SelectionState s, const char* d1, const char* t1, const char* d2,
                          const char* t2) {
    s.timeFilterOn = true;
    s.fromDate = QString::fromLatin1(d1);
    s.fromTime = QString::fromLatin1(t1);
    s.toDate = QString::fromLatin1(d2);
    s.toTime = QString::fromLatin1(t2);
    return s;
}

// The name becomes part of the test's name, so it must be unique and free of spaces.
struct QueryCase {
    const char* name;
    SelectionState state;
    const char* query;
};

class SelectionQueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(SelectionQueryTest, BuildsTheQueryText) {
    EXPECT_EQ(selectionQuery(GetParam().state), QString::fromUtf8(GetParam().query));
}

// In FullExample, items 6 and 8 are references 1 and 3; their condition comes before the fixed
// events, whatever the order of selection. A window over two days has three parts joined by or:
// the days strictly between, the first day from its start time and the last day up to its end
// time. A window within one day needs a single range.
INSTANTIATE_TEST_SUITE_P(
    Selections, SelectionQueryTest,
    ::testing::Values(
        QueryCase{"OnlyStarts", selecting({2}),
                  "Select * From Protocol Where Event = 'Запуск процесса' Order by EventDate, "
                  "EventTime"},
        // Items 7 and 9 stand for references 2 and 5.
        QueryCase{"TwoReferences", selecting({7, 9}),
                  "Select * From Protocol Where Event Like 'Сохранение знач*' and (Reference = "
                  "2 or Reference = 5) Order by EventDate, EventTime"},
        QueryCase{"Acknowledgements", selecting({10, 2}),
                  "Select * From Protocol Where Event = 'Запуск процесса' or Event Like "
                  "'Квитирование тревоги*' Order by EventDate, EventTime"},
        QueryCase{
            "FullExample",
            withWindow(selecting({6, 8, 2, 4}), "02/14/2009", "10:00:00", "02/15/2009", "12:00:00"),
            "Select * From Protocol Where ((Event Like 'Сохранение знач*' and (Reference = "
            "1 or Reference = 3)) or (Event = 'Запуск процесса' or Event = 'Завершение "
            "процесса')) and ((EventDate > #02/14/2009# and EventDate < #02/15/2009#) or "
            "(EventDate = #02/14/2009# and EventTime >= #10:00:00#) or (EventDate = "
            "#02/15/2009# and EventTime <= #12:00:00#)) Order by EventDate, EventTime"},
        QueryCase{"OneDayWindow",
                  withWindow(selecting({1}), "02/14/2009", "10:00", "02/14/2009", "12:30"),
                  "Select * From Protocol Where (Event = 'Создание файла протокола') and "
                  "(EventDate = #02/14/2009# and EventTime >= #10:00# and EventTime <= "
                  "#12:30#) Order by EventDate, EventTime"},
        QueryCase{"WindowAlone",
                  withWindow(selecting({}), "02/14/2009", "10:00", "02/14/2009", "11:00"),
                  "Select * From Protocol Where EventDate = #02/14/2009# and EventTime >= "
                  "#10:00# and EventTime <= #11:00# Order by EventDate, EventTime"},
        QueryCase{"Nothing", selecting({}), ""},
        // Texts that are no times never reach the query.
        QueryCase{
            "BadTime",
            withWindow(selecting({2}), "02/14/2009", "10:00# or Event <> #", "02/14/2009", "11:00"),
            ""},
        QueryCase{"BadDate",
                  withWindow(selecting({2}), "14.02.2009", "10:00", "02/14/2009", "11:00"), ""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SelectionTexts, DatesAsTypedAndAsKept) {
    const auto date = parseDayMonthYear("1.2.2009");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->toString("dd.MM.yyyy"), "01.02.2009");
    EXPECT_EQ(toMonthDayYear(*date), "02/01/2009");
    EXPECT_EQ(monthDayYearToDayMonthYear("02/01/2009"), "01.02.2009");
    // A two-digit year can fall in either century: 09 is 2009, 95 is 1995.
    EXPECT_EQ(parseDayMonthYear("14.02.09"), QDate(2009, 2, 14));
    EXPECT_EQ(parseDayMonthYear("14.02.95"), QDate(1995, 2, 14));
    // Refused as a day that does not exist; the next text is refused because typed dates are day
    // first with dots.
    EXPECT_FALSE(parseDayMonthYear("30.02.2009"));
    EXPECT_FALSE(parseDayMonthYear("02/14/2009"));
    EXPECT_FALSE(parseDayMonthYear(""));

    EXPECT_EQ(parseTimeOfDay("10:00"), QTime(10, 0));
    // Outer spaces and a one-digit hour are accepted, but minutes need two digits and 24:00 lies
    // outside the day.
    EXPECT_EQ(parseTimeOfDay(" 9:05:30 "), QTime(9, 5, 30));
    EXPECT_FALSE(parseTimeOfDay("24:00"));
    EXPECT_FALSE(parseTimeOfDay("10:5"));
    EXPECT_FALSE(parseTimeOfDay("10.00"));
}

} // namespace
} // namespace els
