// ksv's web view options: `--web-user` with the password on stdin, and the faults of --web
// said in one line with a non-zero exit.
#include "app_test_support.h"

#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ksv {
namespace {

// Runs ksv with the given bytes as its standard input, which is how passwords reach it; empty
// input stands for a user who supplies none.
KsvRun RunWithInput(const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without either display variable the program cannot lean on a desktop session, so these
    // commands must work on a bare server. The rest of the environment is inherited.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return RunKsvIn(process, environment, arguments, input);
}

TEST(KsvWebUser, AddsListsAndRemovesUsersWithPasswordsFromStdin) {
    QTemporaryDir dir;
    // The conf folder does not exist yet, so the first "add" has to create it.
    const QString file = dir.filePath(QStringLiteral("conf/web-users"));
    const QStringList f{QStringLiteral("--file"), file};
    KsvRun run = RunWithInput(QStringList{"--web-user", "add", "operator"} + f, "long enough 1\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Qt's permission flags are hexadecimal digits, not octal: 0x0070 is the group and 0x0007 the
    // others. A file readable by its group would leave 0x0040 here.
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0077, 0);
    run = RunWithInput(QStringList{"--web-user", "add", "night"} + f, "long enough 2\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = RunWithInput(QStringList{"--web-user", "list"} + f, {});
    // "operator" was added first, yet "night" is listed first: the output is not in order of
    // adding.
    EXPECT_EQ(run.out, "night\noperator\n");

    // Status 2 marks a malformed command, 1 a well-formed one that is refused. "1234567" is one
    // character short of 8, and its newline must not count as the eighth. A password given as an
    // argument is a usage fault.
    const struct {
        QStringList args;
        QByteArray input;
        int status;
        QString said;
    } faults[] = {
        {{"--web-user", "add", "short"}, "1234567\n", 1, "пароль должен быть от 8"},
        {{"--web-user", "add", "nobody"}, {}, 1, "пароль не прочитан"},
        {{"--web-user", "add", "bad name"}, "long enough\n", 2, "неверное имя «bad name»"},
        {{"--web-user", "remove", "ghost"}, {}, 1, "нет пользователя «ghost»"},
        {{"--web-user", "add", "x", "long enough"}, {}, 2, "нужно: ksv --web-user"},
        {{"--web-user"}, {}, 2, "нужно: ksv --web-user"},
    };
    for (const auto& c : faults) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        run = RunWithInput(c.args + f, c.input);
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_TRUE(QString::fromUtf8(run.err).contains(c.said)) << run.err.toStdString();
    }
    run = RunWithInput(QStringList{"--web-user", "remove", "night"} + f, {});
    EXPECT_EQ(run.exitCode, 0);
    // Also shows that none of the refused "add" commands left a user behind.
    run = RunWithInput(QStringList{"--web-user", "list"} + f, {});
    EXPECT_EQ(run.out, "operator\n");
}

TEST(KsvWeb, EachFaultOfTheWebViewIsOneLineAndANonZeroExit) {
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("plant.ksv"));
    SaveFullModel(project);
    const QString users = dir.filePath(QStringLiteral("web-users"));
    ASSERT_EQ(
        RunWithInput({"--web-user", "add", "operator", "--file", users}, "long enough\n").exitCode,
        0);
    // Holds a port chosen by the system for the whole test, so that the "busy" case meets an
    // address in use.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    const QString busy = QStringLiteral("127.0.0.1:%1").arg(taken.serverPort());

    const struct {
        QStringList args;
        int status;
        QString said;
    } cases[] = {
        {{"--web", "bad"}, 2, "неверный адрес «bad» у --web"},
        {{"--web", "1.2.3:80"}, 2, "неверный адрес «1.2.3:80» у --web"},
        {{"--web"}, 2, "у параметра --web нет значения"},
        {{"--web", "0", "--web-cert", "c.pem"}, 2, "--web-cert и --web-key задаются вместе"},
        {{"--web-users", users}, 2, "параметры --web"},
        {{"--web", "0", "--web-users", dir.filePath("none")}, 1, "нет файла пользователей"},
        {{"--web", busy, "--web-users", users}, 1, "адрес уже занят"},
        {{"--web", "0", "--web-users", users, "--web-cert", dir.filePath("c.pem"), "--web-key",
          dir.filePath("k.pem")},
         1,
         "не читается"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The project comes before the options so that a trailing --web really has no value;
        // placed after, the path would be taken for it. No --run-for is given: the fault itself
        // must end the run.
        const KsvRun run = RunWithInput(QStringList{"--headless", project} + c.args, {});
        EXPECT_EQ(run.exitCode, c.status);
        const QStringList lines = QString::fromUtf8(run.err).split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("ksv: ")));
        EXPECT_TRUE(lines.first().contains(c.said)) << run.err.toStdString();
    }

    // Beyond loopback without TLS: a warning at start, and the run goes on.
    const KsvRun open = RunWithInput(
        {"--headless", "--run-for", "1", "--web", "0.0.0.0:0", "--web-users", users, project}, {});
    // Status 0 is not demanded, because the full model contains a device that ends a headless run
    // with 1.
    EXPECT_NE(open.exitCode, -1);
    EXPECT_TRUE(QString::fromUtf8(open.err).contains(QStringLiteral("без TLS")))
        << open.err.toStdString();
    // The match stops at the colon since port 0 lets the system choose the number.
    EXPECT_TRUE(
        QString::fromUtf8(open.out).contains(QStringLiteral("Веб-просмотр: http://0.0.0.0:")));
}

} // namespace
} // namespace ksv
