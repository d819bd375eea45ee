// The command line of both programs as a user meets it: --help and --version
// answered before anything else; batch runs that load no window library; the
// window driver module looked for beside the program, with a clear message
// when it cannot be loaded; GRX_SCALE checked.
#include "need_tool.h"
#include "proc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>

using namespace testsupport;

namespace {

const std::string UNSET = "\x01unset";

std::string first_line(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

} // namespace

TEST(CommandLine, HelpAndVersionNeedNothingAndWriteNothing)
{
    struct Case {
        const char *program;
        std::vector<std::string> args;
        std::string first; // first line of standard output
    };
    const Case cases[] = {
        {"tarnovek", {"--version"}, "tarnovek (narv-suite) " NARV_VERSION " (" NARV_RELEASE_DATE ")"},
        {"tarnovek", {"-h"}, "Usage: tarnovek FILE...  remove the columns that are a gap in every sequence"},
        {"tarnovek", {"--help"}, "Usage: tarnovek FILE...  remove the columns that are a gap in every sequence"},
        {"tarnovek", {"data.ali", "--help"}, "Usage: tarnovek FILE...  remove the columns that are a gap in every sequence"},
        {"kestrovane", {"--version"}, "kestrovane (narv-suite) " NARV_VERSION " (" NARV_RELEASE_DATE ")"},
        {"kestrovane", {"-h"}, "Usage: kestrovane FILE...  convert the trees or the consensus listing of FILE"},
        {"kestrovane", {"notes.txt", "--help"}, "Usage: kestrovane FILE...  convert the trees or the consensus listing of FILE"},
        {"kestrovane", {"x.tre", "--version"}, "kestrovane (narv-suite) " NARV_VERSION " (" NARV_RELEASE_DATE ")"},
    };
    for (const Case &c : cases) {
        std::string what = std::string(c.program);
        for (const std::string &a : c.args)
            what += " " + a;
        SCOPED_TRACE(what);
        TempDir dir;
        std::vector<std::string> argv = {bin(c.program)};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // No NARV, no NARVEXE, no display, the window driver asked for.
        RunResult r = run(bin(c.program), argv,
                          {{"NARV", UNSET}, {"NARVEXE", UNSET}, {"DISPLAY", UNSET}, {"GRX_DRIVER", "sdl"}}, dir.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(first_line(r.out), c.first);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(names_in(dir.path).empty()) << "the run left " << names_in(dir.path)[0];
    }
}

// One release, one version: the one of the project, which CPack gives the
// Debian package, is the one that --version tells, and its date is the one
// of the manual pages, in the source tree and as the build installs them;
// the window's own numbering follows on the second line.
TEST(CommandLine, VersionIsThePackagesAndTheManualPagesDateTheReleases)
{
    const std::string cpack = read_file(NARV_BUILD_DIR "/CPackConfig.cmake");
    EXPECT_NE(cpack.find("set(CPACK_PACKAGE_VERSION \"" NARV_VERSION "\")\n"), std::string::npos);
    const struct {
        const char *program, *page, *own;
    } cases[] = {{"tarnovek", "TARNOVEK", "3.01 (20 October 2005)"}, {"kestrovane", "KESTROVANE", "2.00 (25 August 2004)"}};
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        RunResult r = run(bin(c.program), {bin(c.program), "--version"}, {}, dir.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(c.program) + " (narv-suite) " NARV_VERSION " (" NARV_RELEASE_DATE ")\n" +
                             "The window's title gives " + c.program + "'s own numbering: " + c.own + "\n");
        const std::string th = std::string(".TH ") + c.page + " 1 \"" NARV_RELEASE_DATE "\" \"narv-suite " NARV_VERSION
                               "\" \"User Commands\"";
        for (const std::string &page : {source(std::string(c.program) + ".1"),
                                        std::string(NARV_BUILD_DIR "/man/") + c.program + ".1"}) {
            SCOPED_TRACE(page);
            EXPECT_EQ(first_line(read_file(page)), th);
        }
    }
}

TEST(CommandLine, UnknownOptionIsAUsageError)
{
    struct Case {
        const char *program;
        std::vector<std::string> args;
        std::string option; // as named in the message
    };
    const Case cases[] = {
        {"tarnovek", {"-x"}, "-x"},
        {"tarnovek", {"--frob"}, "--frob"},
        {"tarnovek", {"data.ali", "-v"}, "-v"},
        {"kestrovane", {"-x"}, "-x"},
        {"kestrovane", {"tree.tre", "--all"}, "--all"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.option);
        TempDir dir;
        write_file(dir / "data.ali", "#m\n#d\n>a\nA-\n");
        write_file(dir / "-x.ali", "#m\n#d\n>a\nA-\n");
        std::vector<std::string> argv = {bin(c.program)};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::map<std::string, std::string> env = make_narv_tree(dir / "narv");
        RunResult r = run(bin(c.program), argv, env, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(c.program) + ": unknown option " + c.option + " (" + c.program +
                             " --help shows the usage; a file whose name begins with - is given as ./" + c.option +
                             ")\n");
        // Nothing written: no report file, no backup, the alignment as it was.
        EXPECT_FALSE(exists(dir / "tarnovek.out"));
        EXPECT_FALSE(exists(dir / "data.bak"));
        EXPECT_EQ(read_file(dir / "data.ali"), "#m\n#d\n>a\nA-\n");
    }
    // A file whose name begins with "-" is reached through ./ .
    TempDir dir;
    write_file(dir / "-x.ali", "#m\n#d\n>a\nA-\n");
    RunResult r = run(bin("tarnovek"), {bin("tarnovek"), "./-x"}, make_narv_tree(dir / "narv"), dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "-x.ali"), "#m\n#d\n>a\nA\n");
}

TEST(CommandLine, HelpNamesTheModesTheEnvironmentAndTheHelpFile)
{
    TempDir dir;
    for (const char *program : {"tarnovek", "kestrovane"}) {
        SCOPED_TRACE(program);
        RunResult r = run(bin(program), {bin(program), "--help"}, {}, dir.path);
        std::string upper = program;
        for (char &ch : upper)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        for (const std::string &needle :
             {"Usage: " + std::string(program) + " FILE", "       " + std::string(program) + " ", std::string("open the window"),
              std::string("  NARVEXE "), std::string("  NARV "), std::string("  DISPLAY "), std::string("  GRX_SCALE "),
              "Help file: $NARVEXE/narvexe/" + upper + ".HLP", "Manual: man " + std::string(program)})
            EXPECT_NE(r.out.find(needle), std::string::npos) << needle;
        // Within a terminal's 80 columns.
        std::istringstream in(r.out);
        std::string line;
        while (std::getline(in, line))
            EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST(WindowDriver, BatchRunsLoadNoWindowLibrary)
{
    for (const char *program : {"tarnovek", "kestrovane"}) {
        RunResult r = run("/usr/bin/ldd", {"/usr/bin/ldd", bin(program)}, {}, "/");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("libSDL2"), std::string::npos) << program << ":\n" << r.out;
        EXPECT_EQ(r.out.find("libX11"), std::string::npos) << program << ":\n" << r.out;
        EXPECT_EQ(r.out.find("libncurses"), std::string::npos) << program << ":\n" << r.out;
        EXPECT_EQ(r.out.find("libtinfo"), std::string::npos) << program << ":\n" << r.out;
    }
}

// The program copied into a folder of its own, with or without something in
// the place of the module: batch runs go on, a window cannot open.
TEST(WindowDriver, MissingOrWrongModuleIsNamedWhenAWindowOpens)
{
    struct Case {
        const char *what;
        std::string module; // "": no module; a path: a link to it; else the file's content
        std::string reason; // regex of the line after the first
    };
    const Case cases[] = {
        {"no module", "", "/lib/narv-suite/grx-sdl\\.so: cannot open shared object file"},
        {"not a library", "#!/bin/sh\n", "grx-sdl\\.so: (invalid ELF header|file too short)"},
        {"a library that is no driver", "/lib/x86_64-linux-gnu/libz.so.1",
         "grx-sdl\\.so: no entry grx_window_driver \\(not a window driver\\)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.module.empty() && c.module[0] == '/' && !testsupport::need(exists(c.module), c.module))
            continue;
        TempDir dir;
        make_dirs(dir / "bin");
        make_dirs(dir / "lib/narv-suite");
        make_dirs(dir / "work");
        std::string prog = dir / "bin/tarnovek";
        write_file(prog, read_file(bin("tarnovek")));
        ::chmod(prog.c_str(), 0755);
        if (!c.module.empty() && c.module[0] == '/')
            ASSERT_EQ(::symlink(c.module.c_str(), (dir / "lib/narv-suite/grx-sdl.so").c_str()), 0);
        else if (!c.module.empty())
            write_file(dir / "lib/narv-suite/grx-sdl.so", c.module);
        std::map<std::string, std::string> env = make_narv_tree(dir / "env");
        env["GRX_DRIVER"] = "sdl";
        env["DISPLAY"] = ":1";

        RunResult r = run(prog, {prog}, env, dir / "work");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(std::regex_search(
            r.err, std::regex("^Cannot open the graphics window: its driver cannot be loaded:\n[^\n]*" + c.reason +
                              "[^\n]*\nThe driver " + dir.path +
                              "/bin/\\.\\./lib/narv-suite/grx-sdl\\.so is installed with the programs and needs the "
                              "SDL2 library \\(Debian package libsdl2-2\\.0-0\\); runs on a file name need no "
                              "window\\.\n$")))
            << r.err;

        write_file(dir / "work/a.ali", "#m\n#d\n>a\nA-C\n>b\nG-T\n");
        r = run(prog, {prog, "a.ali"}, env, dir / "work");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir / "work/a.ali"), "#m\n#d\n>a\nAC\n>b\nGT\n");
    }
}

TEST(WindowDriver, ScaleIsAWholeNumberFromOneToEight)
{
    TempDir dir;
    std::map<std::string, std::string> env = make_narv_tree(dir / "env");
    env["GRX_DRIVER"] = "sdl";
    env["DISPLAY"] = UNSET;
    const std::string accepted = ": the zoom of the window is a whole number from 1 to 8 (GRX_SCALE=2 doubles every "
                                 "pixel); leave it unset for 1\n";
    const std::string no_display = "Cannot open the graphics window: no X display (DISPLAY is not set)";
    const struct {
        std::string value;
        bool good;
    } cases[] = {{"0", false}, {"9", false},    {"1.5", false}, {"two", false}, {"-2", false},
                 {"2x", false}, {"1", true},    {"8", true},    {"", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE("GRX_SCALE=" + c.value);
        env["GRX_SCALE"] = c.value;
        RunResult r = run(bin("kestrovane"), {bin("kestrovane")}, env, dir.path);
        EXPECT_EQ(r.status, 1);
        if (c.good)
            EXPECT_EQ(r.err.substr(0, no_display.size()), no_display) << r.err;
        else
            EXPECT_EQ(r.err, "GRX_SCALE=" + c.value + accepted);
    }
}

TEST(CommandLine, NamesAreShownWithoutTheirControlCharacters)
{
    TempDir dir;
    std::map<std::string, std::string> env = make_narv_tree(dir / "env");
    make_dirs(dir / "work");
    const std::string name = "a\x1b[2J.ali";
    write_file(dir / ("work/" + name), "#m\n#d\n>a\nA-C\n");
    RunResult r = run(bin("tarnovek"), {bin("tarnovek"), name}, env, dir / "work");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "There are 1 sequences containing 3 characters in the file a^[[2J.ali\n"
                     "There are 1 gaps shared by all the species\n");
    EXPECT_EQ(read_file(dir / ("work/" + name)), "#m\n#d\n>a\nAC\n");
}

// NARVEXE and NARV set but empty are as unset (an empty NARV would make the
// root folder the data folder): the message of the missing variable, status
// 1, before anything is read, written or opened, in both run modes.
TEST(Environment, EmptyVariablesAreUnset)
{
    struct Case {
        const char *what;
        std::string narvexe, narv; // UNSET, "" or "tree": the scratch tree
        const char *missing;       // the variable named
    };
    const Case cases[] = {
        {"NARVEXE unset", UNSET, "tree", "NARVEXE"}, {"NARVEXE empty", "", "tree", "NARVEXE"},
        {"NARV unset", "tree", UNSET, "NARV"},       {"NARV empty", "tree", "", "NARV"},
        {"both empty: NARVEXE first", "", "", "NARVEXE"},
    };
    struct Start {
        const char *program;
        std::vector<std::string> args; // the file of a batch run, or none
    };
    const Start starts[] = {
        {"tarnovek", {"a.ali"}}, {"tarnovek", {}}, {"kestrovane", {"a.tre"}}, {"kestrovane", {}}};
    const std::string ali = "#m\n#d\n>A\nAC-T-\n>B\nAC-T-\n", tre = "(A:0.1,B:0.2);\n";
    const std::string nbs = "#Here is the list of the 2 species used:\nA\nB\n";
    for (const Start &s : starts)
        for (const Case &c : cases) {
            std::string what = std::string(s.program) + (s.args.empty() ? "" : " " + s.args[0]) + ", " + c.what;
            SCOPED_TRACE(what);
            TempDir dir;
            std::map<std::string, std::string> tree = make_narv_tree(dir / "env");
            make_dirs(dir / "work");
            write_file(dir / "work/a.ali", ali);
            write_file(dir / "work/a.tre", tre);
            write_file(dir / "work/a.nbs", nbs);
            std::map<std::string, std::string> env = {
                {"NARVEXE", c.narvexe == "tree" ? tree["NARVEXE"] : c.narvexe},
                {"NARV", c.narv == "tree" ? tree["NARV"] : c.narv},
                {"DISPLAY", UNSET},
                {"GRX_DRIVER", "memory"}};
            std::vector<std::string> argv = {bin(s.program)};
            argv.insert(argv.end(), s.args.begin(), s.args.end());
            // An empty NARV taken as the root folder would make /seq/ and
            // /narv/ there: said, and taken back, should the run make them.
            const bool seq_there = exists("/seq"), narv_there = exists("/narv");
            RunResult r = run(bin(s.program), argv, env, dir / "work", "", 20);
            if (!seq_there && exists("/seq")) {
                ADD_FAILURE() << "the run made /seq";
                ::rmdir("/seq");
            }
            if (!narv_there && exists("/narv")) {
                ADD_FAILURE() << "the run made /narv";
                ::rmdir("/narv/data");
                ::rmdir("/narv");
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            const std::string name = c.missing;
            EXPECT_TRUE(std::regex_match(r.err, std::regex("The global variable " + name + " is not defined\nSet " +
                                                           name + " to [^\n]+\n")))
                << r.err;
            EXPECT_EQ(names_in(dir / "work"), (std::vector<std::string>{"a.ali", "a.nbs", "a.tre"}));
            EXPECT_EQ(read_file(dir / "work/a.ali"), ali);
        }
}

// A file too big for the memory allowed (ulimit -v): the fatal error
// "Insufficient available memory" and status 1, through the library's exit
// as for any fatal error, with every output as it was and no temporary file
// left. The same limit leaves room for a small file.
TEST(Memory, FileTooBigForTheMemoryAllowedIsAFatalError)
{
    if (address_sanitizer)
        GTEST_SKIP() << "the address sanitizer needs more address space than any limit leaves";
    const long limit = 32L << 20;
    // Full names of 79 characters for the short identifiers Aaaaaaaaaa and
    // Bbbbbbbbbb: a tree of them grows eightfold when converted.
    const std::string name_a = "Aaaaaaaaaa" + std::string(69, 'a'), name_b = "Bbbbbbbbbb" + std::string(69, 'b');
    const std::string nbs = "#Here is the list of the 2 species used:\n" + name_a + "\n" + name_b + "\n";
    auto repeated = [](const std::string &text, int n) {
        std::string out;
        out.reserve(text.size() * size_t(n));
        for (int i = 0; i < n; i++)
            out += text;
        return out;
    };
    const std::string small = "(Aaaaaaaaaa,Bbbbbbbbbb);\n";
    const std::string long_line = "(" + repeated("Aaaaaaaaaa:0.1,", 2600000) + "Bbbbbbbbbb:0.1);\n"; // 39 MB
    const std::string wide = "(" + repeated("Aaaaaaaaaa,", 400000) + "Bbbbbbbbbb);\n"; // 4.4 MB, 33 MB converted
    std::string ali = "#m\n#d\n";
    for (int i = 0; i < 750; i++)
        ali += ">s" + std::to_string(i) + "\n" + repeated("ACGT-", 9000) + "\n"; // 34 MB

    {
        SCOPED_TRACE("a small tree under the same limit");
        TempDir dir;
        std::map<std::string, std::string> env = make_narv_tree(dir / "env");
        make_dirs(dir / "work");
        write_file(dir / "work/s.tre", small);
        write_file(dir / "work/s.nbs", nbs);
        RunResult r = run(bin("kestrovane"), {bin("kestrovane"), "s.tre"}, env, dir / "work", "", 60, -1, limit);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(read_file(dir / "work/s.arb").find(name_b), std::string::npos);
    }

    struct Case {
        const char *what;
        const char *program, *input;
        const std::string &content;
        std::vector<std::pair<std::string, std::string>> there; // files of the folder before the run, kept
    };
    const Case cases[] = {
        {"a tree on a line longer than the memory allowed", "kestrovane", "big.tre", long_line,
         {{"big.nbs", nbs}, {"big.arb", "old\n"}}},
        {"a tree whose full names outgrow the memory allowed", "kestrovane", "wide.tre", wide,
         {{"wide.nbs", nbs}, {"wide.arb", "old\n"}}},
        {"the last of several trees: the trees before it are not put in place", "kestrovane", "many.tre",
         small + small + wide, {{"many.nbs", nbs}, {"many_0.arb", "old\n"}}},
        {"an alignment bigger than the memory allowed", "tarnovek", "big.ali", ali, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::map<std::string, std::string> env = make_narv_tree(dir / "env");
        const std::string work = dir / "work";
        make_dirs(work);
        write_file(work + "/" + c.input, c.content);
        std::vector<std::string> names = {c.input};
        for (const auto &[name, text] : c.there) {
            write_file(work + "/" + name, text);
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        RunResult r = run(bin(c.program), {bin(c.program), c.input}, env, work, "", 60, -1, limit);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(std::regex_match(r.err, std::regex("The program has encountered the following FATAL ERROR :\n\n"
                                                       "Insufficient available memory( \\([^\n]*\\))?\n\n\n")))
            << r.err.substr(0, 500);
        std::vector<std::string> left = names_in(work);
        // The batch run's report file is no output of the run.
        left.erase(std::remove(left.begin(), left.end(), "tarnovek.out"), left.end());
        EXPECT_EQ(left, names);
        EXPECT_TRUE(read_file(work + "/" + c.input) == c.content);
        for (const auto &[name, text] : c.there)
            EXPECT_EQ(read_file(work + "/" + name), text) << name;
    }
}
