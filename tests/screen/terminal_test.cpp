// The terminal driver in a real terminal: both programs run under tmux (a
// private server per test), keys go in with send-keys, and the pane read
// back with capture-pane -e is compared cell for cell, characters and
// colours, with the memory driver's dump after the same keys. Also: the
// terminal given back at the end (Escape, a signal, a fatal error, the
// launcher), a terminal too small, a resize, and a terminal of 8 colours.
#include "../dialogs/screen_run.h"
#include "grx.h"
#include "need_tool.h"
#include "proc.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using namespace testsupport;

namespace {

const char *const TMUX = "/usr/bin/tmux";


// One cell as a terminal shows it: the character (UTF-8) and its colours
// (0..15; -1 for the terminal's default), bold.
struct TermCell {
    std::string ch = " ";
    int fg = -1, bg = -1;
    bool bold = false;
};
typedef std::vector<std::vector<TermCell>> TermScreen;

using dialogs::Dump;

// The colour (0..15) of a dump's cell, from its row of hex digits; 0-based.
int colour(const std::vector<std::string> &codes, int r, int c)
{
    return std::stoi(codes[static_cast<size_t>(r)].substr(static_cast<size_t>(c), 1), nullptr, 16);
}

// The cells of capture-pane -p -e, rows x cols (cells it leaves out are blanks).
TermScreen parse_capture(const std::string &text, int cols, int rows)
{
    TermScreen s(static_cast<size_t>(rows), std::vector<TermCell>(static_cast<size_t>(cols)));
    int fg = -1, bg = -1;
    bool bold = false;
    int r = 0, c = 0;
    for (size_t i = 0; i < text.size() && r < rows;) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            ++r;
            c = 0;
            ++i;
            continue;
        }
        if (b == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
            size_t end = text.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
            if (end == std::string::npos)
                break;
            if (text[end] == 'm') {
                std::vector<int> p;
                std::string body = text.substr(i + 2, end - i - 2);
                std::stringstream ps(body);
                std::string item;
                while (std::getline(ps, item, ';'))
                    p.push_back(item.empty() ? 0 : std::stoi(item));
                if (p.empty())
                    p.push_back(0);
                for (size_t k = 0; k < p.size(); ++k) {
                    int v = p[k];
                    if (v == 0) {
                        fg = bg = -1;
                        bold = false;
                    } else if (v == 1) {
                        bold = true;
                    } else if (v == 22) {
                        bold = false;
                    } else if (v >= 30 && v <= 37) {
                        fg = v - 30;
                    } else if (v == 39) {
                        fg = -1;
                    } else if (v >= 40 && v <= 47) {
                        bg = v - 40;
                    } else if (v == 49) {
                        bg = -1;
                    } else if (v >= 90 && v <= 97) {
                        fg = v - 90 + 8;
                    } else if (v >= 100 && v <= 107) {
                        bg = v - 100 + 8;
                    } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
                        (v == 38 ? fg : bg) = p[k + 2];
                        k += 2;
                    }
                }
            }
            i = end + 1;
            continue;
        }
        size_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        if (c < cols) {
            TermCell &k = s[r][c];
            k.ch = text.substr(i, n);
            k.fg = fg;
            k.bg = bg;
            k.bold = bold;
        }
        ++c;
        i += n;
    }
    return s;
}

// The terminal's colour number (ANSI order) of an EGA colour.
int ansi_of(int ega)
{
    static const int base[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return base[ega & 7] + (ega & 8);
}

bool is_box(const std::string &ch)
{
    // U+2500..U+257F: E2 94 80 .. E2 95 BF
    return ch.size() == 3 && static_cast<unsigned char>(ch[0]) == 0xe2 &&
           (static_cast<unsigned char>(ch[1]) == 0x94 || static_cast<unsigned char>(ch[1]) == 0x95);
}

// A rectangle of cells (0-based, inclusive) left out of the comparison.
struct Mask {
    int r1, c1, r2, c2;
};

// The differences between the terminal and the dump, "" when none. With
// eight colours, bright foregrounds are bold and bright backgrounds their
// dark hue.
std::string differences(const TermScreen &t, const Dump &d, const std::vector<Mask> &masks, bool eight = false)
{
    std::ostringstream out;
    int shown = 0;
    for (int r = 0; r < d.rows; ++r)
        for (int c = 0; c < d.cols; ++c) {
            bool masked = false;
            for (const Mask &m : masks)
                masked = masked || (r >= m.r1 && r <= m.r2 && c >= m.c1 && c <= m.c2);
            if (masked)
                continue;
            const char ch = d.text[static_cast<size_t>(r)][static_cast<size_t>(c)];
            const int fg = colour(d.fg, r, c), bg = colour(d.bg, r, c);
            const TermCell &v = t[r][c];
            int want_bg = eight ? ansi_of(bg & 7) : ansi_of(bg);
            int want_fg = eight ? ansi_of(fg & 7) : ansi_of(fg);
            bool ok;
            if (ch == ' ')
                ok = (v.ch == " " || is_box(v.ch)) && v.bg == want_bg;
            else if (ch == '?')
                ok = v.bg == want_bg && (v.ch == "?" || static_cast<unsigned char>(v.ch[0]) >= 0x80);
            else
                ok = v.ch == std::string(1, ch) && v.fg == want_fg && v.bg == want_bg &&
                     (!eight || v.bold == (fg >= 8));
            if (!ok && shown++ < 8)
                out << "row " << r + 1 << " col " << c + 1 << ": dump '" << ch << "' fg " << fg << " bg " << bg
                    << ", terminal '" << v.ch << "' fg " << v.fg << " bg " << v.bg << (v.bold ? " bold" : "")
                    << "\n";
        }
    if (shown > 8)
        out << "... " << shown - 8 << " more\n";
    return out.str();
}

std::string plain_text(const TermScreen &t)
{
    std::string s;
    for (const auto &row : t) {
        for (const TermCell &k : row)
            s += k.ch;
        s += '\n';
    }
    return s;
}

// A private tmux server with one pane that runs a command; the pane stays
// after the command ends so that its last screen and status can be read.
struct Tmux {
    std::string socket;
    std::string cwd;
    std::map<std::string, std::string> env;

    Tmux(const std::string &work, const std::string &command, int cols, int rows,
         const std::string &term = "tmux-256color")
    {
        static std::atomic<int> counter{0};
        socket = "narv-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        cwd = work;
        env["LC_ALL"] = "C.UTF-8";
        env["TMUX"] = "\x01unset";
        std::string conf = work + "/.tmux-" + socket + ".conf";
        write_file(conf, "set -g status off\nset -g remain-on-exit on\nset -g default-terminal " + term +
                             "\nset -g escape-time 10\n");
        RunResult r = tmux({"-f", conf, "new-session", "-d", "-x", std::to_string(cols), "-y",
                            std::to_string(rows), command});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    ~Tmux() { tmux({"kill-server"}); }

    RunResult tmux(std::vector<std::string> args)
    {
        args.insert(args.begin(), {TMUX, "-L", socket});
        return run(TMUX, args, env, cwd, "", 20);
    }
    void keys(const std::vector<std::string> &names)
    {
        for (const std::string &k : names) {
            tmux({"send-keys", "-t", "0", k});
            // A lone Escape must not run into the next key's sequence.
            if (k == "Escape")
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    }
    std::string capture() { return tmux({"capture-pane", "-p", "-e", "-t", "0"}).out; }
    // The text only, lines that ran on joined.
    std::string text() { return tmux({"capture-pane", "-p", "-J", "-t", "0"}).out; }
    std::string show(const std::string &format) { return tmux({"display", "-p", "-t", "0", format}).out; }
    void resize(int cols, int rows)
    {
        tmux({"resize-window", "-t", "0", "-x", std::to_string(cols), "-y", std::to_string(rows)});
    }
    // Waits until done(capture) holds or 10 seconds pass; the last capture.
    template <class F> std::string wait_for(F done)
    {
        std::string text;
        for (int i = 0; i < 200; ++i) {
            text = capture();
            if (done(text))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return text;
    }
    // Waits until the screen shows needle; the last capture.
    std::string wait_text(const std::string &needle)
    {
        return wait_for([&](const std::string &s) { return s.find(needle) != std::string::npos; });
    }
    // Waits for the program's end: the script then says "[status N]".
    bool wait_end() { return wait_text("[status ").find("[status ") != std::string::npos; }
};

// GRX_KEYS tokens as tmux key names.
std::string tmux_key(const std::string &k)
{
    static const std::map<std::string, std::string> names = {
        {"Esc", "Escape"}, {"PgUp", "PPage"}, {"PgDn", "NPage"}, {"BS", "BSpace"}, {"Del", "DC"},
        {"Ins", "IC"}, {"S-Tab", "BTab"}};
    auto it = names.find(k);
    return it == names.end() ? k : it->second;
}

// GRX_KEYS text as the tmux key names to send.
std::vector<std::string> tmux_keys(const std::string &keys)
{
    std::vector<std::string> out;
    std::istringstream in(keys);
    std::string k;
    while (in >> k)
        out.push_back(tmux_key(k));
    return out;
}

// The folder of one program's runs: NARV and NARVEXE on copies of the
// examples, a working folder, and a script that runs the program there.
struct Scene {
    TempDir dir;
    std::map<std::string, std::string> env;
    std::string work;

    std::string program;

    explicit Scene(const std::string &name) : program(name) { fill(); }

    // The same folder as new, for a second run that must show the same paths.
    void reset()
    {
        EXPECT_EQ(std::system(("rm -rf '" + dir.path + "'/* '" + dir.path + "'/.[!.]*").c_str()), 0);
        fill();
    }

    void fill()
    {
        make_dirs(dir / "narv");
        make_dirs(dir / "narvexe");
        work = dir / "work";
        make_dirs(work);
        std::string cp = "cp -r " + source("examples/seq") + " " + dir.path + "/ && cp -r " +
                         source("examples/narv/data") + " " + dir.path + "/narv/ && cp " +
                         source("examples/narvexe") + "/* " + dir.path + "/narvexe/";
        if (program == "kestrovane")
            cp += " && cp " + source("examples/trees") + "/* " + work + "/";
        EXPECT_EQ(std::system(cp.c_str()), 0);
        env["NARV"] = dir.path;
        env["NARVEXE"] = dir.path;
        write_file(dir / "run.sh", "#!/bin/sh\ncd '" + work + "'\nexport NARV='" + dir.path + "' NARVEXE='" +
                                       dir.path + "' LC_ALL=C.UTF-8\nunset DISPLAY GRX_DRIVER\n'" + bin(program) +
                                       "' \"$@\"\necho \"[status $?]\"\nexec sleep 3600\n");
        ::chmod((dir / "run.sh").c_str(), 0755);
    }

    // The last screen of a memory run with these keys.
    Dump memory(const std::string &program, const std::string &keys)
    {
        dialogs::Session s = dialogs::run_screens({bin(program)}, env, work, keys, dialogs::next_dump_dir(dir.path));
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        return s.dumps.empty() ? Dump() : s.last();
    }
};

struct ScreenCase {
    const char *what;
    const char *keys; // GRX_KEYS tokens
};

// The clock in the corner of both choosers: the time differs between runs.
std::vector<Mask> clock_mask(const Dump &d)
{
    return {{d.rows - 2, d.cols - 21, d.rows - 2, d.cols - 2}};
}

// Runs each case in the memory screen and under tmux (80 x 34) and compares.
void compare_screens(const std::string &program, const std::vector<ScreenCase> &cases,
                     const std::string &term = "tmux-256color")
{
    const bool eight = term == "screen";
    for (const ScreenCase &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.keys);
        Scene scene(program);
        Dump want = scene.memory(program, c.keys);
        ASSERT_EQ(want.cols, 80);
        ASSERT_EQ(want.rows, 34);
        // The memory run wrote its files: the folder as new for the terminal.
        scene.reset();
        Tmux t(scene.work, scene.dir / "run.sh", 80, 34, term);
        t.wait_text("ESCAPE:Exit");
        t.keys(tmux_keys(c.keys));
        std::vector<Mask> masks = clock_mask(want);
        std::string text = t.wait_for([&](const std::string &s) {
            return differences(parse_capture(s, 80, 34), want, masks, eight).empty();
        });
        TermScreen got = parse_capture(text, 80, 34);
        std::string diff = differences(got, want, masks, eight);
        EXPECT_EQ(diff, "") << plain_text(got);
        if (want.cursor_row > 0) {
            EXPECT_EQ(t.show("#{cursor_flag} #{cursor_y} #{cursor_x}"),
                      "1 " + std::to_string(want.cursor_row - 1) + " " + std::to_string(want.cursor_col - 1) + "\n");
        }
        EXPECT_EQ(t.capture().find("[status "), std::string::npos) << plain_text(got);
    }
}

TEST(TerminalScreens, TarnovekLikeTheMemoryScreen)
{
    if (!need_tool({TMUX}))
        return;
    compare_screens("tarnovek", {
                                    {"chooser", "Down"},
                                    {"summary", "Down Enter"},
                                    {"statistics and function menu", "Down Enter Enter"},
                                    {"walk", "Down Enter Enter Down Enter Right"},
                                    {"walk, next site", "Down Enter Enter Down Enter Right Enter Left"},
                                    {"walk, back and to the end", "Down Enter Enter Down Enter Enter BS End"},
                                    {"walk, a position asked", "Down Enter Enter Down Enter g 2"},
                                    {"shared indels", "Enter Enter Down Down Enter Down"},
                                    {"shared indel shown", "Enter Enter Down Down Enter Enter"},
                                    {"shared indel shown, scrolled", "Enter Enter Down Down Enter Down Enter Down"},
                                    {"frames", "F3 Down"},
                                    {"species groups", "F4 Down"},
                                    {"new species-group file, cursor in the field", "F4 Up Enter a b"},
                                    {"help, second page", "F1 F8"},
                                    {"launcher", "F2 Down"},
                                    {"exit question", "Esc"},
                                });
}

TEST(TerminalScreens, KestrovaneLikeTheMemoryScreen)
{
    if (!need_tool({TMUX}))
        return;
    compare_screens("kestrovane", {
                                      {"chooser", "Down Down"},
                                      {"mode menu", "Down Down Enter Down"},
                                      {"help", "F1"},
                                  });
}

// TERM=screen has 8 colours: bright foregrounds in bold, bright backgrounds dark.
TEST(TerminalScreens, EightColours)
{
    if (!need_tool({TMUX}))
        return;
    compare_screens("tarnovek", {{"walk", "Down Enter Enter Down Enter Right"}}, "screen");
}

TEST(TerminalScreens, FramesAreBoxDrawing)
{
    if (!need_tool({TMUX}))
        return;
    Scene live("tarnovek");
    Tmux t(live.work, live.dir / "run.sh", 80, 34);
    std::string text = t.wait_text("ESCAPE:Exit");
    TermScreen s = parse_capture(text, 80, 34);
    // The frame over the whole screen and the rule under row 6 that meets its sides.
    EXPECT_EQ(s[0][0].ch, "\u250c");
    EXPECT_EQ(s[0][40].ch, "\u2500");
    EXPECT_EQ(s[0][79].ch, "\u2510");
    EXPECT_EQ(s[10][0].ch, "\u2502");
    EXPECT_EQ(s[5][0].ch, "\u251c");
    EXPECT_EQ(s[5][79].ch, "\u2524");
    EXPECT_EQ(s[33][0].ch, "\u2514");
    EXPECT_EQ(s[33][79].ch, "\u2518");
    EXPECT_EQ(s[0][0].fg, 7); // light grey
}

// Escape and Yes: the program ends with status 0 and the terminal is as it
// was: the normal screen, the cursor shown, the shell's next line below.
TEST(TerminalEnds, EscapeGivesTheTerminalBack)
{
    if (!need_tool({TMUX}))
        return;
    for (const char *program : {"tarnovek", "kestrovane"}) {
        SCOPED_TRACE(program);
        Scene live(program);
        Tmux t(live.work, live.dir / "run.sh", 80, 34);
        t.wait_text("ESCAPE:Exit");
        EXPECT_EQ(t.show("#{alternate_on}"), "1\n");
        t.keys({"Escape", "y"});
        ASSERT_TRUE(t.wait_end()) << t.capture();
        EXPECT_EQ(t.show("#{alternate_on} #{cursor_flag}"), "0 1\n");
        EXPECT_NE(t.capture().find("[status 0]"), std::string::npos) << t.capture();
    }
}

// A report sent to the standard output while the screen is shown appears
// on the terminal once the program has given it back.
TEST(TerminalEnds, ReportToStandardOutputComesAfterTheScreen)
{
    if (!need_tool({TMUX}))
        return;
    Scene live("tarnovek");
    Tmux t(live.work, live.dir / "run.sh", 80, 34);
    t.wait_text("ESCAPE:Exit");
    // F5: the report channel, the standard output; then one site printed.
    t.keys({"F5", "Down", "Enter", "Down", "Enter", "Enter", "Down", "Enter", "Right", "Enter", "Escape"});
    t.wait_text("ESCAPE:Exit");
    t.keys({"Escape", "y"});
    ASSERT_TRUE(t.wait_end()) << t.capture();
    std::string text = t.capture();
    EXPECT_NE(text.find("Here is the list of"), std::string::npos) << text;
    EXPECT_LT(text.find("Here is the list of"), text.find("[status 0]")) << text;
    EXPECT_EQ(t.show("#{alternate_on}"), "0\n");
}

// Killed by TERM or HUP: the terminal is given back, then the usual death.
TEST(TerminalEnds, SignalsGiveTheTerminalBack)
{
    if (!need_tool({TMUX}))
        return;
    for (int sig : {15, 1, 2}) {
        SCOPED_TRACE(sig);
        Scene live("tarnovek");
        Tmux t(live.work, live.dir / "run.sh", 80, 34);
        t.wait_text("ESCAPE:Exit");
        std::string pid = t.show("#{pane_pid}");
        // The shell's child: the program.
        std::string kill = "pkill -" + std::to_string(sig) + " -P " + pid.substr(0, pid.size() - 1) + " -x tarnovek";
        ASSERT_EQ(std::system(kill.c_str()), 0);
        ASSERT_TRUE(t.wait_end()) << t.capture();
        std::string text = t.capture();
        EXPECT_NE(text.find("[status " + std::to_string(128 + sig) + "]"), std::string::npos) << text;
        EXPECT_EQ(t.show("#{alternate_on} #{cursor_flag}"), "0 1\n");
    }
}

// A signal in the middle of a rewrite, while the screen is shown: the
// terminal is given back and the temporary file of the new alignment is
// removed, both (the preloaded fault library sends SIGTERM just before the
// backup's link, when the new text is written beside the alignment).
TEST(TerminalEnds, SignalDuringARewriteRemovesItsTemporaryFile)
{
    if (!need_tool({TMUX}))
        return;
    Scene live("tarnovek");
    std::string before = read_file(live.dir / "seq/ef1a.ali");
    write_file(live.dir / "fault.sh", "#!/bin/sh\nexport NARV_FAULT=link:1:term LD_PRELOAD='" NARV_FAULT_LIB
                                      "' ASAN_OPTIONS=verify_asan_link_order=0\nexec '" +
                                          (live.dir / "run.sh") + "'\n");
    ::chmod((live.dir / "fault.sh").c_str(), 0755);
    Tmux t(live.work, live.dir / "fault.sh", 80, 34);
    t.wait_text("ESCAPE:Exit");
    // ef1a.ali read and confirmed, then the removal of its all-gap columns: Yes.
    t.keys({"Enter", "Enter", "Enter", "Left", "Enter"});
    ASSERT_TRUE(t.wait_end()) << t.capture();
    EXPECT_NE(t.capture().find("[status 143]"), std::string::npos) << t.capture();
    EXPECT_EQ(t.show("#{alternate_on} #{cursor_flag}"), "0 1\n");
    RunResult left = run("/bin/sh", {"/bin/sh", "-c", "ls -A '" + (live.dir / "seq") + "'"}, {}, live.dir.path);
    EXPECT_EQ(left.out, "ef1a.ali\nrrn18s.ali\nsmall.ali\n");
    EXPECT_EQ(read_file(live.dir / "seq/ef1a.ali"), before);
}

// A fatal error: its message stays on the terminal once it is given back.
TEST(TerminalEnds, FatalErrorMessageAfterTheScreen)
{
    if (!need_tool({TMUX}))
        return;
    Scene live("tarnovek");
    // The frame that korda.ref names, malformed: fatal once the screen is up.
    write_file(live.dir / "narvexe/eukarya.fra", "version\n(A,B\n");
    Tmux t(live.work, live.dir / "run.sh", 80, 34);
    ASSERT_TRUE(t.wait_end()) << t.capture();
    std::string text = t.text();
    EXPECT_NE(text.find("The program has encountered the following FATAL ERROR :"), std::string::npos) << text;
    EXPECT_NE(text.find("eukarya.fra is malformed"), std::string::npos) << text;
    EXPECT_NE(text.find("[status 1]"), std::string::npos) << text;
    EXPECT_EQ(t.show("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

// A TERM unknown here is named in its message, its controls written out:
// ESC, BEL and a raw CSI (0x9b) would retitle the terminal.
TEST(TerminalEnds, UnknownTermNamedWithoutItsControls)
{
    if (!need_tool({TMUX}))
        return;
    Scene live("kestrovane");
    write_file(live.dir / "term.sh", "#!/bin/sh\ncd '" + live.work + "'\nexport NARV='" + live.dir.path +
                                         "' NARVEXE='" + live.dir.path +
                                         "' LC_ALL=C.UTF-8\nunset DISPLAY\nexport GRX_DRIVER=terminal\n"
                                         "TERM=\"$(printf 'x\\033]2;pwned\\007\\233')\" '" +
                                         bin("kestrovane") + "' 2>err.txt\necho \"[status $?]\"\nexec sleep 3600\n");
    ::chmod((live.dir / "term.sh").c_str(), 0755);
    Tmux t(live.work, live.dir / "term.sh", 80, 34);
    ASSERT_TRUE(t.wait_end()) << t.capture();
    EXPECT_NE(t.text().find("[status 1]"), std::string::npos) << t.text();
    EXPECT_EQ(read_file(live.work + "/err.txt"),
              "Cannot use the terminal: the terminal type \"x^[]2;pwned^GM-^[\" (TERM) is not known here\n");
}

// Terminals that cannot move their cursor are refused before any screen is
// drawn, with the terminals that work and the window's driver named.
TEST(TerminalEnds, TerminalWithoutCursorAddressingRefused)
{
    if (!need_tool({TMUX}))
        return;
    for (const char *term : {"dumb"}) {
        SCOPED_TRACE(term);
        Scene live("tarnovek");
        write_file(live.dir / "term.sh", "#!/bin/sh\ncd '" + live.work + "'\nexport NARV='" + live.dir.path +
                                             "' NARVEXE='" + live.dir.path +
                                             "' LC_ALL=C.UTF-8\nunset DISPLAY\nexport GRX_DRIVER=terminal\n"
                                             "TERM=" + term + " '" + bin("tarnovek") +
                                             "' 2>err.txt\necho \"[status $?]\"\nexec sleep 3600\n");
        ::chmod((live.dir / "term.sh").c_str(), 0755);
        Tmux t(live.work, live.dir / "term.sh", 80, 34);
        ASSERT_TRUE(t.wait_end()) << t.capture();
        EXPECT_NE(t.text().find("[status 1]"), std::string::npos) << t.text();
        EXPECT_EQ(read_file(live.work + "/err.txt"),
                  std::string("Cannot use the terminal: the terminal type \"") + term +
                      "\" (TERM) cannot move its cursor. The screens need a terminal with cursor addressing, "
                      "such as xterm, tmux, screen, linux or vt100 (TERM=xterm-256color in most terminal "
                      "windows), or the window on an X display: GRX_DRIVER=window\n");
        // Nothing of the session was begun: no report made.
        EXPECT_FALSE(exists(live.work + "/tarnovek.out"));
    }
}

// F2 replaces the program by another one, which finds the terminal sane.
TEST(TerminalEnds, LauncherGivesTheTerminalBackBeforeTheNewProgram)
{
    if (!need_tool({TMUX}))
        return;
    Scene live("tarnovek");
    write_file(live.dir / "narvexe/VELM", "#!/bin/sh\nstty -a | tr ' ' '\\n' | grep -x -e icanon -e echo\necho velm started\n");
    ::chmod((live.dir / "narvexe/VELM").c_str(), 0755);
    Tmux t(live.work, live.dir / "run.sh", 80, 34);
    t.wait_text("ESCAPE:Exit");
    t.keys({"F2", "Enter"});
    ASSERT_TRUE(t.wait_end()) << t.capture();
    std::string text = t.capture();
    EXPECT_NE(text.find("icanon\necho\nvelm started"), std::string::npos) << text;
    EXPECT_EQ(t.show("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

// A start refused leaves the report of an earlier run as it was, and makes
// none when there is none.
TEST(TerminalSize, TooSmallAtStart)
{
    if (!need_tool({TMUX}))
        return;
    for (const std::string &earlier : {std::string(), std::string("an earlier report\n")}) {
        SCOPED_TRACE(earlier.empty() ? "no report" : "a report");
        Scene live("tarnovek");
        if (!earlier.empty())
            write_file(live.work + "/tarnovek.out", earlier);
        Tmux t(live.work, live.dir / "run.sh", 70, 15);
        ASSERT_TRUE(t.wait_end()) << t.capture();
        // The pane is 70 columns wide: the message's lines run on.
        std::string text = t.text();
        EXPECT_NE(
            text.find("The terminal has 70 columns and 15 rows: the screens need at least 80 columns and 20 rows."),
            std::string::npos)
            << text;
        EXPECT_NE(text.find("[status 1]"), std::string::npos) << text;
        EXPECT_EQ(exists(live.work + "/tarnovek.out"), !earlier.empty());
        if (!earlier.empty()) {
            EXPECT_EQ(read_file(live.work + "/tarnovek.out"), earlier);
        }
    }
}

// A session writing its report while something else happens to the file:
// another session's start empties it (the same file: the entries that follow
// are in it), another program puts a file of its own in its place, or it is
// removed (a warning, and the entries go to the tarnovek.out of now).
TEST(TerminalReport, ASessionsReportIsNeverLostSilently)
{
    if (!need_tool({TMUX}))
        return;
    struct Case {
        const char *what;
        char action;        // 'e' emptied by a second session's start, 'r' replaced, 'd' removed
        std::string before; // what tarnovek.out holds before the session's second entry
        bool warned;
    };
    const Case cases[] = {
        {"emptied by another session's start", 'e', "", false},
        {"replaced by another program", 'r', "another program's file\n", true},
        {"removed", 'd', "", true},
    };
    const std::string warning = "The report file tarnovek.out was removed or replaced by another program";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene live("tarnovek");
        const std::string report = live.work + "/tarnovek.out";
        auto wait_report = [&](size_t entries) {
            std::string text;
            for (int i = 0; i < 200; ++i) {
                text = exists(report) ? read_file(report) : "";
                size_t n = 0;
                for (size_t at = text.find("FILE "); at != std::string::npos; at = text.find("FILE ", at + 1))
                    n++;
                if (n == entries)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return text;
        };
        Tmux t(live.work, live.dir / "run.sh", 80, 34);
        t.wait_text("ESCAPE:Exit");
        // rrn18s.ali, the search, the first site printed.
        t.keys(tmux_keys("Down Enter Enter Down Enter Right Enter"));
        const std::string first = wait_report(1);
        ASSERT_EQ(first.find("FILE "), 0u) << first;
        struct stat st = {};
        ::stat(report.c_str(), &st);
        if (c.action == 'e') {
            // The second session empties the report at its start (y), and leaves.
            dialogs::Session b = dialogs::run_screens({bin("tarnovek")}, live.env, live.work, "y Esc Left Enter",
                                                      dialogs::next_dump_dir(live.dir.path));
            EXPECT_EQ(b.run.status, 0) << b.run.err;
            EXPECT_TRUE(b.shows("The report file tarnovek.out holds entries. Empty it?"));
            struct stat now = {};
            ::stat(report.c_str(), &now);
            EXPECT_EQ(now.st_ino, st.st_ino);
        } else if (c.action == 'r') {
            write_file(live.work + "/other.out", c.before);
            ASSERT_EQ(::rename((live.work + "/other.out").c_str(), report.c_str()), 0);
        } else {
            ASSERT_EQ(::unlink(report.c_str()), 0);
        }
        EXPECT_EQ(exists(report) ? read_file(report) : "", c.before);
        // The second site printed.
        t.keys(tmux_keys("Right Enter"));
        const std::string second = wait_report(1);
        ASSERT_EQ(second.substr(0, c.before.size()), c.before);
        EXPECT_EQ(second.find("FILE "), c.before.size()) << second;
        EXPECT_EQ(second.find(first), std::string::npos);
        std::string screen = c.warned ? t.wait_text(warning) : t.text();
        EXPECT_EQ(screen.find(warning) != std::string::npos, c.warned) << screen;
    }
}

// A resize lays the screen out again at the new size, in the chooser and in
// the walk, the place kept; smaller than 80 x 20 shows a notice until the
// terminal is large enough again.
TEST(TerminalSize, ResizeLaysTheScreenOutAgain)
{
    if (!need_tool({TMUX}))
        return;
    struct Case {
        const char *what, *before, *after;
        int cols, rows;
    };
    const Case cases[] = {
        {"chooser", "Down", "Down", 100, 40},
        {"walk", "Down Enter Enter Down Enter Right", "", 120, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene("tarnovek");
        std::string size = std::to_string(c.cols) + "x" + std::to_string(c.rows);
        Dump want = scene.memory("tarnovek", std::string(c.before) + " Resize=" + size + " " + c.after);
        ASSERT_EQ(want.cols, c.cols);
        ASSERT_EQ(want.rows, c.rows);
        scene.reset();
        Tmux t(scene.work, scene.dir / "run.sh", 80, 34);
        t.wait_text("ESCAPE:Exit");
        t.keys(tmux_keys(c.before));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Too small first: the notice.
        t.resize(60, 10);
        std::string notice = t.wait_text("The terminal is 60 x 10");
        EXPECT_NE(notice.find("The terminal is 60 x 10:"), std::string::npos) << notice;
        EXPECT_NE(notice.find("make it at least 80 columns by 20 rows."), std::string::npos) << notice;
        t.resize(c.cols, c.rows);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t.keys(tmux_keys(c.after));
        std::vector<Mask> masks = clock_mask(want);
        std::string text = t.wait_for([&](const std::string &s) {
            return differences(parse_capture(s, c.cols, c.rows), want, masks).empty();
        });
        EXPECT_EQ(differences(parse_capture(text, c.cols, c.rows), want, masks), "")
            << plain_text(parse_capture(text, c.cols, c.rows));
        // The walk's row names and keys are drawn again with the site.
        if (std::string(c.what) == "walk") {
            EXPECT_NE(plain_text(parse_capture(text, c.cols, c.rows)).find("ESCAPE:end of the walk"), std::string::npos);
        }
    }
}

// Shift+F10 in a terminal: the size follows the terminal, nothing to set.
TEST(TerminalSize, ShiftF10SaysTheSizeFollowsTheTerminal)
{
    if (!need_tool({TMUX}))
        return;
    Scene live("tarnovek");
    Tmux t(live.work, live.dir / "run.sh", 80, 34);
    t.wait_text("ESCAPE:Exit");
    t.keys({"S-F10"});
    std::string text = t.wait_text("resize the terminal");
    EXPECT_NE(text.find("In a terminal the screen takes the terminal's size: resize the terminal"), std::string::npos)
        << text;
    // qor.sys is untouched.
    EXPECT_EQ(read_file(live.dir / "narv/data/qor.sys"), read_file(source("examples/narv/data/qor.sys")));
}

} // namespace

namespace {

// The bytes of a text as send-keys -H arguments.
std::vector<std::string> hex_bytes(const std::string &text)
{
    std::vector<std::string> out;
    char h[4];
    for (unsigned char b : text) {
        std::snprintf(h, sizeof h, "%02x", b);
        out.push_back(h);
    }
    return out;
}

// The keys of the common terminals, as the bytes they send, give the codes
// of the window (keyecho prints each code it reads; the lines come out once
// the terminal is given back). F11 and F12 give nothing, as in the window.
TEST(TerminalKeys, CommonTerminalsGiveTheWindowsCodes)
{
    if (!need_tool({TMUX}))
        return;
    struct Key {
        const char *bytes;
        int code; // 0: nothing
    };
    struct Terminal {
        const char *term;
        std::vector<Key> keys;
    };
    const std::vector<Key> common = {
        {"a", 'a'},         {"?", '?'},          {"\r", 13},          {"\x7f", 8},         {"\b", 8},
        {"\t", 9},          {"\033[Z", 271},     {"\033[A", 328},     {"\033[B", 336},     {"\033[C", 333},
        {"\033[D", 331},    {"\033[5~", 329},    {"\033[6~", 337},    {"\033[3~", 127},    {"\033[2~", 338},
    };
    const Terminal terminals[] = {
        {"xterm-256color",
         {{"\033OP", 315}, {"\033OS", 318}, {"\033[15~", 319}, {"\033[21~", 324}, {"\033[1;2P", 340},
          {"\033[21;2~", 349}, {"\033OA", 328}, {"\033OH", 327}, {"\033OF", 335}, {"\033[H", 327},
          {"\033[F", 335}, {"\033[23~", 0}, {"\033[24~", 0}, {"\033OM", 13}}},
        {"tmux-256color", {{"\033OP", 315}, {"\033[1~", 327}, {"\033[4~", 335}, {"\033[21;2~", 349}}},
        {"screen", {{"\033OQ", 316}, {"\033[1~", 327}, {"\033[4~", 335}, {"\033[21;2~", 349}}},
        {"linux",
         {{"\033[[A", 315}, {"\033[[E", 319}, {"\033[17~", 320}, {"\033[1~", 327}, {"\033[4~", 335},
          {"\033[23~", 340}, {"\033[34~", 349}}},
        {"rxvt-unicode",
         {{"\033[11~", 315}, {"\033[21~", 324}, {"\033[7~", 327}, {"\033[8~", 335}, {"\033[24~", 341},
          {"\033[34~", 349}}},
    };
    for (const Terminal &term : terminals) {
        SCOPED_TRACE(term.term);
        TempDir dir;
        write_file(dir / "run.sh", std::string("#!/bin/sh\nexport GRX_DRIVER=terminal LC_ALL=C.UTF-8 TERM=") +
                                       term.term + "\n'" + bin("keyecho") + "' keys ready\necho \"[status $?]\"\nexec sleep 3600\n");
        ::chmod((dir / "run.sh").c_str(), 0755);
        Tmux t(dir.path, dir / "run.sh", 80, 34);
        t.wait_text("ready");
        std::string want;
        std::vector<Key> keys = common;
        keys.insert(keys.end(), term.keys.begin(), term.keys.end());
        for (const Key &k : keys) {
            std::vector<std::string> args = {"send-keys", "-t", "0", "-H"};
            for (const std::string &h : hex_bytes(k.bytes))
                args.push_back(h);
            t.tmux(args);
            if (k.code)
                want += std::to_string(k.code) + "\n";
            // One sequence at a time, as a key press sends it.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        t.tmux({"send-keys", "-t", "0", "-H", "1b"});
        want += "27\n[status 0]";
        ASSERT_TRUE(t.wait_end()) << t.capture();
        std::string text = t.text();
        EXPECT_NE(text.find(want), std::string::npos) << "want:\n" << want << "\ngot:\n" << text;
    }
}

} // namespace

namespace {

// The name highlighted (yellow) in a chooser's dump.
std::string highlighted(const Dump &d)
{
    std::string name;
    for (int r = 0; r < d.rows; ++r)
        for (int c = 0; c < d.cols; ++c)
            if (colour(d.fg, r, c) == 14 && d.text[static_cast<size_t>(r)][static_cast<size_t>(c)] != ' ')
                name += d.text[static_cast<size_t>(r)][static_cast<size_t>(c)];
    return name;
}

// A resize keeps the chooser's highlighted name, whatever page it moves to:
// the memory screen acting as a terminal (Resize keys), kestrovane's chooser
// on 100 names.
TEST(TerminalSize, ResizeKeepsTheHighlightedName)
{
    TempDir dir;
    std::map<std::string, std::string> env = make_narv_tree(dir.path);
    make_dirs(dir / "work");
    for (int i = 1; i <= 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "t%03d.tre", i);
        write_file(dir / ("work/" + std::string(name)), "(a,b);\n");
    }
    // 80 x 34: 84 names a page; F8 shows the second, Down Down is t087.tre.
    // 160 x 50: one page of 308; 80 x 20: pages of 42, t087.tre on the third.
    dialogs::Session s = dialogs::run_screens({bin("kestrovane")}, env, dir / "work",
                                              "F8 Down Down Resize=160x50 Resize=80x20", dir / "dumps");
    ASSERT_EQ(s.run.status, 3) << s.run.err;
    ASSERT_EQ(s.dumps.size(), 6u);
    const int sizes[3][2] = {{80, 34}, {160, 50}, {80, 20}};
    for (int k = 0; k < 3; ++k) {
        const Dump &d = s.dumps[static_cast<size_t>(3 + k)];
        SCOPED_TRACE("dump " + std::to_string(4 + k));
        EXPECT_EQ(d.cols, sizes[k][0]);
        EXPECT_EQ(d.rows, sizes[k][1]);
        EXPECT_EQ(highlighted(d), "t087.tre");
    }
}

} // namespace

namespace {

// keyecho on a pseudo-terminal of its own, the terminal driver's every byte
// read from the other side.
struct Pty {
    int fd = -1;
    pid_t pid = -1;

    Pty(int cols, int rows)
    {
        struct winsize ws = {};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        const std::string program = bin("keyecho");
        pid = ::forkpty(&fd, nullptr, nullptr, &ws);
        if (pid == 0) {
            ::unsetenv("DISPLAY");
            ::setenv("GRX_DRIVER", "terminal", 1);
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::execl(program.c_str(), program.c_str(), "Bytes", "a line of text", static_cast<char *>(nullptr));
            ::_exit(127);
        }
    }
    ~Pty()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (fd >= 0)
            ::close(fd);
    }
    // What the program sends until it has been quiet for a while (its first
    // byte may take up to 10 s).
    std::string take()
    {
        std::string got;
        for (;;) {
            struct pollfd p = {fd, POLLIN, 0};
            if (::poll(&p, 1, got.empty() ? 10000 : 300) <= 0)
                return got;
            char buf[4096];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                return got;
            got.append(buf, static_cast<size_t>(n));
        }
    }
    void key(const std::string &bytes) { EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
};

// The characters among what a terminal was sent: the text without its
// control sequences (CSI and OSC sequences, ESC and one character, ESC ( and
// the character set) and without the trailing blanks.
std::string printed(const std::string &sent)
{
    std::string out;
    for (size_t i = 0; i < sent.size();) {
        if (sent[i] != '\033') {
            out += sent[i++];
            continue;
        }
        char kind = i + 1 < sent.size() ? sent[i + 1] : '\0';
        if (kind == '[') {
            i += 2;
            while (i < sent.size() && (sent[i] < 0x40 || sent[i] > 0x7e))
                ++i;
            ++i;
        } else if (kind == ']') {
            i = sent.find('\a', i);
            i = i == std::string::npos ? sent.size() : i + 1;
        } else {
            i += kind == '(' || kind == ')' ? 3 : 2;
        }
    }
    return out.substr(0, out.find_last_not_of(' ') + 1);
}

// A key that changes a few cells sends those cells (a move there, their
// colours and characters, the move back to the cursor), not the screen
// again; a key that changes nothing sends nothing. keyecho shows the code of
// the last key on row 2: "key 97" after a, "key 98" after b. A terminal
// made larger (its contents unknown) gets the whole screen.
TEST(TerminalBytes, AKeySendsOnlyTheCellsItChanged)
{
    struct Case {
        const char *what;
        const char *bytes; // the key as the terminal sends it
        const char *text;  // the characters sent
        size_t most;       // bytes sent
    };
    const Case cases[] = {
        {"the first code: its row", "a", "key 97", 80},
        {"one cell: key 97 becomes key 98", "b", "8", 48},
        {"one cell again", "c", "9", 48},
        {"three cells: key 99 becomes key 328", "\033[A", "328", 52},
        {"the same code: nothing changes", "\033[A", "", 0},
    };
    Pty t(80, 34);
    ASSERT_GT(t.pid, 0);
    const std::string start = t.take();
    EXPECT_NE(printed(start).find("a line of text"), std::string::npos) << grx_shown_text(start);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t.key(c.bytes);
        std::string sent = t.take();
        EXPECT_EQ(printed(sent), c.text) << grx_shown_text(sent);
        EXPECT_LE(sent.size(), c.most) << grx_shown_text(sent);
    }
    struct winsize ws = {};
    ws.ws_col = 100;
    ws.ws_row = 40;
    ASSERT_EQ(::ioctl(t.fd, TIOCSWINSZ, &ws), 0);
    const std::string whole = t.take();
    EXPECT_NE(printed(whole).find("key 328"), std::string::npos) << grx_shown_text(whole);
    EXPECT_NE(printed(whole).find("a line of text"), std::string::npos) << grx_shown_text(whole);
    // The frame of 80 x 34 cells, three bytes a box-drawing character.
    EXPECT_GE(whole.size(), 3u * 2 * (80 + 34)) << grx_shown_text(whole);
    t.key("\033");
    int status = -1;
    ASSERT_EQ(::waitpid(t.pid, &status, 0), t.pid);
    t.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
