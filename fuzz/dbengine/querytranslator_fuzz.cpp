// Feeds arbitrary texts to the query translator. Every text it accepts must run on
// a database of the programs' tables: a translation SQLite cannot prepare would mean
// the translator let something through that is not in the dialect.

#include "dbengine/database.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace dbengine;

namespace {

// Describes both the database and the schema given to the translator; the two must agree, or an
// accepted query could fail for a reason unrelated to translation. Protocol has to stay first,
// because criteria are translated against the first table. A keyword as a table name and a field
// name with a space exercise quoting.
QList<TableDef> fuzzTables() {
    return {
        {"Protocol",
         {FieldDef::dateTime("EventDate"), FieldDef::dateTime("EventTime"),
          FieldDef::text("Event", 200, true), FieldDef::integer("Frame"),
          FieldDef::integer("Device"), FieldDef::integer("Reference"),
          FieldDef::text("Description", 255, false), FieldDef::single("EventValue")}},
        {"References",
         {FieldDef::text("Description", 255, true), FieldDef::boolean("Visible"),
          FieldDef::integer("Pos")}},
        {"Ports",
         {FieldDef::integer("Pos"), FieldDef::longInt("Num"), FieldDef::dbl("Value"),
          FieldDef::memo("Picture", true), FieldDef::text("Имя поля", 20, true)}},
    };
}

struct Fixture {
    // Must be declared before db: open() needs the directory to exist, and destruction in reverse
    // order closes the database before its folder is removed.
    QTemporaryDir dir;
    Database db = open();

    Database open() {
        auto created = Database::create(dir.filePath("fuzz.ksl"));
        if (!created)
            std::abort();
        for (const TableDef& t : fuzzTables()) {
            if (!created->createTable(t))
                std::abort();
        }
        // A few rows so that conditions are evaluated, not only prepared.
        if (!created->execute(u"INSERT INTO \"Protocol\" VALUES ('2009-02-14', '10:00:00', "
                              u"'Сохранение значения', 1, 2, 3, 'x', 1.5)"))
            std::abort();
        if (!created->execute(u"INSERT INTO \"References\" VALUES ('Температура', 1, 3)"))
            std::abort();
        return std::move(created).value();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and shared by all later ones, which avoids creating a database file
    // for each run.
    static Fixture fixture;
    static const QList<TableDef> tables = fuzzTables();
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    auto query = translateQuery(text, tables);
    if (query.ok()) {
        auto rs = fixture.db.openRecordset(text);
        if (!rs.ok()) {
            std::fprintf(stderr, "translated but not runnable:\n%s\n%s\n%s\n",
                         text.toUtf8().constData(), query->sql().toUtf8().constData(),
                         rs.error().message.toUtf8().constData());
            std::abort();
        }
        // Walks every row and reads its first field, so that errors arising during evaluation get
        // a chance to show; the values are dropped.
        for (; !rs->eof(); (void)rs->moveNext())
            (void)rs->value(rs->fields().first().name);
    } else if (query.error().message.isEmpty()) {
        // A refusal is a valid outcome, but it must carry a message.
        std::abort();
    }

    auto criterion = translateCriterion(text, tables.first());
    if (criterion.ok()) {
        // The same table the criterion was translated against, since its field names must resolve
        // here. Finding no row is not checked; only an error from findFirst aborts.
        auto rs = fixture.db.openRecordset(u"Protocol");
        if (!rs.ok())
            std::abort();
        auto found = rs->findFirst(text);
        if (!found.ok()) {
            std::fprintf(stderr, "criterion translated but not runnable:\n%s\n%s\n",
                         text.toUtf8().constData(), found.error().message.toUtf8().constData());
            std::abort();
        }
    }
    (void)likeMatches(text, text);
    return 0;
}
