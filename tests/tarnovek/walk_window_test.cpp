// The search screen in a real window under a private X server: after the
// same keys the window shows exactly the picture that the memory driver draws.
#include "proc.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

bool have(const char *tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

const std::string v4 = "#RNA 18S\n#Eukaryota, V4\n"
                       ">Homo sapiens\nACG-TA-\n"
                       ">Mus musculus\nACG-TA-\n"
                       ">Drosophila melanogaster\nAC--?A?\n"
                       ">Apis mellifera\nAT--CA-\n"
                       ">Caenorhabditis elegans\nGC-GC--\n";

} // namespace

TEST(WalkWindow, ShowsWhatTheMemoryDriverDraws)
{
    for (const char *tool : {"xvfb-run", "Xvfb", "xdotool", "xauth", "import", "/usr/bin/convert"})
        if (!have(tool))
            GTEST_SKIP() << tool << " is not installed";

    testsupport::TempDir dir;
    std::map<std::string, std::string> env = testsupport::make_narv_tree(dir.path);
    testsupport::write_file(dir / "seq/v4.ali", v4);
    testsupport::make_dirs(dir / "work");
    const std::string driver = testsupport::bin("walk_driver");
    const std::vector<std::string> args = {driver, "v4.ali", "Mammalia,Insecta,Nematoda,Cupboard", "0,0,1,1,2",
                                           "fonc"};

    // The memory driver's picture before its fifth key read: the first site,
    // yes highlighted.
    std::map<std::string, std::string> mem = env;
    mem["GRX_DRIVER"] = "memory";
    mem["GRX_KEYS"] = "Enter Down Enter Right";
    mem["GRX_DUMP"] = dir / "dumps";
    mem["GRX_DUMP_IMAGES"] = "1";
    testsupport::make_dirs(dir / "dumps");
    testsupport::RunResult r = testsupport::run(driver, args, mem, dir / "work");
    ASSERT_EQ(r.status, 3) << r.err;
    r = testsupport::run("/usr/bin/convert", {"/usr/bin/convert", dir / "dumps/0005.bmp", "-depth", "8", dir / "mem.ppm"},
                         {}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;

    // The same keys in the window (an x first, which the summary ignores,
    // lets the focus settle); the picture is taken until it matches or
    // five seconds have passed; Escape ends the walk, and one more key the driver.
    std::string script = "cd work\n"
                         "\"$DRIVER\" \"$@\" >../driver.out 2>../driver.err &\n"
                         "pid=$!\n"
                         "id=$(xdotool search --sync --name '^walk driver$' | head -n 1)\n"
                         "xdotool windowfocus --sync \"$id\"\n"
                         "xdotool key --delay 100 x Return Down Return Right\n"
                         "for i in $(seq 50); do\n"
                         "  import -window \"$id\" -depth 8 ../shot.ppm\n"
                         "  cmp -s ../shot.ppm ../mem.ppm && break\n"
                         "  sleep 0.1\n"
                         "done\n"
                         "xdotool key --delay 100 Escape Escape\n"
                         "wait $pid\n"
                         "echo \"status $?\"\n";
    env["GRX_DRIVER"] = "sdl";
    env["DRIVER"] = driver;
    std::vector<std::string> xargs = {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -nolisten tcp",
                                      "/bin/sh", "-c", script, "sh"};
    xargs.insert(xargs.end(), args.begin() + 1, args.end());
    r = testsupport::run("/usr/bin/xvfb-run", xargs, env, dir.path, "", 90);
    EXPECT_EQ(r.out, "status 0\n") << r.err << testsupport::read_file(dir / "driver.err");
    EXPECT_EQ(testsupport::read_file(dir / "driver.err"), "read 0\nstat 0 3\nreturned\n");
    const std::string drawn = testsupport::read_file(dir / "mem.ppm");
    EXPECT_EQ(drawn.substr(0, 15), "P6\n640 476\n255\n");
    EXPECT_TRUE(testsupport::read_file(dir / "shot.ppm") == drawn)
        << "the window's picture differs from the memory driver's";
}
