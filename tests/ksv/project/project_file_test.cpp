/*
 * Tests ProjectFile by saving models, reading them back and looking into the files through the
 * database engine. The tests save a model with SaveFile or build a file by hand with Database and
 * AddRow, then check the tables, or call ReadFile and check the model and the returned list of
 * problems. The fixture's probe_ decides which COM ports ReadFile finds, and progress_ records
 * what file_ reports as it works. Record lists are indexed from 1, zones from 0. Links between
 * records are positions in these lists, so their order matters. The last test calls RepairLinks on
 * a model in memory.
 */
#include "test_support.h"

#include <dbengine/database.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ksv {
namespace {

using dbengine::Database;
using dbengine::FieldDef;
using dbengine::TableDef;

// Gives each test its own temporary folder and a ProjectFile wired to a fake port probe and a
// progress recorder. Members are constructed in the order of their declaration: interfaces_ takes
// measurer_, and file_ takes the five objects before it, so file_ has to stay last.
class ProjectFileTest : public testing::Test {
protected:
    // COM1 and COM3 count as openable unless a test calls setOpenable(). A file without stored
    // ports therefore gives a model with exactly these two.
    ProjectFileTest()
        : measurer_(test::kCharWidth, test::kLineHeight), interfaces_(measurer_), probe_({1, 3}),
          file_(catalogue_, interfaces_, probe_, measurer_, &progress_) {}

    QString path(const QString& name) const { return dir_.filePath(name); }

    // A model as it must come back from a file: run-time fields cleared.
    static ProjectModel WithoutRunTimeFields(ProjectModel model) {
        // The model came in by value, so the caller's own stays untouched. Objects and references
        // are walked from 1 to count() inclusive.
        for (int i = 1; i <= model.Objects.count(); ++i) {
            model.Objects[i].LastPollTime = 0;
            model.Objects[i].LastValues.clear();
        }
        // A new run-time field in ReferenceRecord has to be cleared here too, or the comparison
        // after a round trip fails for a reference that had it set.
        for (int i = 1; i <= model.References.count(); ++i) {
            ReferenceRecord& r = model.References[i];
            r.LastProtocolTime = 0;
            r.AlarmState = 0;
            r.GraphValues.fill(0.0);
            r.GraphTimes.fill(0.0);
            r.GraphHead = 0;
            r.GraphTail = 0;
        }
        return model;
    }

    // Fills an existing file's tables through the engine, as an older program did.
    static void AddRow(Database& db, const QString& table, const QVariantMap& fields) {
        // Adds one row: addNew() begins it, setValue() fills the named fields, update() stores it.
        // Fields not in the map are not set, which the older-layout test uses. A failed ASSERT
        // leaves only this function; the calling test goes on, with the failure recorded.
        auto rs = db.openRecordset(table);
        ASSERT_TRUE(rs) << rs.error().message.toStdString();
        ASSERT_TRUE(rs->addNew());
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const dbengine::Status set = rs->setValue(it.key(), it.value());
            ASSERT_TRUE(set) << it.key().toStdString() << ": " << set.error().message.toStdString();
        }
        const dbengine::Status updated = rs->update();
        ASSERT_TRUE(updated) << updated.error().message.toStdString();
    }

    // The folder and whatever the test wrote into it are deleted with the fixture.
    QTemporaryDir dir_;
    const DeviceCatalogue catalogue_;
    const FixedTextMeasurer measurer_;
    const InterfaceTypeTable interfaces_;
    test::FakePortProbe probe_;
    test::RecordingProgress progress_;
    ProjectFile file_;
};

// The model carries run-time values into the save, and the expected model is the same one with
// those values cleared. The comparison thus fails both when a stored field gets lost and when a
// run-time field gets into the file.
TEST_F(ProjectFileTest, SaveThenReadGivesBackTheSameModel) {
    ProjectModel saved = test::FullModel(catalogue_, interfaces_);
    // Run-time values are never stored.
    saved.Objects[2].LastPollTime = 3600;
    // The carriage return separates the values of a device's reply, the same form the window tests
    // feed in.
    saved.Objects[2].LastValues = QStringLiteral("12.34\r56.7");
    saved.References[1].LastProtocolTime = 7200;
    saved.References[1].AlarmState = 2;
    saved.References[1].GraphValues[1] = 42.0;
    saved.References[1].GraphHead = 1;
    saved.References[1].GraphTail = 1;
    const QString file = path(QStringLiteral("Котельная.ksv"));
    const SaveOutcome outcome = file_.SaveFile(saved, file);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    // SaveFile changes the model it is given: after a successful save it notes the placement that
    // went into the file.
    EXPECT_EQ(saved.LastSavedPlacement, saved.Placement);

    ProjectModel read;
    // Something left from an earlier project, in a model that is then reused. ReadFile has to
    // replace it, otherwise the comparison of zone 2 below fails.
    read.Zones[2].FileName = QStringLiteral("previous project");
    const QStringList problems = file_.ReadFile(read, file);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();

    const ProjectModel expected = WithoutRunTimeFields(saved);
    EXPECT_EQ(read.Placement, expected.Placement);
    EXPECT_EQ(read.Ports, expected.Ports);
    ASSERT_EQ(read.Objects.count(), expected.Objects.count());
    // Records are compared one at a time, so a failure names the record. The counts are asserted
    // first because a shorter list would be indexed past its end.
    for (int i = 1; i <= expected.Objects.count(); ++i) {
        EXPECT_EQ(read.Objects[i], expected.Objects[i]) << "object " << i;
    }
    EXPECT_EQ(read.Texts, expected.Texts);
    ASSERT_EQ(read.References.count(), expected.References.count());
    for (int i = 1; i <= expected.References.count(); ++i) {
        EXPECT_EQ(read.References[i], expected.References[i]) << "reference " << i;
    }
    for (int zone = 0; zone < kZoneCount; ++zone) {
        EXPECT_EQ(read.Zones[zone], expected.Zones[zone]) << "zone " << zone;
    }
    EXPECT_EQ(read.Zones[0].Picture, test::SmallBitmap(1)); // byte for byte
    EXPECT_EQ(read.ProjectFileName, file);
}

// The second model has one text and no objects, references or pictures. Anything of the first
// model that shows up after the read would mean the save had added to the old file rather than
// replaced it.
TEST_F(ProjectFileTest, SavingAgainReplacesTheFile) {
    ProjectModel first = test::FullModel(catalogue_, interfaces_);
    const QString file = path(QStringLiteral("p.ksv"));
    ASSERT_TRUE(file_.SaveFile(first, file).ok);
    ProjectModel second;
    second.Texts.append(
        TextRecord{QStringLiteral("один"), 1, 0, 0, 10, 10, 0, false, 0, false, 0, FontLook{}});
    const SaveOutcome outcome = file_.SaveFile(second, file);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();

    ProjectModel read;
    file_.ReadFile(read, file);
    EXPECT_TRUE(read.Objects.isEmpty());
    EXPECT_TRUE(read.References.isEmpty());
    EXPECT_EQ(read.Texts, second.Texts);
    EXPECT_FALSE(read.Zones[0].hasPicture());
    // Hidden files are listed too, because a save's scratch files beside the project have names
    // that start with a dot. Only the project itself may remain.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("p.ksv")});
}

// The save fails on the data and not on the disk: one value is too long for its column. The old
// project must still read without problems, with its own command and placement.
TEST_F(ProjectFileTest, FailedSaveKeepsTheOldFile) {
    ProjectModel good = test::FullModel(catalogue_, interfaces_);
    const QString file = path(QStringLiteral("keep.ksv"));
    ASSERT_TRUE(file_.SaveFile(good, file).ok);

    ProjectModel bad = good;
    // Ten characters, two more than the column takes. The error text has to name the field, so
    // that the user can find the value.
    bad.Objects[2].Command = QStringLiteral("TOOLONGCMD"); // "Command" holds 8 characters
    // A second difference from the good model. If part of the bad one reached the file, the
    // placement check below could show it as well as the command.
    bad.Placement.Left = 1;
    // The copy brought along the placement noted by the first, successful save. It is cleared so
    // that the later check can tell whether the failed save noted one of its own.
    bad.LastSavedPlacement = {};
    const SaveOutcome outcome = file_.SaveFile(bad, file);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("Command"))) << outcome.error.toStdString();
    EXPECT_EQ(bad.LastSavedPlacement, WindowPlacement{});

    ProjectModel read;
    EXPECT_TRUE(file_.ReadFile(read, file).isEmpty());
    EXPECT_EQ(read.Objects[2].Command, good.Objects[2].Command);
    EXPECT_EQ(read.Placement, good.Placement);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("keep.ksv")});
}

// SaveFile does not create missing folders; it returns an error with a text.
TEST_F(ProjectFileTest, SaveIntoMissingFolderFailsClearly) {
    ProjectModel model;
    const SaveOutcome outcome = file_.SaveFile(model, path(QStringLiteral("no/such/dir/p.ksv")));
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.error.isEmpty());
    // The closing status is reported on the failure path as well, so the status display does not
    // stay at a step that has ended.
    EXPECT_EQ(progress_.statuses.last(), QStringLiteral("Процесс остановлен"));
}

// Even with nothing in the model, the file gets its one row in Main and a row for each of the six
// zones. The other four tables exist but are empty.
TEST_F(ProjectFileTest, EmptyProjectWritesNZapSixAndSixFrames) {
    ProjectModel empty;
    const QString file = path(QStringLiteral("empty.ksv"));
    ASSERT_TRUE(file_.SaveFile(empty, file).ok);

    auto db = Database::open(file, dbengine::OpenOptions{.readOnly = true});
    ASSERT_TRUE(db);
    auto main = db->openRecordset(QStringLiteral("Main"));
    ASSERT_TRUE(main);
    EXPECT_EQ(main->recordCount(), 1);
    // No ports, objects, texts or references, plus six frames, makes 6. The row in Main itself is
    // not counted.
    EXPECT_EQ(main->value(QStringLiteral("nZap"))->toInt(), 6);
    // openRecordset takes a query as well as a table name. The explicit order lets the loop
    // compare Pos with the zone number row by row.
    auto frames = db->openRecordset(QStringLiteral("SELECT * FROM Frames ORDER BY Pos"));
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->recordCount(), 6);
    for (int zone = 0; zone < 6; ++zone) {
        EXPECT_EQ(frames->value(QStringLiteral("Pos"))->toInt(), zone);
        // A zone without a picture is stored as null. The outer dereference takes the bool out of
        // the engine's result.
        EXPECT_TRUE(*frames->isNull(QStringLiteral("Picture")));
        (void)frames->moveNext();
    }
    for (const char* table : {"Ports", "Objects", "Texts", "References"}) {
        auto rs = db->openRecordset(QString::fromLatin1(table));
        ASSERT_TRUE(rs);
        EXPECT_EQ(rs->recordCount(), 0) << table;
    }
}

// Uses one file for both directions: first what saving reports and stores in nZap, then what
// reading the same file reports.
TEST_F(ProjectFileTest, NZapCountsEveryRecordAndDrivesTheProgress) {
    ProjectModel model = test::FullModel(catalogue_, interfaces_);
    const QString file = path(QStringLiteral("count.ksv"));
    ASSERT_TRUE(file_.SaveFile(model, file).ok);
    EXPECT_EQ(progress_.statuses,
              (QStringList{QStringLiteral("Создание файла..."), QStringLiteral("Запись файла..."),
                           QStringLiteral("Процесс остановлен")}));
    // The percentage starts at 0 and goes back to 0 at the end, so 100 has to be looked for in
    // between.
    EXPECT_EQ(progress_.percents.first(), 0);
    EXPECT_EQ(progress_.percents.last(), 0);
    EXPECT_TRUE(progress_.percents.contains(100));
    {
        // The braces close this database before ReadFile opens the same file.
        auto db = Database::open(file, dbengine::OpenOptions{.readOnly = true});
        ASSERT_TRUE(db);
        auto main = db->openRecordset(QStringLiteral("Main"));
        ASSERT_TRUE(main);
        // The sum is 21: the records of the model's four lists and, as the last 6, the frames. A
        // model that gains a list stored in a counted table changes this number.
        EXPECT_EQ(main->value(QStringLiteral("nZap"))->toInt(), 2 + 6 + 3 + 4 + 6);
    }

    // Empties the record in place, so the checks below see the read alone. file_ was given the
    // address of progress_, which assignment does not change.
    progress_ = {};
    ProjectModel read;
    file_.ReadFile(read, file);
    EXPECT_EQ(progress_.statuses,
              (QStringList{QStringLiteral("Открытие файла..."), QStringLiteral("Чтение файла..."),
                           QStringLiteral("Процесс остановлен")}));
    EXPECT_TRUE(progress_.percents.contains(100));
    // The first and last entries are left out. A run such as 0, 40, 100, 0 is in order only
    // without its closing 0, and what remains must never step back.
    EXPECT_TRUE(std::is_sorted(progress_.percents.begin() + 1, progress_.percents.end() - 1));
    EXPECT_EQ(progress_.percents.last(), 0);
}

// Field lists of the six tables as the file format fixes them.
QList<TableDef> ExpectedTables() {
    // The short helpers stand for one field kind each, so the lists below can be read as columns:
    // t text with a size, m memo, i integer, l long integer, b boolean, s single, d double.
    const auto t = [](const char* name, int size) {
        return FieldDef::text(QString::fromLatin1(name), size, true);
    };
    const auto m = [](const char* name) { return FieldDef::memo(QString::fromLatin1(name), true); };
    const auto i = [](const char* name) { return FieldDef::integer(QString::fromLatin1(name)); };
    const auto l = [](const char* name) { return FieldDef::longInt(QString::fromLatin1(name)); };
    const auto b = [](const char* name) { return FieldDef::boolean(QString::fromLatin1(name)); };
    const auto s = [](const char* name) { return FieldDef::single(QString::fromLatin1(name)); };
    const auto d = [](const char* name) { return FieldDef::dbl(QString::fromLatin1(name)); };
    // Both texts and references have these seven font columns, appended as one block after their
    // own.
    const QList<FieldDef> font{t("FontName", 255), s("FontSize"),      b("FontBold"),
                               b("FontItalic"),    b("FontUnderline"), b("FontStrikethrough"),
                               l("FontColor")};
    TableDef texts{QStringLiteral("Texts"),
                   {i("Pos"), m("Text"), i("Frame"), i("Left"), i("Top"), i("Width"), i("Height"),
                    i("Alignment"), b("ZalVisible"), l("ZalColor"), b("RamVisible"),
                    l("RamColor")}};
    texts.fields += font;
    TableDef references{QStringLiteral("References"),
                        {t("Description", 255),
                         b("Visible"),
                         i("Pos"),
                         m("Text"),
                         i("Num"),
                         i("Frame"),
                         l("Interval"),
                         i("Channel"),
                         d("Value1"),
                         d("Value2"),
                         d("Value3"),
                         d("Value4"),
                         b("Diapason1"),
                         b("Diapason2"),
                         b("Diapason3"),
                         i("Left"),
                         i("Top"),
                         i("Width"),
                         i("Height"),
                         i("Alignment"),
                         b("ZalVisible"),
                         l("ZalColor"),
                         b("RamVisible"),
                         l("RamColor")}};
    references.fields += font;
    // In References the graph columns follow the font block. They cannot be moved into the list
    // above, since the tests compare fields by position.
    references.fields +=
        QList<FieldDef>{i("Graph"),      l("GraphColor"), i("GraphPoint"),  l("ValColor"),
                        b("MinVisible"), b("MaxVisible"), b("DrawTimeGrid")};
    // Spelled out here and not taken from ProjectFile, so a renamed, resized or moved column shows
    // up as a mismatch. The order of the tables counts too, because their names are compared as a
    // list.
    return {
        {QStringLiteral("Main"),
         {l("Left"), l("Top"), l("Width"), l("Height"), i("State"), i("nZap")}},
        {QStringLiteral("Ports"),
         {i("Pos"), i("Num"), b("Visible"), i("Left"), i("Top"), i("Width"), i("Height")}},
        {QStringLiteral("Objects"),
         {i("Pos"),           t("Typ", 255),      t("Interf1", 255), t("Interf2", 255),
          t("Interf3", 255),  t("Interf4", 255),  t("Interf5", 255), t("Firm", 255),
          t("Name", 255),     t("Settings", 24),  i("Num"),          i("NumPort"),
          l("Interval"),      i("Check"),         i("Channel"),      i("MaxChannel"),
          i("AddrLen"),       i("InterfaceMode"), i("Addr"),         t("Command", 8),
          t("Corrector", 18), b("Visible"),       t("Text", 255),    m("Comment"),
          t("DeviceNum", 20), i("Left"),          i("Top"),          i("Width"),
          i("Height"),        b("IsSwitchedOff"), i("Timeout")}},
        texts,
        references,
        {QStringLiteral("Frames"), {i("Pos"), m("Picture"), m("FileName"), b("StretchPicture")}},
    };
}

TEST_F(ProjectFileTest, NewFileHasTheSixTablesWithTheirFieldsInOrder) {
    const QString file = path(QStringLiteral("schema.ksv"));
    const SaveOutcome created = file_.CreateNewFile(file);
    ASSERT_TRUE(created.ok) << created.error.toStdString();
    // Unlike SaveFile, which replaces an existing project, CreateNewFile refuses a path that is
    // taken, even by the file it has just made.
    EXPECT_FALSE(file_.CreateNewFile(file).ok); // the path must be free

    auto db = Database::open(file, dbengine::OpenOptions{.readOnly = true});
    ASSERT_TRUE(db);
    const QList<TableDef> expected = ExpectedTables();
    QStringList names;
    for (const TableDef& table : expected) {
        names.append(table.name);
    }
    // If the names cannot be read, valueOr gives an empty list and the comparison fails with that,
    // instead of using a missing result.
    EXPECT_EQ(db->tableNames().valueOr({}), names);
    for (const TableDef& want : expected) {
        auto got = db->tableDef(want.name);
        ASSERT_TRUE(got) << want.name.toStdString();
        // Equal counts are asserted first, because the loop indexes both lists with the same f.
        ASSERT_EQ(got->fields.size(), want.fields.size()) << want.name.toStdString();
        for (qsizetype f = 0; f < want.fields.size(); ++f) {
            EXPECT_EQ(got->fields[f], want.fields[f])
                << want.name.toStdString() << "." << want.fields[f].name.toStdString();
        }
    }
    auto info = db->creationInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->locale, QStringLiteral(";LANGID=0x0419;CP=1251;COUNTRY=0"));
    EXPECT_EQ(info->option, 2);
}

// Deadband and delay live in a table of their own, written only when a reference sets one:
// the six tables stay exactly as a program that knows only them reads them.
TEST_F(ProjectFileTest, DeadbandAndDelayLiveInATableOfTheirOwn) {
    ProjectModel model = test::FullModel(catalogue_, interfaces_);
    // References 1 and 2 get values below, and a wrong row is later added for reference 3, so all
    // three must exist.
    ASSERT_GE(model.References.count(), 3);
    const QString plain = path(QStringLiteral("plain.ksv"));
    ASSERT_TRUE(file_.SaveFile(model, plain).ok);
    QStringList six;
    for (const TableDef& table : ExpectedTables()) {
        six.append(table.name);
    }
    // The full model sets neither value, so its file has the six tables and nothing more.
    EXPECT_EQ(Database::open(plain)->tableNames().valueOr({}), six);

    // Reference 1 sets both values, reference 2 only a delay, reference 3 neither. One value is
    // enough to get a reference stored, and its other value then reads back as 0.
    model.References[1].Deadband = 0.5;
    model.References[1].AlarmDelay = 10;
    model.References[2].AlarmDelay = 3;
    const QString holding = path(QStringLiteral("holding.ksv"));
    ASSERT_TRUE(file_.SaveFile(model, holding).ok);
    {
        auto db = Database::open(holding);
        ASSERT_TRUE(db);
        EXPECT_EQ(db->tableNames().valueOr({}), six + QStringList{QStringLiteral("AlarmHolds")});
        // Saving with the extra table must not alter a single column of the other six.
        for (const TableDef& want : ExpectedTables()) {
            EXPECT_EQ(db->tableDef(want.name)->fields, want.fields) << want.name.toStdString();
        }
        EXPECT_EQ(db->tableDef(u"AlarmHolds")->fields,
                  (QList<FieldDef>{FieldDef::integer(QStringLiteral("Pos")),
                                   FieldDef::dbl(QStringLiteral("Deadband")),
                                   FieldDef::longInt(QStringLiteral("Delay"))}));
    }
    ProjectModel read;
    const QStringList problems = file_.ReadFile(read, holding);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(read.References[1].Deadband, 0.5);
    EXPECT_EQ(read.References[1].AlarmDelay, 10);
    EXPECT_EQ(read.References[2].Deadband, 0.0);
    EXPECT_EQ(read.References[2].AlarmDelay, 3);

    // Rows a generating program got wrong are named and left out or taken as 0.
    {
        auto db = Database::open(holding);
        ASSERT_TRUE(db);
        // No reference 99 exists, so this row has nothing to apply to.
        AddRow(*db, QStringLiteral("AlarmHolds"), {{"Pos", 99}, {"Deadband", 1.0}, {"Delay", 1}});
        // Reference 3 exists, but both of its values are negative, and both are read as 0.
        AddRow(*db, QStringLiteral("AlarmHolds"), {{"Pos", 3}, {"Deadband", -1.0}, {"Delay", -5}});
    }
    ProjectModel wrong;
    // Two wrong rows give two problems: the row with two negative values counts once. The row
    // saved for reference 2 still takes effect beside them.
    EXPECT_EQ(file_.ReadFile(wrong, holding).size(), 2);
    EXPECT_EQ(wrong.References[2].AlarmDelay, 3);
    EXPECT_EQ(wrong.References[3].Deadband, 0.0);
    EXPECT_EQ(wrong.References[3].AlarmDelay, 0);
}

TEST_F(ProjectFileTest, HornSettingLivesInATableOfItsOwn) {
    ProjectModel model = test::FullModel(catalogue_, interfaces_);
    model.AlarmHorn = kHornRepeat;
    const QString file = path(QStringLiteral("horn.ksv"));
    ASSERT_TRUE(file_.SaveFile(model, file).ok);
    QStringList tables;
    for (const TableDef& table : ExpectedTables()) {
        tables.append(table.name);
    }
    // The extra table comes after the six in the list. Deadband and delay are unset here, so
    // AlarmHolds is not written.
    EXPECT_EQ(Database::open(file)->tableNames().valueOr({}),
              tables + QStringList{QStringLiteral("AlarmSettings")});
    ProjectModel read;
    EXPECT_TRUE(file_.ReadFile(read, file).isEmpty());
    EXPECT_EQ(read.AlarmHorn, kHornRepeat);

    // A file without the table (every older one) has the horn off.
    model.AlarmHorn = kHornOff;
    // Saves over the file that has the AlarmSettings table. As the horn is off now, the
    // replacement has to come out without it.
    ASSERT_TRUE(file_.SaveFile(model, file).ok);
    EXPECT_EQ(Database::open(file)->tableNames().valueOr({}), tables);
    // read still holds kHornRepeat from the previous read. The expected kHornOff therefore shows
    // that a missing table resets the setting and does not just leave it alone.
    EXPECT_TRUE(file_.ReadFile(read, file).isEmpty());
    EXPECT_EQ(read.AlarmHorn, kHornOff);

    model.AlarmHorn = kHornOnce;
    ASSERT_TRUE(file_.SaveFile(model, file).ok);
    {
        auto db = Database::open(file);
        ASSERT_TRUE(db);
        // 7 is not a known horn setting. It is reported as one problem and read as off, so a
        // damaged value cannot switch the horn on.
        ASSERT_TRUE(db->execute(QStringLiteral("UPDATE AlarmSettings SET Horn = 7")));
    }
    EXPECT_EQ(file_.ReadFile(read, file).size(), 1);
    EXPECT_EQ(read.AlarmHorn, kHornOff);
}

// A file of an older program: fewer fields in "Objects" and "References".
TEST_F(ProjectFileTest, OlderLayoutReadsWithDefaults) {
    // The file is built through the engine with fewer columns and without the Texts and Frames
    // tables. The checks then separate three sources for a value: the file, the device catalogue,
    // and the defaults for columns that are not there.
    const QString file = path(QStringLiteral("old.ksv"));
    {
        auto db = Database::create(file);
        ASSERT_TRUE(db);
        const auto i = [](const char* n) { return FieldDef::integer(QString::fromLatin1(n)); };
        const auto t = [](const char* n) {
            return FieldDef::text(QString::fromLatin1(n), 255, true);
        };
        const auto b = [](const char* n) { return FieldDef::boolean(QString::fromLatin1(n)); };
        // No nZap column here, so the number of records cannot be taken from the file.
        ASSERT_TRUE(db->createTable(
            {QStringLiteral("Main"),
             {FieldDef::longInt(QStringLiteral("Left")), FieldDef::longInt(QStringLiteral("Top")),
              FieldDef::longInt(QStringLiteral("Width")),
              FieldDef::longInt(QStringLiteral("Height")), i("State")}}));
        ASSERT_TRUE(db->createTable(
            {QStringLiteral("Ports"),
             {i("Pos"), i("Num"), b("Visible"), i("Left"), i("Top"), i("Width"), i("Height")}}));
        // Compared with the current table, this one lacks Interf2 to Interf5, MaxChannel, AddrLen,
        // InterfaceMode, Addr, Command, Corrector, IsSwitchedOff and Timeout.
        ASSERT_TRUE(db->createTable(
            {QStringLiteral("Objects"),
             {i("Pos"), t("Typ"), t("Interf1"), t("Firm"), t("Name"), t("Settings"), i("Num"),
              i("NumPort"), FieldDef::longInt(QStringLiteral("Interval")), i("Check"), i("Channel"),
              b("Visible"), t("Text"), FieldDef::memo(QStringLiteral("Comment"), true),
              FieldDef::text(QStringLiteral("DeviceNum"), 20, true), i("Left"), i("Top"),
              i("Width"), i("Height")}}));
        // Visible and Channel are absent as well, and so are the font and graph columns.
        ASSERT_TRUE(db->createTable(
            {QStringLiteral("References"),
             {t("Description"), i("Pos"), FieldDef::memo(QStringLiteral("Text"), true), i("Num"),
              i("Frame"), FieldDef::longInt(QStringLiteral("Interval")),
              FieldDef::dbl(QStringLiteral("Value1")), b("Diapason1"), i("Left"), i("Top"),
              i("Width"), i("Height")}}));

        AddRow(*db, QStringLiteral("Main"),
               {{"Left", 10}, {"Top", 20}, {"Width", 9000}, {"Height", 6000}, {"State", 0}});
        AddRow(*db, QStringLiteral("Ports"),
               {{"Pos", 1},
                {"Num", 1},
                {"Visible", true},
                {"Left", 10},
                {"Top", 10},
                {"Width", 28},
                {"Height", 13}});
        // Num -1 puts this adapter on the first entry of Ports. The old name is there to be
        // replaced by the one from the catalogue.
        AddRow(*db, QStringLiteral("Objects"),
               {{"Pos", 1},
                {"Typ", "LN7"},
                {"Name", "старое имя"},
                {"Num", -1},
                {"Check", 0},
                {"Visible", true},
                {"Text", QStringLiteral("Адаптер\rLN7")}});
        // Num 1 connects this device through object 1, the adapter above. Its stored size and
        // caption are unusual values, so that they cannot be mistaken for the catalogue's.
        // DeviceNum is given as null and has to be read as an empty string.
        AddRow(*db, QStringLiteral("Objects"),
               {{"Pos", 2},
                {"Typ", "GL41"},
                {"Name", "старое имя"},
                {"Settings", "9600,E,8,2"},
                {"Num", 1},
                {"NumPort", 1},
                {"Interval", 10},
                {"Check", 3},
                {"Channel", 2},
                {"Visible", true},
                {"Text", "подпись из файла"},
                {"DeviceNum", QVariant()},
                {"Width", 99},
                {"Height", 77}});
        // Num 2 is the position of the GL41 in Objects. The link has to survive the read, or the
        // reference would come back hidden.
        AddRow(*db, QStringLiteral("References"),
               {{"Description", "Ссылка № 1"},
                {"Pos", 1},
                {"Text", "T = #"},
                {"Num", 2},
                {"Frame", 1},
                {"Interval", 60},
                {"Value1", 12.5},
                {"Diapason1", true}});
    }

    ProjectModel read;
    const QStringList problems = file_.ReadFile(read, file);
    EXPECT_FALSE(problems.isEmpty()); // the missing fields are logged

    EXPECT_EQ(read.Placement, (WindowPlacement{10, 20, 9000, 6000, 0}));
    // COM1 is both stored and detected, yet it is listed once.
    ASSERT_EQ(read.Ports.count(), 2); // stored COM1, detected COM3 appended
    EXPECT_EQ(read.Ports[2].Num, 3);
    ASSERT_EQ(read.Objects.count(), 2);
    const ObjectRecord& ln7 = read.Objects[1];
    EXPECT_EQ(ln7.Name, QStringLiteral("Адаптер интерфейса LN7"));
    // Stored as 0, and as 3 for the GL41 below; both come back as 5.
    EXPECT_EQ(ln7.Check, 5);
    EXPECT_EQ(ln7.CatalogueIndex, 0);
    const ObjectRecord& gl41 = read.Objects[2];
    EXPECT_EQ(gl41.Check, 5);
    // From here to Timeout the values are defaults for columns the old table does not have, apart
    // from DeviceNum. Not all of them are zero: MaxChannel becomes 1 and Corrector the text 1.0.
    EXPECT_EQ(gl41.InterfaceMode, 0);
    EXPECT_FALSE(gl41.IsSwitchedOff);
    EXPECT_EQ(gl41.MaxChannel, 1);
    EXPECT_EQ(gl41.AddrLen, 0);
    EXPECT_EQ(gl41.Addr, 0);
    EXPECT_EQ(gl41.Command, QString());
    EXPECT_EQ(gl41.Corrector, QStringLiteral("1.0"));
    EXPECT_EQ(gl41.DeviceNum, QString());
    EXPECT_EQ(gl41.Timeout, 0);
    // From the catalogue: index, name, picture and display offset.
    EXPECT_EQ(gl41.CatalogueIndex, 9);
    EXPECT_EQ(gl41.Name, QStringLiteral("GL-41 Многоканальный регулятор"));
    EXPECT_EQ(gl41.PictureIndex, 22);
    EXPECT_EQ(gl41.DisplayOffsetX, 35);
    // From the file: size and caption.
    EXPECT_EQ(gl41.Width, 99);
    EXPECT_EQ(gl41.Height, 77);
    EXPECT_EQ(gl41.Text, QStringLiteral("подпись из файла"));

    ASSERT_EQ(read.References.count(), 1);
    const ReferenceRecord& r = read.References[1];
    // Without the column a reference counts as visible. A default of false would hide every
    // reference of an older project.
    EXPECT_TRUE(r.Visible);
    EXPECT_EQ(r.Channel, 1);
    EXPECT_EQ(r.Graph, 0);
    // Graph settings have defaults of their own as well: a blue line, grey values and a GraphPoint
    // of 3.
    EXPECT_EQ(r.GraphColor, RgbColor(0, 0, 255));
    EXPECT_EQ(r.GraphPoint, 3);
    EXPECT_EQ(r.ValColor, RgbColor(128, 128, 128));
    EXPECT_FALSE(r.MinVisible);
    EXPECT_FALSE(r.MaxVisible);
    EXPECT_FALSE(r.DrawTimeGrid);
    EXPECT_EQ(r.GraphHead, 0);
    EXPECT_EQ(r.GraphTail, 0);
    EXPECT_EQ(r.Value1, 12.5);
    EXPECT_EQ(r.Description, QStringLiteral("Ссылка № 1"));
}

// An interface names its port by the negated position in Ports and not by the COM number: -1 is
// the first entry, here COM5. Detected ports therefore may only be appended; putting them in front
// or sorting the list would move the adapter to another port.
TEST_F(ProjectFileTest, StoredPortsKeepTheirPlaceAndDetectedOnesAreAppended) {
    ProjectModel saved;
    saved.Ports.append({5, true, 40, 50, 28, 13});
    saved.Ports.append({3, true, 10, 36, 28, 13});
    ObjectRecord rs485;
    rs485.Typ = QStringLiteral("RS485");
    rs485.Num = -1; // on COM5, which this computer no longer has
    rs485.Visible = true;
    saved.Objects.append(rs485);
    const QString file = path(QStringLiteral("ports.ksv"));
    ASSERT_TRUE(file_.SaveFile(saved, file).ok);

    // Stored are 5 and 3, detected 1, 3 and 8. The result is 5, 3, 1, 8: COM5 stays although it
    // cannot be opened, and COM3 is not added twice.
    probe_.setOpenable({1, 3, 8});
    ProjectModel read;
    file_.ReadFile(read, file);
    ASSERT_EQ(read.Ports.count(), 4);
    EXPECT_EQ(read.Ports[1], saved.Ports[1]);
    EXPECT_EQ(read.Ports[2], saved.Ports[2]);
    EXPECT_EQ(read.Ports[3].Num, 1);
    EXPECT_EQ(read.Ports[3].Top, 10); // as detected: first detected port
    EXPECT_EQ(read.Ports[4].Num, 8);
    ASSERT_EQ(read.Objects.count(), 1);
    EXPECT_EQ(read.Objects[1].Num, -1);
    // The record was saved without a name; the read fills it in from the catalogue by Typ.
    EXPECT_EQ(read.Objects[1].Name, QStringLiteral("Адаптер интерфейса RS-485"));
}

// Hidden references still take up positions in the list, so they are stored and read like the
// others, links included. Only a lookup such as ReferencesOfDevice leaves them out.
TEST_F(ProjectFileTest, OnlyHiddenReferencesAreSavedAndReadBackHidden) {
    ProjectModel saved = test::FullModel(catalogue_, interfaces_);
    for (int i = 1; i <= saved.References.count(); ++i) {
        saved.References[i].Visible = false;
    }
    const QString file = path(QStringLiteral("hidden.ksv"));
    ASSERT_TRUE(file_.SaveFile(saved, file).ok);
    ProjectModel read;
    file_.ReadFile(read, file);
    ASSERT_EQ(read.References.count(), saved.References.count());
    for (int i = 1; i <= read.References.count(); ++i) {
        EXPECT_FALSE(read.References[i].Visible);
        EXPECT_EQ(read.References[i].Num, saved.References[i].Num);
    }
    EXPECT_TRUE(read.ReferencesOfDevice(2).empty());
}

// Files that are not project files, or damaged ones: never a crash, an empty
// or partial project and the reasons in the returned log.
class UnreadableFileTest : public ProjectFileTest {
protected:
    // Reads into a full model, so that anything ReadFile fails to clear shows up. Even after a
    // failed read the model is usable: it has the detected ports, a default placement and the name
    // of the file that was asked for, and the closing status has been reported.
    void ExpectEmptyProject(const QString& file) {
        ProjectModel model = test::FullModel(catalogue_, interfaces_);
        const QStringList problems = file_.ReadFile(model, file);
        EXPECT_FALSE(problems.isEmpty());
        EXPECT_TRUE(model.Objects.isEmpty());
        EXPECT_TRUE(model.Texts.isEmpty());
        EXPECT_TRUE(model.References.isEmpty());
        // Asserted because the next two lines index the list.
        ASSERT_EQ(model.Ports.count(), 2); // the detected ones
        EXPECT_EQ(model.Ports[1].Num, 1);
        EXPECT_EQ(model.Ports[2].Num, 3);
        EXPECT_EQ(model.Placement, WindowPlacement{});
        EXPECT_EQ(model.ProjectFileName, file);
        EXPECT_EQ(progress_.statuses.last(), QStringLiteral("Процесс остановлен"));
    }
    // The file is closed when out goes out of scope, so the bytes are on hand for the read that
    // follows.
    void WriteBytes(const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
};

TEST_F(UnreadableFileTest, MissingFile) {
    ExpectEmptyProject(path(QStringLiteral("none.ksv")));
}

TEST_F(UnreadableFileTest, EmptyFileIsLeftAsItIs) {
    const QString file = path(QStringLiteral("empty.ksv"));
    WriteBytes(file, {});
    ExpectEmptyProject(file);
    // Reading must not turn the empty file into a database, nor leave a journal or another file
    // beside it.
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("empty.ksv")});
}

TEST_F(UnreadableFileTest, TextFileIsLeftAsItIs) {
    const QString file = path(QStringLiteral("text.ksv"));
    const QByteArray text = QByteArray("Это не база данных\n").repeated(500);
    WriteBytes(file, text);
    ExpectEmptyProject(file);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), text);
}

// A sound database, but with none of the project's tables. It has to end like an unreadable file,
// with an empty project and the reasons.
TEST_F(UnreadableFileTest, DatabaseWithForeignTables) {
    const QString file = path(QStringLiteral("foreign.ksv"));
    {
        auto db = Database::create(file);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->createTable(
            {QStringLiteral("Customers"), {FieldDef::text(QStringLiteral("Name"), 50, true)}}));
        AddRow(*db, QStringLiteral("Customers"), {{"Name", "Иванов"}});
    }
    ExpectEmptyProject(file);
}

TEST_F(UnreadableFileTest, FieldsOfTheWrongKindKeepTheirDefaults) {
    const QString file = path(QStringLiteral("kinds.ksv"));
    {
        auto db = Database::create(file);
        ASSERT_TRUE(db);
        // The table has a project's name but the wrong column kinds: a number where text belongs,
        // text where a number belongs, and doubles for positions.
        ASSERT_TRUE(db->createTable(
            {QStringLiteral("Texts"),
             {FieldDef::integer(QStringLiteral("Pos")), FieldDef::longInt(QStringLiteral("Text")),
              FieldDef::text(QStringLiteral("Frame"), 20, true),
              FieldDef::dbl(QStringLiteral("Left")), FieldDef::dbl(QStringLiteral("Top"))}}));
        AddRow(*db, QStringLiteral("Texts"),
               {{"Pos", 1}, {"Text", 12}, {"Frame", "пять"}, {"Left", 1e9}, {"Top", 2.5}});
        ASSERT_TRUE(db->createTable({QStringLiteral("Frames"),
                                     {FieldDef::integer(QStringLiteral("Pos")),
                                      FieldDef::memo(QStringLiteral("Picture"), true)}}));
        AddRow(*db, QStringLiteral("Frames"), {{"Pos", 0}, {"Picture", QByteArray("not a bmp")}});
    }
    ProjectModel model;
    // Set beforehand to show that the bytes in the file replace an earlier picture.
    model.Zones[0].Picture = test::SmallBitmap(9);
    const QStringList problems = file_.ReadFile(model, file);
    ASSERT_EQ(model.Texts.count(), 1);
    // A number can be turned into text, so this value is kept. The other three cannot be converted
    // without loss and stay 0: a word is no number, 1e9 does not fit a 16-bit position, and 2.5 is
    // not whole, so it is not rounded either.
    EXPECT_EQ(model.Texts[1].Text, QStringLiteral("12"));
    EXPECT_EQ(model.Texts[1].Frame, 0);
    EXPECT_EQ(model.Texts[1].Left, 0);
    EXPECT_EQ(model.Texts[1].Top, 0);
    // Picture bytes are kept as stored, so saving loses nothing; the scheme says
    // that it cannot show them.
    EXPECT_EQ(model.Zones[0].Picture, QByteArray("not a bmp"));
    // At least one problem for each of the three rejected values; columns missing from these small
    // tables may add more.
    EXPECT_GE(problems.size(), 3);
}

TEST_F(UnreadableFileTest, DamagedPagesGiveAPartialProject) {
    ProjectModel saved = test::FullModel(catalogue_, interfaces_);
    // Long texts, 300 of them, make the file big enough to be damaged in the middle while its
    // beginning stays as it was.
    for (int n = 0; n < 300; ++n) {
        saved.Texts.append(TextRecord{QStringLiteral("Текст %1 ").arg(n).repeated(20), 0,
                                      std::int16_t(n), 0, 10, 10, 0, false, 0, false, 0,
                                      FontLook{}});
    }
    const QString file = path(QStringLiteral("damaged.ksv"));
    ASSERT_TRUE(file_.SaveFile(saved, file).ok);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    // With more than 65536 bytes, a third is at least 21845. The 16384 bytes written from there
    // end before two thirds, where the file is cut, so both kinds of damage are really present.
    ASSERT_GT(size, 64 * 1024);
    // Overwrite a run of pages in the middle, then cut the tail off.
    ASSERT_TRUE(f.seek(size / 3));
    ASSERT_EQ(f.write(QByteArray(16 * 1024, '\xA5')), 16 * 1024);
    ASSERT_TRUE(f.resize(size * 2 / 3));
    f.close();

    ProjectModel model;
    const QStringList problems = file_.ReadFile(model, file);
    EXPECT_FALSE(problems.isEmpty());
    // How much can be read depends on which pages were hit, so only limits are checked: no more
    // texts than were saved, and at least the two detected ports.
    EXPECT_LE(model.Texts.count(), saved.Texts.count());
    EXPECT_GE(model.Ports.count(), 2);
    // Whatever was read keeps its links usable.
    for (int i = 1; i <= model.References.count(); ++i) {
        // Code that follows a visible reference indexes Objects with Num. It must lie between 1
        // and count() and lead to a device, not to an interface.
        const ReferenceRecord& r = model.References[i];
        if (r.Visible) {
            ASSERT_GE(r.Num, 1);
            ASSERT_LE(r.Num, model.Objects.count());
            EXPECT_FALSE(model.Objects[r.Num].isInterface());
        }
    }
}

// The list has one port. A negative Num is a position in Ports, a positive one the position of the
// interface in Objects. Seven objects and six references cover the ways in which such a link can
// be wrong.
TEST(RepairLinks, RemovesAndHidesWhatPointsNowhere) {
    ProjectModel model;
    model.Ports.append({1, true, 0, 0, 0, 0});
    // Appends an object with nothing but its link set, so its place in the list is the number in
    // the comment beside each call.
    const auto object = [&](int num) {
        ObjectRecord r;
        r.Num = static_cast<std::int16_t>(num);
        model.Objects.append(r);
    };
    object(-1); // 1: fine
    object(1);  // 2: fine
    object(-7); // 3: no port 7, goes with its device
    object(3);  // 4
    object(9);  // 5: no interface 9
    object(-1); // 6: port 1 already taken
    object(2);  // 7: points at a device
    const auto reference = [&](int num, int channel, int frame, int graphPoint) {
        ReferenceRecord r;
        r.Visible = true;
        r.Num = static_cast<std::int16_t>(num);
        r.Channel = static_cast<std::int16_t>(channel);
        r.Frame = static_cast<std::int16_t>(frame);
        r.GraphPoint = static_cast<std::int16_t>(graphPoint);
        model.References.append(r);
    };
    // The first argument is a position in Objects before the repair, when all seven objects are
    // still there.
    reference(2, 1, 1, 3);   // fine
    reference(4, 1, 1, 3);   // device removed
    reference(1, 1, 1, 3);   // an interface
    reference(2, 0, 1, 3);   // channel 0
    reference(2, 9, 5, 250); // channel above MaxChannel kept; GraphPoint brought to 100
    reference(2, 1, 0, 3);   // zone 0 holds no references

    const QStringList repaired = RepairLinks(model);
    EXPECT_FALSE(repaired.isEmpty());
    // Object 3 goes for its port, and object 4 goes because it hangs on object 3, so one broken
    // link can remove a chain. The removed objects all stand behind the two that stay, so a Num of
    // 2 still means the same device.
    ASSERT_EQ(model.Objects.count(), 2);
    EXPECT_EQ(model.Objects[1].Num, -1);
    EXPECT_EQ(model.Objects[2].Num, 1);
    // References are hidden and not removed, so all six keep their positions and can be checked by
    // index.
    const bool visible[] = {true, false, false, false, true, false};
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(model.References[i].Visible, visible[i - 1]) << i;
    }
    // An excessive GraphPoint is corrected, 250 to 100, without hiding the reference. A channel
    // above MaxChannel is left as it is, while channel 0 hides its reference.
    EXPECT_EQ(model.References[5].GraphPoint, 100);
    EXPECT_EQ(model.References[5].Channel, 9);
}

} // namespace
} // namespace ksv
