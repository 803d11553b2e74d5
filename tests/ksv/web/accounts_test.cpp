// Users file, password hashes, sessions and the login throttle.
#include <web/login_throttle.h>
#include <web/session_store.h>
#include <web/users_file.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ksv::web {
namespace {

// The mask drops the file type that st_mode also carries. A failed stat, as for a missing file,
// gives -1, which equals no real mode.
int ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Returns void because gtest's ASSERT macros leave the function with a plain return. A failed one
// therefore ends this helper, not the test that called it.
void Write(const QString& path, const QByteArray& text, int mode) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    // Set after the write because the mode of a newly created file depends on the umask: with 022,
    // a wanted 0620 would come out as 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
}

TEST(UsersFile, SavesHashesOnlyWithTheOwnersModeAndReadsThemBack) {
    QTemporaryDir dir;
    // Neither sub nor the file exists yet, so LoadOrEmpty has to accept a missing file and save
    // has to create the directory.
    const QString path = dir.filePath(QStringLiteral("sub/web-users"));
    QString error;
    std::optional<UsersFile> users = UsersFile::LoadOrEmpty(path, &error);
    ASSERT_TRUE(users) << error.toStdString();
    users->set(QStringLiteral("shift.lead"), HashPassword("correct horse"));
    users->set(QStringLiteral("night_1"), HashPassword("battery staple"));
    ASSERT_TRUE(users->save(&error)) << error.toStdString();
    EXPECT_EQ(ModeOf(path), 0600);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains("correct horse"));
    EXPECT_TRUE(text.contains("shift.lead:$argon2id$"));

    const std::optional<UsersFile> again = UsersFile::Load(path, &error);
    ASSERT_TRUE(again) << error.toStdString();
    // shift.lead was set first, yet night_1 is expected first: names come back sorted, not in the
    // order they were set.
    EXPECT_EQ(again->names(),
              (QStringList{QStringLiteral("night_1"), QStringLiteral("shift.lead")}));
    EXPECT_TRUE(VerifyPassword(again->hashOf(QStringLiteral("shift.lead")), "correct horse"));
    EXPECT_FALSE(VerifyPassword(again->hashOf(QStringLiteral("shift.lead")), "battery staple"));
    EXPECT_FALSE(VerifyPassword(again->hashOf(QStringLiteral("nobody")), "correct horse"));
    EXPECT_FALSE(VerifyPassword(QByteArray(), QByteArray()));
}

// Each row breaks one rule alone: the mode rows carry a valid text, the text rows carry the
// accepted mode 0600. The says column is a part of the expected error message.
TEST(UsersFile, RefusesFilesThatAreNoUsersFileOrOpenToOthers) {
    const QByteArray good = "admin:" + HashPassword("long enough") + "\n";
    struct Case {
        const char* what;
        QByteArray text;
        int mode;
        const char* says;
    } cases[] = {
        {"readable by all", good, 0644, "chmod 600"},
        {"writable by the group", good, 0620, "chmod 600"},
        {"a line without a hash", "admin\n", 0600, "строка 1"},
        {"a hash that is not Argon2id", "admin:$2y$10$abc\n", 0600, "строка 1"},
        {"a name with a space", "ad min:" + HashPassword("x") + "\n", 0600, "строка 1"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("web-users"));
        Write(path, c.text, c.mode);
        QString error;
        EXPECT_FALSE(UsersFile::Load(path, &error)) << c.what;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says)))
            << c.what << ": " << error.toStdString();
    }
    // Load, unlike LoadOrEmpty, treats a missing file as an error, and the message names the path.
    QString error;
    EXPECT_FALSE(UsersFile::Load(QStringLiteral("/nonexistent/web-users"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/web-users")));
}

TEST(UsersFile, NamesAreShortPlainWords) {
    // The last name has 26 + 6 = 32 characters, the longest accepted; the last refused one below
    // has 33.
    for (const char* ok :
         {"a", "shift.lead", "night_1", "x-y", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"}) {
        EXPECT_TRUE(IsValidUserName(QString::fromUtf8(ok))) << ok;
    }
    // In the users file a colon separates name and hash and a newline ends the entry, so a name
    // holding either could not be read back.
    for (const char* bad : {"", "with space", "имя", "a:b", "new\nline", "<script>",
                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"}) {
        EXPECT_FALSE(IsValidUserName(QString::fromUtf8(bad))) << bad;
    }
}

TEST(SessionStore, SessionsOutliveARestartButTheFileHoldsNoToken) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state/web-sessions"));
    qint64 now = 1'800'000'000;
    const auto clock = [&now] { return now; };
    QByteArray token;
    {
        // This store is gone at the end of the block, so restarted can know the session from
        // nothing but the file.
        SessionStore store(path, clock);
        token = store.create(QStringLiteral("operator"));
        EXPECT_EQ(token.size(), 43);
        EXPECT_EQ(store.validate(token), QStringLiteral("operator"));
    }
    EXPECT_EQ(ModeOf(path), 0600);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(token));

    SessionStore restarted(path, clock);
    QString error;
    ASSERT_TRUE(restarted.load(&error)) << error.toStdString();
    EXPECT_EQ(restarted.validate(token), QStringLiteral("operator"));
    QByteArray forged = token;
    // Picks a character sure to differ from the first one, so the forgery keeps its length and
    // fails by content; token + token covers a wrong length.
    forged[0] = forged[0] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(restarted.validate(forged));
    EXPECT_FALSE(restarted.validate(QByteArray()));
    EXPECT_FALSE(restarted.validate(token + token));
}

TEST(SessionStore, ASessionEndsUnusedForItsLifetimeAtLogoutOrWithItsUser) {
    qint64 now = 1'800'000'000;
    SessionStore store(QString(), [&now] { return now; });
    const QByteArray kept = store.create(QStringLiteral("a"));
    const QByteArray idle = store.create(QStringLiteral("a"));

    // With L the lifetime, kept is used at L - 10. At L + 10 it has been unused for 20 seconds and
    // lives on, while idle has been unused for L + 10 and has ended.
    now += kSessionLifetimeSeconds - 10;
    EXPECT_TRUE(store.validate(kept)); // used: its lifetime starts again
    now += 20;
    EXPECT_TRUE(store.validate(kept));
    EXPECT_FALSE(store.validate(idle));

    const QByteArray loggedOut = store.create(QStringLiteral("b"));
    const QByteArray removed = store.create(QStringLiteral("c"));
    EXPECT_TRUE(store.validate(loggedOut));
    store.end(loggedOut);
    EXPECT_FALSE(store.validate(loggedOut));

    EXPECT_TRUE(store.validate(removed));
    EXPECT_TRUE(store.endWhere([](const QString& user) { return user == QLatin1String("c"); }));
    EXPECT_FALSE(store.validate(removed));
    EXPECT_TRUE(store.validate(kept));
}

TEST(LoginThrottle, AnAddressIsHeldBackAfterFiveFailuresUntilTheOldestLeavesTheWindow) {
    LoginThrottle throttle;
    const QHostAddress a(QStringLiteral("192.0.2.7"));
    const QHostAddress sameAsMapped(QStringLiteral("::ffff:192.0.2.7"));
    const QHostAddress other(QStringLiteral("192.0.2.8"));
    qint64 t = 1'000'000;
    for (int i = 0; i < LoginThrottle::kFreeFailures; ++i) {
        EXPECT_EQ(throttle.waitFor(a, t), 0) << i;
        // Failures alternate between the IPv4 address and its IPv4-mapped IPv6 form. The limit is
        // reached only if both count as one address; kept apart, each would hold about half.
        throttle.failed(i % 2 == 0 ? a : sameAsMapped, t);
        t += 1000;
    }
    EXPECT_GT(throttle.waitFor(a, t), 0);
    EXPECT_GT(throttle.waitFor(sameAsMapped, t), 0);
    EXPECT_EQ(throttle.waitFor(other, t), 0);
    const qint64 oldest = 1'000'000;
    // The wait runs until the oldest failure is kWindowMs old, and at exactly that moment it is 0.
    EXPECT_EQ(throttle.waitFor(a, t), oldest + LoginThrottle::kWindowMs - t);
    EXPECT_EQ(throttle.waitFor(a, oldest + LoginThrottle::kWindowMs), 0);

    throttle.failed(other, t);
    throttle.succeeded(other);
    EXPECT_EQ(throttle.waitFor(other, t), 0);
}

TEST(LoginThrottle, PasswordChecksAreFewASecondWhoeverAsks) {
    LoginThrottle throttle;
    const qint64 t = 5'000'000;
    for (int i = 0; i < LoginThrottle::kChecksPerSecond; ++i) {
        EXPECT_TRUE(throttle.takeCheck(t + i)) << i;
    }
    // takeCheck gets no address, so the limit is shared by all callers. The check made at t still
    // fills a place at t + 999 and frees it at t + 1000.
    EXPECT_FALSE(throttle.takeCheck(t + 999));
    EXPECT_TRUE(throttle.takeCheck(t + 1000));
}

} // namespace
} // namespace ksv::web
