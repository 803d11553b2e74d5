/*
 * Builds the table definitions and scratch databases that the database tests run on. The two
 * schema functions return plain lists of TableDef, which a test can turn into a real file through
 * createWith() or hand to the query translator with no file at all. A separate reader goes through
 * the SQLite C API, so a test can compare the adapter's answers with what the file holds. None of
 * these functions keeps state between calls.
 */
#include "fixtures.h"

#include <sqlite3.h>

#include <QFile>

using namespace dbengine;

namespace dbtest {

QList<TableDef> projectTables() {
    // Appends to the list it is given, so the place of the call decides where the four columns
    // land among the table's fields.
    auto box = [](QList<FieldDef>& f) {
        for (const char* n : {"Left", "Top", "Width", "Height"})
            f.append(FieldDef::integer(QString::fromLatin1(n)));
    };
    auto font = [](QList<FieldDef>& f) {
        f.append(FieldDef::text("FontName", 255, true));
        f.append(FieldDef::single("FontSize"));
        for (const char* n : {"FontBold", "FontItalic", "FontUnderline", "FontStrikethrough"})
            f.append(FieldDef::boolean(QString::fromLatin1(n)));
        f.append(FieldDef::longInt("FontColor"));
    };

    // Spells out its position fields because they are longInt here, while box() adds them as
    // integer.
    TableDef main{"Main",
                  {FieldDef::longInt("Left"), FieldDef::longInt("Top"), FieldDef::longInt("Width"),
                   FieldDef::longInt("Height"), FieldDef::integer("State"),
                   FieldDef::integer("nZap")}};

    TableDef ports{
        "Ports",
        {FieldDef::integer("Pos"), FieldDef::integer("Num"), FieldDef::boolean("Visible")}};
    box(ports.fields);

    TableDef objects{"Objects", {FieldDef::integer("Pos"), FieldDef::text("Typ", 255, true)}};
    // Runs from 1 to 5 inclusive, giving Interf1 to Interf5.
    for (int i = 1; i <= 5; ++i)
        objects.fields.append(FieldDef::text(QStringLiteral("Interf%1").arg(i), 255, true));
    objects.fields.append({FieldDef::text("Firm", 255, true), FieldDef::text("Name", 255, true),
                           FieldDef::text("Settings", 24, true), FieldDef::integer("Num"),
                           FieldDef::integer("NumPort"), FieldDef::longInt("Interval"),
                           FieldDef::integer("Check"), FieldDef::integer("Channel"),
                           FieldDef::integer("MaxChannel"), FieldDef::integer("AddrLen"),
                           FieldDef::integer("InterfaceMode"), FieldDef::integer("Addr"),
                           FieldDef::text("Command", 8, true),
                           FieldDef::text("Corrector", 18, true), FieldDef::boolean("Visible"),
                           FieldDef::text("Text", 255, true), FieldDef::memo("Comment", true),
                           FieldDef::text("DeviceNum", 20, true)});
    // Has to come between the two appends: IsSwitchedOff and Timeout follow Height in the field
    // list.
    box(objects.fields);
    objects.fields.append({FieldDef::boolean("IsSwitchedOff"), FieldDef::integer("Timeout")});

    TableDef texts{
        "Texts",
        {FieldDef::integer("Pos"), FieldDef::memo("Text", true), FieldDef::integer("Frame")}};
    box(texts.fields);
    texts.fields.append({FieldDef::integer("Alignment"), FieldDef::boolean("ZalVisible"),
                         FieldDef::longInt("ZalColor"), FieldDef::boolean("RamVisible"),
                         FieldDef::longInt("RamColor")});
    font(texts.fields);

    // Shares its name with a table in protocolTables() but has many more fields, so a caller
    // joining both lists must choose one of the two.
    TableDef references{"References",
                        {FieldDef::text("Description", 255, true), FieldDef::boolean("Visible"),
                         FieldDef::integer("Pos"), FieldDef::memo("Text", true),
                         FieldDef::integer("Num"), FieldDef::integer("Frame"),
                         FieldDef::longInt("Interval"), FieldDef::integer("Channel")}};
    for (int i = 1; i <= 4; ++i)
        references.fields.append(FieldDef::dbl(QStringLiteral("Value%1").arg(i)));
    for (int i = 1; i <= 3; ++i)
        references.fields.append(FieldDef::boolean(QStringLiteral("Diapason%1").arg(i)));
    box(references.fields);
    references.fields.append({FieldDef::integer("Alignment"), FieldDef::boolean("ZalVisible"),
                              FieldDef::longInt("ZalColor"), FieldDef::boolean("RamVisible"),
                              FieldDef::longInt("RamColor")});
    font(references.fields);
    references.fields.append({FieldDef::integer("Graph"), FieldDef::longInt("GraphColor"),
                              FieldDef::integer("GraphPoint"), FieldDef::longInt("ValColor"),
                              FieldDef::boolean("MinVisible"), FieldDef::boolean("MaxVisible"),
                              FieldDef::boolean("DrawTimeGrid")});

    TableDef frames{"Frames",
                    {FieldDef::integer("Pos"), FieldDef::memo("Picture", true),
                     FieldDef::memo("FileName", true), FieldDef::boolean("StretchPicture")}};

    return {main, ports, objects, texts, references, frames};
}

// References has to stay last, because the criterion test picks it with last().
QList<TableDef> protocolTables() {
    TableDef protocol{"Protocol",
                      {FieldDef::dateTime("EventDate"), FieldDef::dateTime("EventTime"),
                       FieldDef::text("Event", 200, true), FieldDef::integer("Frame"),
                       FieldDef::integer("Device"), FieldDef::integer("Reference"),
                       FieldDef::text("Description", 255, false), FieldDef::single("EventValue")}};
    TableDef references{"References",
                        {FieldDef::text("Description", 255, true), FieldDef::boolean("Visible"),
                         FieldDef::integer("Pos")}};
    return {protocol, references};
}

// An empty list means either that the statement gave no rows or that it did not compile.
QList<QStringList> rawRows(const QString& path, const char* sql) {
    sqlite3* raw = nullptr;
    QList<QStringList> rows;
    // Without the create flag, a wrong path cannot leave a new empty database behind.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, sql, -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // SQLite converts a number to text here. The pointer is valid just until the next
                // step or finalize, so the text is copied into a QString at once. A null pointer
                // stands for SQL NULL, which then looks the same as a stored text "NULL".
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                row.append(text != nullptr ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            rows.append(row);
        }
    }
    // Finalizing a null statement does nothing, so this also covers a failed prepare. The
    // statement goes before its connection.
    sqlite3_finalize(st);
    sqlite3_close_v2(raw);
    return rows;
}

// Creates the tables in list order and stops at the first failure, returning that error instead of
// the database. Tables made before the failure are not removed from the file here.
Result<Database> TempDirTest::createWith(const QString& name, const QList<TableDef>& tables,
                                         const CreateOptions& options) {
    auto db = Database::create(pathOf(name), options);
    if (!db)
        return db.error();
    for (const TableDef& t : tables) {
        if (Status st = db->createTable(t); !st)
            return st.error();
    }
    return db;
}

} // namespace dbtest
