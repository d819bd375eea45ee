// Files that are not what the programs expect, as a hostile user or a stray
// link could leave them: every file the programs write replaces a symbolic
// link of its name instead of writing through it; every reader refuses a
// FIFO, a device or a folder at once, with a message naming the file; the
// choosers list regular files only and warn about a chosen one that cannot
// be read, and stay.
#include "proc.h"
#include "../dialogs/screen_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using dialogs::Dump;
using dialogs::Session;

namespace {

const char alignment[] = "#DNA\n#test\n>A\nAC-T-\n>B\nAG-T-\n";
const char species_list[] = "#Here is the list of the 2 species used:\nHomo_sapiens\nPan_troglodytes\n";
const char precious[] = "precious\n";

// A data tree ready for tarnovek's window (frame "t", "t.nom" remembered in
// korda.ref, seq/a.ali) and a working folder, work/.
struct Hostile {
    testsupport::TempDir dir;
    std::map<std::string, std::string> env = testsupport::make_tarnovek_tree(dir.path);
    std::string work = dir / "work";
    Hostile() { testsupport::make_dirs(work); }
    testsupport::RunResult batch(const std::string &program, const std::string &arg) const
    {
        return testsupport::run(testsupport::bin(program), {testsupport::bin(program), arg}, env, work, "", 20);
    }
    Session window(const std::vector<std::string> &argv, const std::string &keys) const
    {
        return dialogs::run_screens(argv, env, work, keys, dialogs::next_dump_dir(dir.path));
    }
};

bool is_regular(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string tarnovek()
{
    return testsupport::bin("tarnovek");
}

} // namespace

// Each file the programs write, made a symbolic link to a file of the user:
// the run replaces the link by a file of its own, and the file the link led
// to keeps its content.
TEST(Hostile, NoFileIsWrittenThroughALink)
{
    struct Case {
        const char *what;
        std::string link;   // the name made a link, from the tree's folder
        std::string victim; // what the link leads to holds
        char run;           // 't' tarnovek batch on work/a.ali, 'k' kestrovane on work/x.tre, 'w' window, 'r' report menu
        std::string keys;
        std::string after; // what the name holds after the run
    };
    const std::string kept_ref = "t\nt.nom\n\n"; // a valid korda.ref: the run goes on from it
    const std::string kept_qor = "0\n14\n8\n34\n80\nkept\n";
    const Case cases[] = {
        {"the report, made at the window's start", "work/tarnovek.out", precious, 'w', "Esc \"y\"", ""},
        {"the backup of the rewritten alignment", "work/a.bak", precious, 't', "", alignment},
        {"the tree file of kestrovane", "work/x.arb", precious, 'k', "", "(Homo_sapiens:1.0,Pan_troglodytes:1.0);\n"},
        {"korda.ref, after a frame is chosen", "narv/data/korda.ref", kept_ref, 'w', "F3 Enter Enter Esc \"y\"", "-"},
        {"qor.sys, after the options are saved", "narv/data/qor.sys", kept_qor, 'w', "S-F10 Up Enter Esc \"y\"",
         "0\n14\n8\n34\n80\n"},
        {"a species-group file created over a link", "narv/data/v.nom", precious, 'w',
         "F4 Up Enter \"v\" Enter Enter Down Enter Esc \"y\"", ""},
        {"the report, when the menu switches back to it", "work/tarnovek.out", precious, 'r', "Up Enter Down Enter",
         "entry 2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Hostile h;
        testsupport::write_file(h.dir / "victim", c.victim);
        testsupport::write_file(h.work + "/a.ali", alignment);
        testsupport::write_file(h.work + "/x.tre", "(Homo_sapie,Pan_troglo);\n");
        testsupport::write_file(h.work + "/x.nbs", species_list);
        if (c.run != 'r') {
            ::unlink((h.dir / c.link).c_str());
            ASSERT_EQ(::symlink((h.dir / "victim").c_str(), (h.dir / c.link).c_str()), 0);
        }
        int status = -1;
        std::string err;
        if (c.run == 't' || c.run == 'k') {
            testsupport::RunResult r = h.batch(c.run == 't' ? "tarnovek" : "kestrovane", c.run == 't' ? "a" : "x.tre");
            status = r.status;
            err = r.err;
        } else if (c.run == 'w') {
            Session s = h.window({tarnovek()}, c.keys);
            status = s.run.status;
            err = s.run.err;
        } else {
            // The link is made by the driver while the printer is the channel.
            Session s = h.window({testsupport::bin("redirect_driver"), "2", h.dir / "victim"}, c.keys);
            status = s.run.status == 3 ? 0 : s.run.status;
            err = s.run.err;
        }
        EXPECT_EQ(status, 0) << err;
        EXPECT_EQ(testsupport::read_file(h.dir / "victim"), c.victim);
        EXPECT_TRUE(is_regular(h.dir / c.link));
        if (c.after != "-") {
            EXPECT_EQ(testsupport::read_file(h.dir / c.link), c.after);
        }
        // No temporary file stays beside it.
        std::string folder = (h.dir / c.link).substr(0, (h.dir / c.link).rfind('/'));
        for (const std::string &name : testsupport::names_in(folder))
            EXPECT_NE(name[0], '.') << name;
    }
}

// At the window's start, a link that leads nowhere, or to a folder, is
// replaced the same way; the folder stays as it was. A folder of the
// report's name is refused whole.
TEST(Hostile, ReportNameOfEveryKind)
{
    struct Case {
        const char *what;
        std::string target; // of the link, "" for a folder of that name
        int status;
    };
    const Case cases[] = {
        {"a link that leads nowhere", "missing/report", 0},
        {"a link to a folder", "folder", 0},
        {"a folder", "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Hostile h;
        testsupport::write_file(h.work + "/a.ali", alignment);
        testsupport::make_dirs(h.work + "/folder");
        testsupport::write_file(h.work + "/folder/inside", precious);
        if (c.target.empty())
            testsupport::make_dirs(h.work + "/tarnovek.out");
        else
            ASSERT_EQ(::symlink(c.target.c_str(), (h.work + "/tarnovek.out").c_str()), 0);
        testsupport::RunResult r = h.window({tarnovek()}, "Esc \"y\"").run;
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(testsupport::read_file(h.work + "/folder/inside"), precious);
        EXPECT_FALSE(testsupport::exists(h.work + "/missing"));
        if (c.status == 0) {
            EXPECT_TRUE(is_regular(h.work + "/tarnovek.out"));
        } else {
            EXPECT_EQ(r.err, "The program has encountered the following FATAL ERROR :\n\nProblem in opening file "
                             "tarnovek.out for writing (Is a directory); tarnovek.out is left unchanged\n\n\n");
            EXPECT_EQ(testsupport::read_file(h.work + "/a.ali"), alignment);
        }
    }
}

// Every reader given a FIFO (which no one writes), a device or a folder:
// refused at once, with the file named and what it is.
TEST(Hostile, ReadersRefuseWhatIsNotARegularFile)
{
    struct Case {
        const char *what;
        std::string name; // from the tree's folder
        char kind;        // 'p' FIFO, 'z' link to /dev/zero, 'd' folder
        std::string program, arg;
        int status;
        std::string err; // what standard error holds; DIR stands for the tree's folder
    };
    const Case cases[] = {
        {"an alignment that is a FIFO", "work/p.ali", 'p', "tarnovek", "p", 1,
         "\nProblem in reading file p.ali (is a FIFO, not a regular file)\n\n"},
        {"an alignment linked to a device", "work/p.ali", 'z', "tarnovek", "p", 1,
         "\nProblem in reading file p.ali (is a device, not a regular file)\n\n"},
        {"a tree file that is a FIFO", "work/x.tre", 'p', "kestrovane", "x.tre", 1,
         "Problem in reading file x.tre (is a FIFO, not a regular file)\n"},
        {"a tree file linked to a device", "work/x.tre", 'z', "kestrovane", "x.tre", 1,
         "Problem in reading file x.tre (is a device, not a regular file)\n"},
        {"a tree file that is a folder", "work/x.tre", 'd', "kestrovane", "x.tre", 1,
         "Problem in reading file x.tre (is a folder, not a regular file)\n"},
        {"a consensus listing that is a FIFO", "work/x.out", 'p', "kestrovane", "x.out", 1,
         "Problem in reading file x.out (is a FIFO, not a regular file)\n"},
        {"a species list that is a FIFO", "work/y.nbs", 'p', "kestrovane", "y.tre", 1,
         "Problem in reading file y.nbs (is a FIFO, not a regular file)\n"},
        {"the window settings a FIFO", "narv/data/qor.sys", 'p', "tarnovek", "a", 0,
         "Problem in reading file DIR/narv/data/qor.sys (is a FIFO, not a regular file): the default window "
         "settings are used\n"
         "There are 2 sequences containing 5 characters in the file a.ali\nThere are 2 gaps shared by all the "
         "species\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Hostile h;
        testsupport::write_file(h.work + "/a.ali", alignment);
        testsupport::write_file(h.work + "/y.tre", "(Homo_sapie,Pan_troglo);\n");
        std::string path = h.dir / c.name;
        if (c.kind == 'p')
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        else if (c.kind == 'z')
            ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
        else
            testsupport::make_dirs(path);
        if (c.program == "kestrovane" && c.kind != 'd' && c.name != "work/y.nbs")
            testsupport::write_file(h.work + "/x.nbs", species_list);
        testsupport::RunResult r = h.batch(c.program, c.arg);
        std::string err = c.err;
        for (size_t at; (at = err.find("DIR")) != std::string::npos;)
            err.replace(at, 3, h.dir.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, err);
    }
}

// The readers of the window: the help file, "korda.ref" and a font file,
// each refused with a warning (or a line on standard error) and the program
// going on.
TEST(Hostile, WindowReadersGoOnWithoutWhatIsNotAFile)
{
    {
        SCOPED_TRACE("a help file linked to a device");
        Hostile h;
        ASSERT_EQ(::symlink("/dev/zero", (h.dir / "narvexe/TARNOVEK.HLP").c_str()), 0);
        Session s = h.window({tarnovek()}, "F1 Esc Esc \"y\"");
        EXPECT_EQ(s.run.status, 0) << s.run.err;
        EXPECT_TRUE(s.shows("TARNOVEK.HLP (is a device, not a regular file)"));
    }
    {
        SCOPED_TRACE("korda.ref a FIFO: said, then asked for as on a first run");
        Hostile h;
        ::unlink((h.dir / "narv/data/korda.ref").c_str());
        ASSERT_EQ(::mkfifo((h.dir / "narv/data/korda.ref").c_str(), 0644), 0);
        Session s = h.window({tarnovek()}, "Esc Enter Esc \"y\"");
        EXPECT_EQ(s.run.status, 0) << s.run.err;
        EXPECT_TRUE(s.shows("korda.ref (is a FIFO, not a regular file)"));
        EXPECT_TRUE(s.shows("Choice the file containing the connection species-group:"));
    }
    {
        SCOPED_TRACE("a font file that is a FIFO");
        Hostile h;
        testsupport::write_file(h.dir / "narv/data/qor.sys", "1\n14\n8\n34\n80\n");
        ASSERT_EQ(::mkfifo((h.dir / "narvexe/cour14.fnt").c_str(), 0644), 0);
        Session s = h.window({tarnovek()}, "Esc \"y\"");
        EXPECT_EQ(s.run.status, 0) << s.run.err;
        EXPECT_NE(s.run.err.find("Problem in reading file " + h.dir / "narvexe/cour14.fnt" +
                                 " (is a FIFO, not a regular file): a font of the system is used\n"),
                  std::string::npos)
            << s.run.err;
    }
}

// The choosers list regular files and links to them only; a name chosen
// that no longer reads gives a warning with the system's reason, and the
// chooser stays on it.
TEST(Hostile, ChoosersListFilesOnlyAndStay)
{
    Hostile h;
    testsupport::make_dirs(h.dir / "seq/aaa.ali");
    ASSERT_EQ(::mkfifo((h.dir / "seq/f.ali").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("a.ali", (h.dir / "seq/l.ali").c_str()), 0);
    ASSERT_EQ(::symlink("missing.ali", (h.dir / "seq/m.ali").c_str()), 0);
    ASSERT_EQ(::mkfifo((h.dir / "narvexe/u.fra").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((h.dir / "narv/data/w.nom").c_str(), 0644), 0);
    // The grid, then the frame list (F3) and the species-group list (F4).
    Session s = h.window({tarnovek()}, "F3 Esc F4 Esc Esc \"y\"");
    EXPECT_EQ(s.run.status, 0) << s.run.err;
    ASSERT_GE(s.dumps.size(), 4u);
    EXPECT_EQ(s.dumps[0].at(7, 3, 6), "a.ali ");
    EXPECT_EQ(s.dumps[0].at(8, 3, 6), "l.ali ");
    EXPECT_EQ(s.dumps[0].at(9, 3, 6), "      ");
    EXPECT_EQ(s.dumps[1].at(3, 3, 2), "t ");
    EXPECT_EQ(s.dumps[1].at(4, 3, 2), "  ");
    EXPECT_EQ(s.dumps[3].at(3, 12, 2), "t ");
    EXPECT_EQ(s.dumps[3].at(4, 12, 8), "Create->");

    // kestrovane: a folder of a tree file's name is not listed either.
    ::unlink((h.work + "/tarnovek.out").c_str());
    testsupport::make_dirs(h.work + "/aaa.tre");
    testsupport::write_file(h.work + "/b.tre", "(Homo_sapie,Pan_troglo);\n");
    Session k = h.window({testsupport::bin("kestrovane")}, "Esc \"y\"");
    EXPECT_EQ(k.run.status, 0) << k.run.err;
    ASSERT_FALSE(k.dumps.empty());
    EXPECT_EQ(k.dumps[0].at(5, 3, 6), "b.tre ");
    EXPECT_EQ(k.dumps[0].at(6, 3, 6), "      ");
}

// An alignment that cannot be read when Enter chooses it (deleted since it
// was listed, a folder, unreadable): a warning, and the window goes on.
TEST(Hostile, AlignmentThatCannotBeReadIsAWarning)
{
    struct Case {
        const char *what;
        const char *name;
        const char *why;
    };
    const Case cases[] = {
        {"deleted since it was listed", "gone.ali", "No such file or directory"},
        {"a folder", "aaa.ali", "is a folder, not a regular file"},
        {"a FIFO", "f.ali", "is a FIFO, not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Hostile h;
        testsupport::make_dirs(h.dir / "seq/aaa.ali");
        ASSERT_EQ(::mkfifo((h.dir / "seq/f.ali").c_str(), 0644), 0);
        Session s = h.window({testsupport::bin("panels_driver"), "read", c.name}, "Esc");
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.out, "read -1 sequences 0 columns 0\n");
        EXPECT_TRUE(s.shows(std::string("Problem in reading file ") + c.name + " (" + c.why + ")"));
    }
}

// A NUL byte in a sequence: the window's warning shows it in caret notation,
// as the batch mode does.
TEST(Hostile, ControlCharacterInASequenceIsShown)
{
    Hostile h;
    testsupport::write_file(h.dir / "seq/n.ali", std::string("#DNA\n#t\n>a\nA\0C\n", 15));
    Session s = h.window({testsupport::bin("panels_driver"), "read", "n.ali"}, "Esc");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    EXPECT_TRUE(s.shows("Character ^@ is not a base (a)"));
    testsupport::write_file(h.work + "/n.ali", std::string("#DNA\n#t\n>a\nA\0C\n", 15));
    testsupport::RunResult r = h.batch("tarnovek", "n");
    EXPECT_EQ(r.err, "\nCharacter ^@ is not a base (a)\n\n");
}

namespace {

// Runs argv as the user nobody (through setpriv), for what a user who owns
// nothing meets; the caller makes its folders reachable.
std::vector<std::string> as_nobody(const std::vector<std::string> &argv)
{
    std::vector<std::string> a{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    a.insert(a.end(), argv.begin(), argv.end());
    return a;
}

void open_to_all(const std::string &path)
{
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0) << path;
}

} // namespace

// What a user may not do with a file of another: a 644 alignment of another
// user is refused with the system's reason, not as write-protected; one that
// user cannot read is a warning in the chooser, which stays on its name.
TEST(Hostile, FilesOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the programs as another user";
    Hostile h;
    for (const std::string &d : {h.dir.path, h.work, h.dir / "seq", h.dir / "narv", h.dir / "narv/data"})
        open_to_all(d);
    testsupport::write_file(h.work + "/data.ali", alignment);
    ASSERT_EQ(::chmod((h.work + "/data.ali").c_str(), 0644), 0);
    std::vector<std::string> argv = as_nobody({tarnovek(), "data"});
    testsupport::RunResult r = testsupport::run(argv[0], argv, h.env, h.work, "", 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Problem in opening file data.ali for writing (Permission denied); data.ali is left "
                         "unchanged\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(testsupport::read_file(h.work + "/data.ali"), alignment);

    testsupport::write_file(h.dir / "seq/b.ali", alignment);
    ASSERT_EQ(::chmod((h.dir / "seq/b.ali").c_str(), 0600), 0);
    std::string dumps = dialogs::next_dump_dir(h.dir.path);
    testsupport::make_dirs(dumps);
    open_to_all(dumps);
    Session s = dialogs::run_screens(as_nobody({tarnovek()}), h.env, h.work, "Down Enter Esc Esc \"y\"", dumps);
    EXPECT_EQ(s.run.status, 0) << s.run.err;
    EXPECT_TRUE(s.shows("Problem in reading file b.ali (Permission denied)"));
    // Back in the chooser, on the same name.
    ASSERT_GE(s.dumps.size(), 3u);
    const Dump &back = s.dumps[s.dumps.size() - 2];
    EXPECT_EQ(back.at(8, 3, 5), "b.ali");
    EXPECT_EQ(back.fg_at(8, 3, 1), "e");
}

// A group file that cannot be made (a folder this user may not write): the
// warning stands over the alignment chooser, which is whole again after it.
TEST(Hostile, AWarningOverTheGroupChooserLeavesTheChooserWhole)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the programs as another user";
    Hostile h;
    for (const std::string &d : {h.dir.path, h.work, h.dir / "seq", h.dir / "narv"})
        open_to_all(d);
    for (char c = 'b'; c <= 'p'; c++)
        testsupport::write_file(h.dir / ("seq/" + std::string(1, c) + ".ali"), alignment);
    ::chmod((h.dir / "seq").c_str(), 0755);
    std::string dumps = dialogs::next_dump_dir(h.dir.path);
    testsupport::make_dirs(dumps);
    open_to_all(dumps);
    Session s = dialogs::run_screens(as_nobody({tarnovek()}), h.env, h.work, "F4 Down Enter \"v\" Enter Enter Enter",
                                     dumps);
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    EXPECT_TRUE(s.shows("Problem in opening file v.nom for writing (Permission denied"));
    ASSERT_GE(s.dumps.size(), 3u);
    // The names' rows, below the group chooser and above the keys and clock.
    const Dump &before = s.dumps.front(), &after = s.dumps.back();
    for (int row = 6; row <= 30; row++)
        EXPECT_EQ(after.row(row), before.row(row)) << "row " << row;
}

// "Create->" on a name that is a folder: a warning names it with the
// system's reason, the name can be given again, and the folder stays.
TEST(Hostile, CreateOnAFolderIsAWarning)
{
    Hostile h;
    testsupport::make_dirs(h.dir / "narv/data/dd.nom/inside");
    // The list, Create->, the name dd, the warning; then Escape out of the
    // name field and of the list.
    Session s = h.window({testsupport::bin("frames_driver"), "nom"}, "Up Enter \"dd\" Enter Esc Esc Esc");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    EXPECT_EQ(s.run.out, "choice -1\nnom \n");
    EXPECT_TRUE(s.shows("Problem in opening file dd.nom for writing (Is a directory)"));
    EXPECT_TRUE(testsupport::exists(h.dir / "narv/data/dd.nom/inside"));
}
