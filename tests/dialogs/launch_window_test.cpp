// The launcher in a real window under a private X server: the started
// program gets nothing of the window's display connection, and a failed
// start leaves the window working.
#include "need_tool.h"
#include "screen_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <sys/stat.h>

using namespace dialogs;

namespace {

// Runs the driver's launcher in a window of a private X server and sends
// it keys once the window is up; returns what the script printed.
testsupport::RunResult run_in_window(Tree &tree, const std::string &keys)
{
    std::string script = "\"$DRIVER\" exe 5 tarnovek >driver.out 2>driver.err &\n"
                         "pid=$!\n"
                         "id=$(xdotool search --sync --name '^dialog driver$' | head -n 1)\n"
                         "xdotool windowfocus --sync \"$id\"\n"
                         "xdotool key --delay 100 " + keys + "\n"
                         "wait $pid\n"
                         "echo \"status $?\"\n";
    std::map<std::string, std::string> env = tree.env;
    env["GRX_DRIVER"] = "sdl";
    env["DRIVER"] = testsupport::bin("dialog_driver");
    env["STANDIN_RECORD"] = tree.dir / "record.txt";
    return testsupport::run("/usr/bin/xvfb-run",
                            {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -nolisten tcp", "/bin/sh", "-c",
                             script},
                            env, tree.dir.path, "", 60);
}

} // namespace

TEST(LauncherWindow, DisplayConnectionStaysBehind)
{
    if (!testsupport::need_tool({"xvfb-run", "Xvfb", "xdotool", "xauth"}))
        return;

    Tree tree;
    std::string path = tree.narvexe() + "TESKA";
    testsupport::write_file(path, testsupport::read_file(testsupport::bin("launch_standin")));
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    // TESKA, the one program installed, is the menu's first.
    testsupport::RunResult r = run_in_window(tree, "Return");
    EXPECT_EQ(r.out, "status 0\n") << r.err << testsupport::read_file(tree.dir / "driver.err");
    std::string record = testsupport::read_file(tree.dir / "record.txt");
    EXPECT_EQ(lines_with(record, "arg "), std::multiset<std::string>{"arg " + path});
    EXPECT_EQ(lines_with(record, "env "), lines_with(testsupport::read_file(tree.dir / "env-before.txt"), "env "));
    std::multiset<std::string> fds = lines_with(record, "fd "), own = lines_with(record, "own ");
    ASSERT_EQ(own.size(), 1u);
    fds.erase("fd " + own.begin()->substr(4));
    EXPECT_EQ(fds, (std::multiset<std::string>{"fd 0", "fd 1", "fd 2"}));
}

TEST(LauncherWindow, FailedStartKeepsTheWindow)
{
    if (!testsupport::need_tool({"xvfb-run", "Xvfb", "xdotool", "xauth"}))
        return;

    Tree tree;
    testsupport::write_file(tree.narvexe() + "TESKA", "not a program\n");
    ASSERT_EQ(::chmod((tree.narvexe() + "TESKA").c_str(), 0755), 0);
    // Enter on TESKA, the first (installed) program: the start fails; x
    // closes the warning; Escape is the driver's last key, read from the
    // same window.
    testsupport::RunResult r = run_in_window(tree, "Return x Escape");
    EXPECT_EQ(r.out, "status 0\n") << r.err << testsupport::read_file(tree.dir / "driver.err");
    EXPECT_EQ(testsupport::read_file(tree.dir / "driver.out"), "returned\nwindow 5 10 17 65\n");
    EXPECT_FALSE(testsupport::exists(tree.dir / "record.txt"));
}
