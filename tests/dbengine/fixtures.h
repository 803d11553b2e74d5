#pragma once

#include "dbengine/database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace dbengine {
// Readable failures: gtest prints the error message of a failed Result.
inline void PrintTo(const Error& error, std::ostream* os) {
    *os << error.message.toStdString();
}
inline void PrintTo(ErrorCode code, std::ostream* os) {
    *os << "ErrorCode(" << static_cast<int>(code) << ')';
}
} // namespace dbengine

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QVariant& value, std::ostream* os) {
    *os << value.typeName() << '(' << value.toString().toStdString() << ')';
}
QT_END_NAMESPACE

namespace dbtest {

// The tables of a project file and of a protocol database, as the programs define them.
QList<dbengine::TableDef> projectTables();
QList<dbengine::TableDef> protocolTables();

// A temporary folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return dir_.filePath(name); }
    // A new database with the given tables.
    dbengine::Result<dbengine::Database> createWith(const QString& name,
                                                    const QList<dbengine::TableDef>& tables,
                                                    const dbengine::CreateOptions& options = {});

    QTemporaryDir dir_;
};

// Every row of one SELECT on the file at `path` as SQLite itself holds it, read past the
// adapter: each value as text, "NULL" for null.
QList<QStringList> rawRows(const QString& path, const char* sql);

// moveNext() that must succeed, for loops over a recordset.
inline void next(dbengine::Recordset& rs) {
    const dbengine::Status st = rs.moveNext();
    EXPECT_TRUE(st.ok()) << st.error().message.toStdString();
}

} // namespace dbtest

// Asserts that a Result/Status is ok and shows its message otherwise.
#define ASSERT_OK(expr)                                                                            \
    do {                                                                                           \
        const auto& result_ = (expr);                                                              \
        ASSERT_TRUE(result_.ok()) << result_.error().message.toStdString();                        \
    } while (false)
#define EXPECT_OK(expr)                                                                            \
    do {                                                                                           \
        const auto& result_ = (expr);                                                              \
        EXPECT_TRUE(result_.ok()) << result_.error().message.toStdString();                        \
    } while (false)
