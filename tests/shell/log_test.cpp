// The log file vorn.log in the working directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include "engine_process.h"

// Returns an empty string when the file cannot be opened.
static std::string read_file(const std::string& name) {
    std::ifstream f(name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// stat also succeeds for a directory, which the test below relies on.
static bool exists(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

// Even an explicit "Log value false" creates no vorn.log.
TEST(Log, OffByDefaultAndNoFileIsMade) {
    TempDir dir;
    std::vector<std::string> out;
    EXPECT_EQ(run_engine({}, {"isready", "setoption name Log value false", "quit"}, out, dir.path()), 0);
    EXPECT_FALSE(exists(dir.file("vorn.log")));
}

// -log truncates the old file, so the earlier line is gone. Each command is logged with "CMD: " in
// front of it, followed by its replies.
TEST(Log, SwitchLogsCommandsAndReplies) {
    TempDir dir;
    std::ofstream(dir.file("vorn.log")) << "left from an earlier run\n";
    std::vector<std::string> out;
    EXPECT_EQ(run_engine({"-log"}, {"isready", "quit"}, out, dir.path()), 0);
    EXPECT_EQ(without_startup(read_file(dir.file("vorn.log"))), "CMD: isready\nreadyok\nCMD: quit\n");
}

TEST(Log, SecondLogTrueKeepsTheFile) {
    TempDir dir;
    std::vector<std::string> out;
    EXPECT_EQ(run_engine({}, {"setoption name Log value true", "isready", "setoption name Log value true", "isready",
                              "setoption name Log value false", "isready", "quit"},
                         out, dir.path()),
              0);
    // The second "true" neither truncates nor reopens; "false" only stops copying.
    EXPECT_EQ(without_startup(read_file(dir.file("vorn.log"))),
              "CMD: isready\nreadyok\nCMD: setoption name Log value true\ninfo string Log set to 1\n"
              "CMD: isready\nreadyok\nCMD: setoption name Log value false\ninfo string Log set to 0\n");
}

TEST(Log, AnOldLogThatCannotBeDeletedIsReported) {
    TempDir dir;
    // A directory of that name cannot be unlinked, whoever runs the test.
    ASSERT_EQ(mkdir(dir.file("vorn.log").c_str(), 0755), 0);
    // A file inside keeps the directory non-empty.
    std::ofstream(dir.file("vorn.log/inside")) << "x";
    std::vector<std::string> out;
    EXPECT_EQ(run_engine({"-log"}, {"isready", "quit"}, out, dir.path()), 0);
    out = without_startup(out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], "info string log file in use.");  // a GUI reads no bare line
    EXPECT_EQ(out[1], "readyok");
}

// The second instance runs to its end while the first still has the log open. Afterwards, commands
// from both sessions must be in the one file.
TEST(Log, TwoInstancesInOneFolderKeepBothSessions) {
    TempDir dir;
    EngineProcess first({"-log"}, dir.path());
    first.send("isready");
    ASSERT_TRUE(first.wait_for_prefix("readyok"));
    std::vector<std::string> out;
    EXPECT_EQ(run_engine({"-log"}, {"debug on", "go depth 1", "quit"}, out, dir.path()), 0);
    first.send("debug on");
    first.send("position startpos moves e2e4");
    first.send("quit");
    EXPECT_EQ(first.finish(), 0);
    const std::string log = read_file(dir.file("vorn.log"));
    EXPECT_NE(log.find("CMD: go depth 1"), std::string::npos) << log;
    EXPECT_NE(log.find("CMD: position startpos moves e2e4"), std::string::npos) << log;
}

// "debug on" is logged like any other command and adds no reply lines of its own.
TEST(Log, DebugTurnsTheCommandEchoOn) {
    TempDir dir;
    std::vector<std::string> out;
    EXPECT_EQ(run_engine({"-log"}, {"debug on", "isready", "quit"}, out, dir.path()), 0);
    EXPECT_EQ(without_startup(read_file(dir.file("vorn.log"))), "CMD: debug on\nCMD: isready\nreadyok\nCMD: quit\n");
}
