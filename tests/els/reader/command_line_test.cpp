/*
 * Checks how a command line becomes a start request with a view, a path and a flag for the file
 * command. A table of lines runs through one parameterised test, and joining the arguments is
 * tested by itself. Only "/graph " and "/tabl " in small letters choose a view and switch the file
 * command off; any other line is taken whole as a path for the table.
 */
#include "print_helpers.h"

#include <reader/command_line.h>

#include <gtest/gtest.h>

namespace els {
namespace {

struct CommandLineCase {
    const char* line;
    StartRequest::Show show;
    const char* path;
    bool fileCommandOn;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, ParsesAsTheProcessManagerWritesIt) {
    const CommandLineCase& c = GetParam();
    // Blanks around the line are dropped, but after the switch only one space is, so "/graph
    // /x.ksl" keeps the second as part of the path.
    const StartRequest r = parseCommandLine(QString::fromUtf8(c.line));
    EXPECT_EQ(r.show, c.show);
    EXPECT_EQ(r.path, QString::fromUtf8(c.path));
    EXPECT_EQ(r.fileCommandOn, c.fileCommandOn);
}

using S = StartRequest::Show;
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(CommandLineCase{"/graph /data/line1/02142009.ksl", S::Graph,
                                      "/data/line1/02142009.ksl", false},
                      CommandLineCase{"/tabl /data/line1/02142009.ksl", S::Table,
                                      "/data/line1/02142009.ksl", false},
                      CommandLineCase{"  /graph /my data/Котёл 1/02142009.ksl  ", S::Graph,
                                      "/my data/Котёл 1/02142009.ksl", false},
                      CommandLineCase{"/graph  /x.ksl", S::Graph, " /x.ksl", false},
                      CommandLineCase{"/data/02142009.ksl", S::Table, "/data/02142009.ksl", true},
                      CommandLineCase{"/GRAPH /x.ksl", S::Table, "/GRAPH /x.ksl", true},
                      CommandLineCase{"/graph", S::Table, "/graph", true},
                      CommandLineCase{"", S::Table, "", true}));

TEST(JoinArguments, RejoinsWithSingleSpaces) {
    // An argument with a space in it gets no quotes, which suits the parser: everything after the
    // switch is the path.
    EXPECT_EQ(joinArguments({"/graph", "/a b/02142009.ksl"}), "/graph /a b/02142009.ksl");
    EXPECT_EQ(joinArguments({}), "");
}

} // namespace
} // namespace els
