// The real window: a private Xvfb server, keys sent with xdotool, the
// window's picture compared with what the memory driver draws for the same keys.
#include "need_tool.h"
#include "proc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using testsupport::TempDir;

namespace {

// A program left running in the background, its output going to files.
struct Background {
    pid_t pid = -1;
    int status = -1;

    // Starts args[0] with extra environment; fd keep_fd (if >= 0) stays open as fd 3.
    void start(const std::vector<std::string> &args, const std::vector<std::string> &env,
               const std::string &out, const std::string &err, int keep_fd = -1)
    {
        pid = ::fork();
        if (pid != 0)
            return;
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (keep_fd >= 0)
            ::dup2(keep_fd, 3);
        for (const std::string &v : env)
            ::putenv(const_cast<char *>(v.c_str()));
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }

    // Waits up to seconds for the end; false if still running.
    bool wait(int seconds)
    {
        for (int i = 0; i < seconds * 20 && pid > 0; ++i) {
            int st;
            if (::waitpid(pid, &st, WNOHANG) == pid) {
                status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                pid = -1;
                return true;
            }
            ::usleep(50000);
        }
        return pid < 0;
    }

    ~Background()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// A private X server on a display number it picks itself, large enough for
// the zoomed window after it grows (it keeps its top-left corner, and a
// screenshot loses what lies off the screen).
struct Xvfb {
    Background server;
    std::string display;

    explicit Xvfb(const std::string &dir)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        server.start({"Xvfb", "-displayfd", "3", "-screen", "0", "2048x1536x24", "-nolisten", "tcp"}, {},
                     dir + "/xvfb.out", dir + "/xvfb.err", fds[1]);
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            display = ":" + number;
    }

    ~Xvfb()
    {
        if (server.pid > 0) {
            ::kill(server.pid, SIGTERM);
            server.wait(5);
        }
    }
};

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            nl = text.size();
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

// Waits until the file has count lines (or 20 s have passed).
std::vector<std::string> wait_lines(const std::string &path, size_t count)
{
    std::vector<std::string> got;
    for (int i = 0; i < 400; ++i) {
        got = lines(testsupport::read_file(path));
        if (got.size() >= count)
            break;
        ::usleep(50000);
    }
    return got;
}

// Waits until the file's last line is last (or 20 s have passed); its lines.
std::vector<std::string> wait_for_last(const std::string &path, const std::string &last)
{
    std::vector<std::string> got;
    for (int i = 0; i < 400; ++i) {
        got = lines(testsupport::read_file(path));
        if (!got.empty() && got.back() == last)
            break;
        ::usleep(50000);
    }
    return got;
}

} // namespace

TEST(Window, KeysAndPictureUnderXvfb)
{
    if (!testsupport::need_tool({"Xvfb", "xdotool", "import", "xprop", "/usr/bin/convert"}))
        return;
    TempDir dir;
    Xvfb x(dir.path);
    ASSERT_FALSE(x.display.empty()) << testsupport::read_file(dir / "xvfb.err");
    const std::map<std::string, std::string> xenv = {{"DISPLAY", x.display}};
    auto tool = [&](const std::vector<std::string> &args) {
        auto r = testsupport::run("/usr/bin/env", [&] {
            std::vector<std::string> a = {"/usr/bin/env"};
            a.insert(a.end(), args.begin(), args.end());
            return a;
        }(), xenv, dir.path, "", 30);
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
        return r.out;
    };

    Background echo;
    echo.start({testsupport::bin("keyecho"), "Echo window", "Hello there"},
               {"DISPLAY=" + x.display, "GRX_DRIVER=sdl"}, dir / "out.txt", dir / "err.txt");
    std::string id = tool({"xdotool", "search", "--sync", "--name", "^Echo window$"});
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty());
    tool({"xdotool", "windowfocus", "--sync", id});
    // SDL reads the modifier state when the focus arrives: let that pass first.
    tool({"xdotool", "key", "x"});
    ASSERT_EQ(wait_lines(dir / "out.txt", 1).size(), 1u);

    // Special keys, then fast typing of every printable character.
    tool({"xdotool", "key", "F1", "shift+F10", "F10", "shift+F1", "Tab", "shift+Tab", "Return", "KP_Enter",
          "BackSpace", "Delete", "KP_Delete", "Home", "Up", "Prior", "Left", "Right", "End", "Down", "Next",
          "Insert"});
    std::vector<int> want = {120, 315, 349, 324, 340, 9, 271, 13, 13, 8, 127, 339, 327, 328, 329, 331, 333, 335,
                             336, 337, 338};
    std::string keys = "x F1 S-F10 F10 S-F1 Tab S-Tab Enter Enter BS Del KP-Del Home Up PgUp Left Right End "
                       "Down PgDn Ins";
    std::string typed;
    for (int round = 0; round < 3; ++round)
        for (int c = 32; c < 127; ++c)
            typed += static_cast<char>(c);
    tool({"xdotool", "type", "--delay", "0", typed});
    for (char c : typed) {
        want.push_back(static_cast<unsigned char>(c));
        keys += " #" + std::to_string(static_cast<unsigned char>(c));
    }
    std::vector<std::string> got = wait_lines(dir / "out.txt", want.size());
    ASSERT_EQ(got.size(), want.size()) << testsupport::read_file(dir / "err.txt");
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], std::to_string(want[i])) << "key " << i;

    // The window shows exactly what the memory driver draws after the same
    // keys: its image of the next key read, as P6 of the given size (zoomed
    // by pixel repetition). The last key's drawing is shown just after its
    // code is printed: look again until it matches (20 s at most).
    auto shows_as_memory_run = [&](const std::string &title, const std::string &mem_keys, size_t reads,
                                   const char *header, int zoom) {
        SCOPED_TRACE(title + " after " + std::to_string(reads - 1) + " keys");
        std::vector<std::string> args = {testsupport::bin("keyecho"), title};
        if (title == "Echo window")
            args.push_back("Hello there");
        auto mem = testsupport::run(testsupport::bin("keyecho"), args,
                                    {{"GRX_DRIVER", "memory"}, {"GRX_KEYS", mem_keys}, {"GRX_DUMP", dir / "d"},
                                     {"GRX_DUMP_IMAGES", "1"}},
                                    dir.path);
        EXPECT_EQ(mem.status, 3);
        char name[32];
        std::snprintf(name, sizeof name, "d/%04zu", reads);
        tool({"/usr/bin/convert", dir / (std::string(name) + ".bmp"), "-sample", std::to_string(zoom * 100) + "%",
              "-depth", "8", dir / "mem.ppm"});
        std::string shot, drawn = testsupport::read_file(dir / "mem.ppm");
        EXPECT_EQ(drawn.substr(0, std::strlen(header)), header);
        for (int i = 0; i < 200 && shot != drawn; ++i) {
            ::usleep(i ? 100000 : 0);
            tool({"import", "-window", id, "-depth", "8", dir / "shot.ppm"});
            shot = testsupport::read_file(dir / "shot.ppm");
        }
        EXPECT_TRUE(shot == drawn) << "the window's picture differs from the memory driver's";
        return testsupport::read_file(dir / (std::string(name) + ".txt"));
    };
    std::string dump = shows_as_memory_run("Echo window", keys, want.size() + 1, "P6\n640 476\n255\n", 1);
    EXPECT_NE(dump.find("\n  key 126   "), std::string::npos);
    EXPECT_NE(dump.find("\n  Hello there "), std::string::npos);

    // A rebuilt window takes its new size and shows the new drawing.
    tool({"xdotool", "key", "F9"});
    ASSERT_EQ(wait_lines(dir / "out.txt", want.size() + 1).size(), want.size() + 1);
    shows_as_memory_run("Echo window", keys + " F9", want.size() + 2, "P6\n800 560\n255\n", 1);

    // A window laid over it and taken away: the uncovered part is shown again.
    {
        Background cover;
        cover.start({testsupport::bin("keyecho"), "Cover"}, {"DISPLAY=" + x.display, "GRX_DRIVER=sdl"},
                    dir / "cout.txt", dir / "cerr.txt");
        std::string cid = tool({"xdotool", "search", "--sync", "--name", "^Cover$"});
        cid = cid.substr(0, cid.find('\n'));
        ASSERT_FALSE(cid.empty());
        tool({"xdotool", "windowfocus", "--sync", cid, "key", "Escape"});
        ASSERT_TRUE(cover.wait(10));
        shows_as_memory_run("Echo window", keys + " F9", want.size() + 2, "P6\n800 560\n255\n", 1);
        tool({"xdotool", "windowfocus", "--sync", id});
    }

    // Title on the window and on its icon.
    std::string props = tool({"xprop", "-id", id, "WM_NAME", "WM_ICON_NAME"});
    EXPECT_NE(props.find("WM_NAME(STRING) = \"Echo window\""), std::string::npos) << props;
    EXPECT_NE(props.find("WM_ICON_NAME(STRING) = \"Echo window\""), std::string::npos) << props;

    // Closing the window ends the program normally.
    tool({testsupport::bin("wmclose"), id});
    ASSERT_TRUE(echo.wait(10));
    EXPECT_EQ(echo.status, 0);

    // The zoom doubles the window and every pixel; a termination signal ends
    // the program as usual.
    Background zoomed;
    zoomed.start({testsupport::bin("keyecho"), "Zoomed"}, {"DISPLAY=" + x.display, "GRX_DRIVER=sdl", "GRX_SCALE=2"},
                 dir / "zout.txt", dir / "zerr.txt");
    id = tool({"xdotool", "search", "--sync", "--name", "^Zoomed$"});
    id = id.substr(0, id.find('\n'));
    std::string geometry = tool({"xdotool", "getwindowgeometry", id});
    EXPECT_NE(geometry.find("Geometry: 1280x952"), std::string::npos) << geometry;
    tool({"xdotool", "windowfocus", "--sync", id, "key", "a"});
    ASSERT_EQ(wait_lines(dir / "zout.txt", 1).size(), 1u);
    shows_as_memory_run("Zoomed", "a", 2, "P6\n1280 952\n255\n", 2);
    tool({"xdotool", "key", "F9"});
    ASSERT_EQ(wait_lines(dir / "zout.txt", 2).size(), 2u);
    shows_as_memory_run("Zoomed", "a F9", 3, "P6\n1600 1120\n255\n", 2);
    ::kill(zoomed.pid, SIGTERM);
    ASSERT_TRUE(zoomed.wait(10));
    EXPECT_EQ(zoomed.status, 128 + SIGTERM);
}

// Keys that reach the window while the program is busy arrive in one burst.
// A keypad key with NumLock off gives no text of its own, so its code must
// survive the text of the keys queued after it; with NumLock on it gives its
// character once. Disabled until the window driver looks only at the event
// right after a keypad key (today it drops the key when any text is queued).
TEST(Window, KeypadKeysInABurstOfTypedKeys)
{
    if (!testsupport::need_tool({"Xvfb", "xdotool"}))
        return;
    TempDir dir;
    Xvfb x(dir.path);
    ASSERT_FALSE(x.display.empty()) << testsupport::read_file(dir / "xvfb.err");
    auto xdotool = [&](const std::vector<std::string> &args) {
        std::vector<std::string> a = {"/usr/bin/env", "xdotool"};
        a.insert(a.end(), args.begin(), args.end());
        auto r = testsupport::run("/usr/bin/env", a, {{"DISPLAY", x.display}}, dir.path, "", 30);
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
        return r.out.substr(0, r.out.find('\n'));
    };
    Background echo;
    echo.start({testsupport::bin("keyecho"), "Keypad"}, {"DISPLAY=" + x.display, "GRX_DRIVER=sdl"}, dir / "out.txt",
               dir / "err.txt");
    std::string id = xdotool({"search", "--sync", "--name", "^Keypad$"});
    ASSERT_FALSE(id.empty());
    xdotool({"windowfocus", "--sync", id});
    xdotool({"key", "x"});
    ASSERT_EQ(wait_lines(dir / "out.txt", 1).size(), 1u);
    // Stopped, the program finds every key queued at once when it goes on.
    ::kill(echo.pid, SIGSTOP);
    xdotool({"key", "--delay", "0", "KP_Delete", "a", "KP_Delete", "b", "KP_Enter", "c"});
    xdotool({"key", "Num_Lock"});
    xdotool({"key", "--delay", "0", "KP_Decimal", "a"});
    xdotool({"key", "Num_Lock"});
    ::kill(echo.pid, SIGCONT);
    // A last key after the burst: once its code is there, every key of the
    // burst has been read, and nothing came twice.
    xdotool({"key", "z"});
    const std::vector<std::string> want = {"120", "339", "97", "339", "98", "13", "99", "46", "97", "122"};
    wait_lines(dir / "out.txt", want.size());
    EXPECT_EQ(wait_for_last(dir / "out.txt", "122"), want);
}

TEST(Window, NoDisplayIsOneClearLineAndStatusOne)
{
    struct Case {
        const char *display, *err;
    };
    const Case cases[] = {
        {"\x01unset", "Cannot open the graphics window: no X display (DISPLAY is not set): "},
        {"", "Cannot open the graphics window: no X display (DISPLAY is empty): "},
        {":4093", "Cannot open the graphics window on the X display \":4093\" (DISPLAY): "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        TempDir dir;
        auto r = testsupport::run(testsupport::bin("keyecho"), {testsupport::bin("keyecho")},
                                  {{"DISPLAY", c.display}, {"GRX_DRIVER", "\x01unset"}}, dir.path, "", 20);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// An SDL_VIDEODRIVER left in the environment for other programs (dummy and
// offscreen show nothing) must not give an invisible window that waits for
// keys for ever. Disabled until the window driver insists on the X display.
TEST(Window, InvisibleVideoDriverIsRefused)
{
    for (const char *driver : {"dummy", "offscreen"}) {
        SCOPED_TRACE(driver);
        TempDir dir;
        auto r = testsupport::run(testsupport::bin("keyecho"), {testsupport::bin("keyecho")},
                                  {{"DISPLAY", "\x01unset"}, {"GRX_DRIVER", "\x01unset"}, {"SDL_VIDEODRIVER", driver}},
                                  dir.path, "", 5);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.substr(0, 46), "Cannot open the graphics window: no X display ");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}
