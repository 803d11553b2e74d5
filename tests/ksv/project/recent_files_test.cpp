/*
 * Checks the recent-files list first in memory and then through storage. The list tests add names
 * and read the order back with items(), most recent first. The storage tests work on the raw group
 * and key values in a map-backed store, so they can pin the exact numbering. The last test goes
 * through QSettings, redirected to a temporary folder, and compares a second RecentFiles with the
 * saved one.
 */
#include "test_support.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ksv {
namespace {

// Decodes the literals as UTF-8, so Cyrillic names compare equal to those written with
// QStringLiteral.
QStringList Paths(std::initializer_list<const char*> paths) {
    QStringList list;
    for (const char* p : paths) {
        list.append(QString::fromUtf8(p));
    }
    return list;
}

TEST(RecentFiles, FifthFileDropsTheOldest) {
    RecentFiles recent;
    EXPECT_FALSE(recent.separatorVisible());
    for (const char* p : {"/a.ksv", "/b.ksv", "/c.ksv", "/d.ksv", "/e.ksv"}) {
        recent.AddRecentFile(QString::fromUtf8(p));
    }
    // The list holds four names: /a.ksv, added first, falls off the bottom when /e.ksv goes on
    // top.
    EXPECT_EQ(recent.items(), Paths({"/e.ksv", "/d.ksv", "/c.ksv", "/b.ksv"}));
    EXPECT_TRUE(recent.separatorVisible());
}

TEST(RecentFiles, KnownFileMovesToTopComparedWithoutCase) {
    RecentFiles recent;
    for (const char* p : {"/x/Печь.ksv", "/b.ksv", "/c.ksv"}) {
        recent.AddRecentFile(QString::fromUtf8(p));
    }
    // Positions count from the top: /c.ksv is 0, /b.ksv is 1 and the first name added is 2. The
    // Cyrillic letters differ in case too, so folding ASCII alone would miss the match.
    EXPECT_EQ(recent.FindRecentFile(QStringLiteral("/X/ПЕЧЬ.KSV")), 2);
    EXPECT_EQ(recent.FindRecentFile(QStringLiteral("/none.ksv")), -1);

    recent.AddRecentFile(QStringLiteral("/X/ПЕЧЬ.KSV"));
    // The entry takes the newly given spelling, and the list stays at three names.
    EXPECT_EQ(recent.items(), Paths({"/X/ПЕЧЬ.KSV", "/c.ksv", "/b.ksv"}));

    // The second argument is the name's current position, here 2, the bottom of the list.
    recent.MoveRecentFileToTop(QStringLiteral("/b.ksv"), 2);
    EXPECT_EQ(recent.items(), Paths({"/b.ksv", "/X/ПЕЧЬ.KSV", "/c.ksv"}));
}

// A folder Qt cannot name is reached through a descriptor of this process: such a name opens
// nothing at the next start, so it is not kept.
TEST(RecentFiles, NameHeldByThisProcessIsNotKept) {
    RecentFiles recent;
    recent.AddRecentFile(QStringLiteral("/a.ksv"));
    recent.AddRecentFile(QStringLiteral("/proc/self/fd/5/plant.ksv"));
    EXPECT_EQ(recent.items(), Paths({"/a.ksv"}));
}

TEST(RecentFiles, SaveNumbersTheMostRecentHighestAndLoadRestoresTheOrder) {
    RecentFiles recent;
    for (const char* p : {"/a.ksv", "/b.ksv", "/c.ksv"}) {
        recent.AddRecentFile(QString::fromUtf8(p));
    }
    test::MemorySettingsStore store;
    recent.SaveRecentFiles(store);
    // Key 0 holds the oldest name, so putting the values on top in ascending order ends with
    // /c.ksv first again.
    EXPECT_EQ(store.values, (QMap<QString, QString>{{QStringLiteral("MRUFiles/2"), "/c.ksv"},
                                                    {QStringLiteral("MRUFiles/1"), "/b.ksv"},
                                                    {QStringLiteral("MRUFiles/0"), "/a.ksv"}}));

    RecentFiles loaded;
    loaded.LoadRecentFiles(store);
    EXPECT_EQ(loaded.items(), recent.items());
}

TEST(RecentFiles, LoadStopsAtTheFirstEmptyValue) {
    test::MemorySettingsStore store;
    store.setValue(QStringLiteral("MRUFiles"), QStringLiteral("0"), QStringLiteral("/old.ksv"));
    store.setValue(QStringLiteral("MRUFiles"), QStringLiteral("1"), QStringLiteral("/new.ksv"));
    store.setValue(QStringLiteral("MRUFiles"), QStringLiteral("2"), QString());
    store.setValue(QStringLiteral("MRUFiles"), QStringLiteral("3"), QStringLiteral("/lost.ksv"));
    RecentFiles recent;
    recent.LoadRecentFiles(store);
    // The list has room for four, so /lost.ksv is absent because of the gap at key 2, not the
    // limit.
    EXPECT_EQ(recent.items(), Paths({"/new.ksv", "/old.ksv"}));
}

TEST(RecentFiles, SaveLeavesNoStaleNamesBehind) {
    test::MemorySettingsStore store;
    // Six stale keys exceed the four-name limit, so clearing only keys 0 to 3 would leave 4 and 5
    // behind.
    for (int n = 0; n < 6; ++n) {
        store.setValue(QStringLiteral("MRUFiles"), QString::number(n),
                       QStringLiteral("/stale%1.ksv").arg(n));
    }
    // A key in another group shows that the clearing stays within MRUFiles.
    store.setValue(QStringLiteral("Other"), QStringLiteral("0"), QStringLiteral("kept"));
    RecentFiles recent;
    recent.AddRecentFile(QStringLiteral("/one.ksv"));
    recent.SaveRecentFiles(store);
    EXPECT_EQ(store.values, (QMap<QString, QString>{{QStringLiteral("MRUFiles/0"), "/one.ksv"},
                                                    {QStringLiteral("Other/0"), "kept"}}));
}

} // namespace
} // namespace ksv

namespace ksv {
namespace {

TEST(QSettingsStore, KeepsTheListBetweenRuns) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Must come before the first store is created, since setPath does not affect existing
    // QSettings objects.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    RecentFiles recent;
    recent.AddRecentFile(QStringLiteral("/проекты/a.ksv"));
    recent.AddRecentFile(QStringLiteral("/проекты/b.ksv"));
    {
        // The inner scope destroys the writing store before the reading one is created, as between
        // two runs.
        QSettingsStore store;
        recent.SaveRecentFiles(store);
    }
    // These names must lead to the same settings that the default constructor wrote, or nothing is
    // found.
    QSettingsStore store(QStringLiteral("Talisk"), QStringLiteral("Talisk Process Manager"));
    EXPECT_EQ(store.value(QStringLiteral("MRUFiles"), QStringLiteral("1")),
              QStringLiteral("/проекты/b.ksv"));
    RecentFiles loaded;
    loaded.LoadRecentFiles(store);
    EXPECT_EQ(loaded.items(), recent.items());
}

} // namespace
} // namespace ksv
