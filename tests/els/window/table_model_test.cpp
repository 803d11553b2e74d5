/*
 * Checks how the event table turns records into cell texts. A small EventSet is built by hand with
 * a start event and a saved value, given to the model, and read back through cellText(), data()
 * and flags().
 */
#include "print_helpers.h"

#include <reader/protocol_reader.h>
#include <window/event_table_model.h>

#include <gtest/gtest.h>

namespace els::window {
namespace {

TEST(EventTableModel, ColumnsAndTexts) {
    auto set = std::make_shared<EventSet>();
    set->eventTexts = {{"Запуск процесса", EventKind::ProcessStarted},
                       {"Сохранение значения", EventKind::ValueSaved}};
    set->descriptions.append("Температура");
    // Reference, description and value stay at their defaults, and the cells for reference and
    // value are expected to be empty, not zero.
    EventRecord start;
    start.julianDay = qint32(QDate(2009, 2, 14).toJulianDay());
    // 36005 seconds after midnight, shown as 10:00:05.
    start.secondOfDay = 10 * 3600 + 5;
    EventRecord value = start;
    // Index 1 is the second entry of eventTexts, counted from 0.
    value.eventText = 1;
    value.reference = 3;
    value.description = 1;
    value.value = 12.5F;
    set->events = {start, value};

    EventTableModel model;
    // A model without a set has to answer with no rows, as a view may ask before a load ends.
    EXPECT_EQ(model.rowCount(), 0);
    model.setEventSet(set);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 6);
    const QStringList headers{"ДАТА", "ВРЕМЯ", "СОБЫТИЕ", "ССЫЛКА", "ОПИСАНИЕ", "ЗНАЧЕНИЕ"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
    EXPECT_EQ(model.cellText(0, EventTableModel::Date), "14.02.2009");
    EXPECT_EQ(model.cellText(0, EventTableModel::Time), "10:00:05");
    EXPECT_EQ(model.cellText(0, EventTableModel::Event), "Запуск процесса");
    EXPECT_EQ(model.cellText(0, EventTableModel::Reference), "");
    EXPECT_EQ(model.cellText(0, EventTableModel::Value), "");
    EXPECT_EQ(model.cellText(1, EventTableModel::Reference), "3");
    EXPECT_EQ(model.cellText(1, EventTableModel::Description), "Температура");
    EXPECT_EQ(model.cellText(1, EventTableModel::Value), "12.5");
    EXPECT_EQ(model.data(model.index(1, 5), Qt::DisplayRole).toString(), "12.5");
    EXPECT_EQ(model.flags(model.index(1, 5)) & Qt::ItemIsEditable, Qt::NoItemFlags);
}

} // namespace
} // namespace els::window
