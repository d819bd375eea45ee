// Names that carry terminal controls (a file name, a folder of NARV, the
// current folder, an argument, a variable of the graphics layer) reach
// standard error written out: the real programs run on such names, and what
// they print must hold no byte that a terminal obeys.
#include "proc.h"

#include <gtest/gtest.h>

#include <sys/file.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

const std::string UNSET = "\x01unset";

// ESC ]2; retitles a terminal, ESC [2J clears it, BEL ends the title; 0x9b
// is CSI to an 8-bit terminal, C2 9B (U+009B) the same to a UTF-8 one.
const std::string hostile = "x\x1b]2;pwned\x07\x1b[2J\x9b" "2J\xc2\x9b" "0m";
const std::string shown = "x^[]2;pwned^G^[[2JM-^[2JM-^[0m";

const std::string alignment = "#m\n#d\n>a\nA-C\n>b\nG-T\n";
const std::string nbs = "#l\n#m\n#Here is the list of the 2 species used:\na\nb\n";

// The first byte of text that a terminal would take for a control (any
// below a blank but line feed and tab, DEL, the C1 bytes, which UTF-8's
// U+0080..U+009F contain too), said with its place; empty when none.
std::string first_control(const std::string &text)
{
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char u = static_cast<unsigned char>(text[i]);
        if ((u < 0x20 && u != '\n' && u != '\t') || (u >= 0x7f && u <= 0x9f)) {
            char said[64];
            std::snprintf(said, sizeof said, "byte 0x%02x at %zu", u, i);
            return said;
        }
    }
    return "";
}

// text with every {T} made tree and every {H} made name.
std::string fill(std::string text, const std::string &tree, const std::string &name)
{
    for (size_t at; (at = text.find("{T}")) != std::string::npos;)
        text.replace(at, 3, tree);
    for (size_t at; (at = text.find("{H}")) != std::string::npos;)
        text.replace(at, 3, name);
    return text;
}

struct File {
    std::string path, content; // path from the scratch folder
};

// A tarnovek window's start: a frame, its species-group file remembered.
const File frame = {"{T}/narvexe/t.fra", "test frame\n(A:1,B:1)R:0;\n"};
const File nom = {"{T}/narv/data/t.nom", ""};
const File ref = {"{T}/narv/data/korda.ref", "t\nt.nom\n\n"};
const File ali = {"{T}/seq/a.ali", alignment};

} // namespace

// Each run has its NARV and NARVEXE tree in a folder of the hostile name,
// {T}, so every folder the programs name holds it too; {H} is the hostile
// name as a message writes it. The working folder is work/ unless said.
TEST(Escaped, NoNameDrivesTheTerminal)
{
    struct Case {
        const char *what;
        const char *program;
        std::vector<std::string> args;
        std::vector<File> files;
        std::map<std::string, std::string> env; // besides NARV and NARVEXE
        std::string cwd;                        // from the scratch folder
        std::string held;                       // a file whose lock another run holds
        std::string want;                       // some line of standard error
    };
    const std::string memory = "memory";
    const Case cases[] = {
        {"tarnovek on a name that does not exist", "tarnovek", {hostile}, {}, {}, "work", "",
         "\nThis file, {H}.ali, does not exist\n\n"},
        {"tarnovek on an alignment of that name", "tarnovek", {hostile}, {{"work/{H}.ali", alignment}}, {}, "work", "",
         "There are 2 sequences containing 3 characters in the file {H}.ali\n"},
        {"tarnovek waiting for another run's alignment", "tarnovek", {hostile}, {{"work/{H}.ali", alignment}}, {},
         "work", "work/{H}.ali", "The file {H}.ali is being rewritten by another run: waiting for it to end\n"},
        {"tarnovek with an unknown option", "tarnovek", {"-" + hostile}, {}, {}, "work", "",
         "tarnovek: unknown option -{H} ("},
        {"tarnovek's species-group list (F4) with a name too long", "tarnovek", {},
         {frame, nom, ref, ali, {"{T}/narv/data/{H}.nom", ""}}, {{"GRX_DRIVER", memory}, {"GRX_KEYS", "F4"}}, "work",
         "", "The name of this file, {T}/narv/data/{H}.nom, is too long\n\n"},
        {"tarnovek's frames at the start with a name too long", "tarnovek", {},
         {frame, nom, ref, ali, {"{T}/narvexe/{H}.fra", ""}}, {{"GRX_DRIVER", memory}, {"GRX_KEYS", ""}}, "work", "",
         "The name of this file, {T}/narvexe/{H}.fra, is too long\n\n"},
        {"tarnovek with no alignment in its data folder", "tarnovek", {}, {frame, nom, ref},
         {{"GRX_DRIVER", memory}, {"GRX_KEYS", "x"}}, "work", "",
         "tarnovek looks for alignments (.ali files) in {T}/seq/. Copy yours there"},
        {"kestrovane with no file in the current folder", "kestrovane", {}, {},
         {{"GRX_DRIVER", memory}, {"GRX_KEYS", "x"}}, "{T}/seq", "",
         "the current folder, {T}/seq: start it in the folder of your tree program's outputs\n"},
        {"kestrovane on a tree file without species list", "kestrovane", {hostile + ".tre"},
         {{"work/{H}.tre", "(a,b);\n"}}, {}, "work", "", "The file {H}.nbm (or nbs) does not exist\n"},
        {"kestrovane on a species list without its tree file", "kestrovane", {hostile + ".tre"}, {{"work/{H}.nbs", nbs}},
         {}, "work", "", "The file {H}.tre does not exist\n"},
        {"kestrovane's fatal error on a tree file it cannot write", "kestrovane", {hostile + ".tre"},
         {{"work/{H}.nbs", nbs}, {"work/{H}.tre", "(a,b);\n"}, {"work/{H}.arb/x", ""}}, {}, "work", "",
         "\n\nProblem in opening file {H}.arb for writing (Is a directory); {H}.arb is left unchanged\n\n\n"},
        {"kestrovane on a name it does not convert", "kestrovane", {hostile}, {}, {}, "work", "",
         "kestrovane: {H}: nothing to convert"},
        {"an unknown GRX_DRIVER", "kestrovane", {}, {}, {{"GRX_DRIVER", hostile}}, "work", "",
         "GRX_DRIVER={H}: unknown graphics driver"},
        {"a bad key of GRX_KEYS", "kestrovane", {}, {{"work/a.tre", "(a,b);\n"}},
         {{"GRX_DRIVER", memory}, {"GRX_KEYS", "Up " + hostile}}, "work", "", "GRX_KEYS: unknown key: {H}\n"},
        {"a GRX_KEYS file that cannot be read", "kestrovane", {}, {{"work/a.tre", "(a,b);\n"}},
         {{"GRX_DRIVER", memory}, {"GRX_KEYS", "@{T}/none"}}, "work", "", "GRX_KEYS: cannot read {T}/none\n"},
        {"a GRX_DUMP folder that cannot be made", "kestrovane", {}, {{"work/a.tre", "(a,b);\n"}},
         {{"GRX_DRIVER", memory}, {"GRX_KEYS", ""}, {"GRX_DUMP", "{T}/none/{H}"}}, "work", "",
         "GRX_DUMP: cannot write {T}/none/{H}/0001.txt\n"},
        {"a bad GRX_SCALE", "kestrovane", {}, {{"work/a.tre", "(a,b);\n"}},
         {{"GRX_DRIVER", "sdl"}, {"DISPLAY", UNSET}, {"GRX_SCALE", hostile}}, "work", "",
         "GRX_SCALE={H}: the zoom of the window"},
        {"a DISPLAY that cannot be opened", "kestrovane", {}, {{"work/a.tre", "(a,b);\n"}},
         {{"GRX_DRIVER", "sdl"}, {"DISPLAY", hostile}}, "work", "",
         "Cannot open the graphics window on the X display \"{H}\" (DISPLAY): "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string tree = dir / hostile;
        std::map<std::string, std::string> env = make_narv_tree(tree);
        env["GRX_DUMP"] = UNSET;
        for (const auto &[name, value] : c.env)
            env[name] = fill(value, tree, hostile);
        make_dirs(dir / "work");
        for (const File &f : c.files) {
            std::string path = dir / fill(f.path, hostile, hostile);
            make_dirs(path.substr(0, path.rfind('/')));
            write_file(path, f.content);
        }
        const std::string err = dir / "err.txt";
        write_file(err, "");
        // Standard error goes to a file, looked at while the run waits for
        // the lock (60 s at most): the lock is given up once it says so.
        int held = -1;
        if (!c.held.empty()) {
            held = ::open((dir / fill(c.held, hostile, hostile)).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
        }
        std::thread release([&] {
            if (held < 0)
                return;
            for (int i = 0; i < 1200 && read_file(err).find("waiting for it to end") == std::string::npos; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::close(held);
        });
        std::vector<std::string> argv = {"/bin/sh", "-c", "e=$1; shift; exec \"$0\" \"$@\" 2>\"$e\"", bin(c.program),
                                         err};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunResult r = run("/bin/sh", argv, env, dir / fill(c.cwd, hostile, hostile));
        release.join();
        const std::string text = read_file(err);
        EXPECT_NE(text.find(fill(c.want, dir.path + "/" + shown, shown)), std::string::npos) << text;
        EXPECT_EQ(first_control(text), "") << text;
        EXPECT_EQ(first_control(r.out), "") << r.out;
    }
}
