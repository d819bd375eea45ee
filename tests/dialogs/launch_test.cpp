// The launcher: its menu, and the replacement of the process by a stand-in
// program installed under a name of the fixed lists.
#include "screen_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <sys/stat.h>

using namespace dialogs;

namespace {

// The order is that of the menu when nothing is installed: entry i is expected on screen row 9 +
// i, so VELM is on row 9 and TESKA on row 18.
const char *const tarnovek_names[] = {"VELM", "KORDA", "PLIN", "MIRLO", "QUAN",
                                      "FENWI", "SPARLIN", "RUDEL", "GRAVIK", "TESKA"};

// The mode is set by chmod after writing, so the umask has no say in it. A failed ASSERT here
// leaves this helper only; the calling test runs on.
void install(const std::string &path, const std::string &content, mode_t mode)
{
    testsupport::write_file(path, content);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Copies the built binary's bytes under the name the launcher looks up, so argument zero in the
// record tells which entry was started.
void install_standin(const std::string &path)
{
    install(path, testsupport::read_file(testsupport::bin("launch_standin")), 0755);
}

struct LaunchTree : Tree {
    LaunchTree() { env["STANDIN_RECORD"] = dir / "record.txt"; }
};

} // namespace

// Nothing is installed here, so the menu keeps the fixed order. The first dump shows the menu
// before Esc is read, the last one the screen after the dialog has closed.
TEST(Launcher, MenuLayoutAndEscape)
{
    LaunchTree tree;
    Session s = tree.run({"exe", "7", "tarnovek"}, "Esc");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    // The numbers are top, left, bottom and right. The top is the 7 given as argument; the heading
    // is on row 8 and the ten names on rows 9 to 18, which puts the bottom at 19.
    EXPECT_EQ(s.run.out, "returned\nwindow 7 10 19 65\n");
    const Dump &d = s.dumps[0];
    EXPECT_EQ(touched(d), (Rect{7, 10, 19, 50}));
    EXPECT_EQ(d.at(8, 12, 36), "Choose the program you want to use :");
    EXPECT_EQ(d.fg_at(8, 12, 1), "5");
    for (int i = 0; i < 10; i++) {
        std::string name = tarnovek_names[i];
        // One cell more than the name is read, so a longer word would fail: VELM must read as
        // "VELM ". A mark further right on the row is not looked at.
        EXPECT_EQ(d.at(9 + i, 12, static_cast<int>(name.size()) + 1), name + " ");
        EXPECT_EQ(d.fg_at(9 + i, 12, 1), i == 0 ? "e" : "2") << name;
    }
    // Escape blanks a rectangle wider than the panel.
    EXPECT_EQ(touched(s.last()), (Rect{7, 10, 19, 65}));
    EXPECT_TRUE(blank(s.last(), Rect{7, 10, 19, 65}));
}

TEST(Launcher, MenuKeys)
{
    struct Case {
        const char *keys;
        int highlighted;
    };
    // The highlight wraps round the ten items and a page is five of them: Up from 0 gives 9, and
    // Up Up PgDn gives 8, then 13, which wraps to 3. In the last case Down and Up cancel out and
    // the other keys change nothing.
    const Case cases[] = {
        {"Up", 9}, {"Down", 1}, {"PgDn", 5}, {"PgUp", 5}, {"Up Up PgDn", 3}, {"Down Up x F1 Left", 0},
    };
    LaunchTree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        Session s = tree.run({"exe", "7", "tarnovek"}, std::string(c.keys) + " Esc");
        EXPECT_EQ(s.run.out, "returned\nwindow 7 10 19 65\n");
        // The final dump is taken after the dialog, so the one before it is the menu as Esc was
        // about to be read, with the case's keys already applied.
        const Dump &before = s.dumps[s.dumps.size() - 2];
        EXPECT_EQ(yellow_row(before, 12), 9 + c.highlighted);
        EXPECT_EQ(before.fg_at(9, 12, 1), c.highlighted == 0 ? "e" : "2");
    }
}

// A status of 0 and an empty output together show the replacement: a launcher that comes back
// makes the driver print "returned" and end with 3, as the tests of failed starts expect.
TEST(Launcher, StartsTheProgramInPlace)
{
    struct Case {
        const char *list;
        const char *keys;
        const char *name;
    };
    // The one program installed comes first in the menu.
    const Case cases[] = {
        {"tarnovek", "Enter", "TESKA"},
        {"tarnovek", "Enter", "VELM"},
        {"kestrovane", "Enter", "tarnovek"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LaunchTree tree;
        std::string path = tree.narvexe() + c.name;
        install_standin(path);
        Session s = tree.run({"exe", "5", c.list}, c.keys);
        ASSERT_EQ(s.run.status, 0) << s.run.err;
        EXPECT_EQ(s.run.out, "");
        std::string record = testsupport::read_file(tree.dir / "record.txt");
        EXPECT_EQ(lines_with(record, "argc"), std::multiset<std::string>{"argc 1"});
        // The blank in the prefix matters: "arg " does not match the "argc 1" line. The one
        // argument must be the full path of the program, not its bare name.
        EXPECT_EQ(lines_with(record, "arg "), std::multiset<std::string>{"arg " + path});
        // The environment is passed on unchanged.
        std::string before = testsupport::read_file(tree.dir / "env-before.txt");
        // Multisets are compared, so the order of the variables is free, but one that is lost,
        // added or doubled fails.
        EXPECT_EQ(lines_with(record, "env "), lines_with(before, "env "));
        EXPECT_EQ(lines_with(record, "env NARVEXE=").size(), 1u);
        // Only the standard streams reach the new program; what the caller
        // had written to its open files is not lost.
        std::multiset<std::string> fds = lines_with(record, "fd ");
        std::multiset<std::string> own = lines_with(record, "own ");
        ASSERT_EQ(own.size(), 1u);
        fds.erase("fd " + own.begin()->substr(4));
        EXPECT_EQ(fds, (std::multiset<std::string>{"fd 0", "fd 1", "fd 2"})) << record;
        // Text still in a stream's buffer would vanish with the old process image, so finding it
        // on disk shows that it was written out before the replacement.
        EXPECT_EQ(testsupport::read_file(tree.dir / "report.out"), "pending entry\n");
    }
}

// In each case the launcher has to come back to its caller. Enter makes the attempt and x closes
// the warning, so the dump before the last shows the warning box.
TEST(Launcher, ProgramsThatCannotStart)
{
    struct Case {
        const char *what;
        const char *list;
        const char *installed; // file put in the executables directory, or null
        mode_t mode;
        // The word "standin" is replaced by the real binary's bytes, so that in this case the file
        // mode alone prevents the start.
        const char *content;
        const char *keys;
        std::string warning; // after the directory for the first warning
    };
    // With a null file the menu starts with VELM. In the letter case example Up wraps to the last
    // entry, tarnovek, which the installed TARNOVEK must not satisfy.
    const Case cases[] = {
        {"no such program", "tarnovek", nullptr, 0, "", "Enter x", "The program VELM is not in the directory "},
        {"the other letter case is another name", "kestrovane", "TARNOVEK", 0755, "", "Up Enter x",
         "The program tarnovek is not in the directory "},
        {"a file that may not be run", "tarnovek", "TESKA", 0644, "standin", "Enter x",
         "TESKA cannot be started: it is not executable (make it so with chmod +x "},
        {"a file that is not a program", "tarnovek", "TESKA", 0755, "just text\n", "Enter x",
         "TESKA cannot be started: it is neither a program nor a script that begins"},
        {"a script whose interpreter is missing", "tarnovek", "QUAN", 0755, "#!/no/such/shell\necho\n", "Enter x",
         "QUAN cannot be started: the interpreter that its first line (#!) names is"},
        {"a directory", "tarnovek", "VELM/", 0755, "", "Enter x", "VELM cannot be started: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LaunchTree tree;
        if (c.installed) {
            // A name that ends in a slash asks for a directory instead of a file; its mode and
            // content are then not used.
            std::string path = tree.narvexe() + c.installed;
            if (path.back() == '/')
                testsupport::make_dirs(path);
            else if (std::string(c.content) == "standin")
                install(path, testsupport::read_file(testsupport::bin("launch_standin")), c.mode);
            else
                install(path, c.content, c.mode);
        }
        Session s = tree.run({"exe", "5", c.list}, c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        // The height follows the list: from row 5, tarnovek's ten names end the window at row 17,
        // the shorter kestrovane list at row 13.
        EXPECT_EQ(s.run.out, "returned\nwindow 5 10 " + std::string(c.list[0] == 't' ? "17" : "13") + " 65\n");
        // The scratch directory is known only at run time, so it is added here to the warnings
        // that end with it. The prefix compared is 12 characters long.
        std::string warning = c.warning;
        if (warning.compare(0, 12, "The program ") == 0)
            warning += tree.narvexe();
        // The warning box is drawn in the same window, which is still open.
        const Dump &box = s.dumps[s.dumps.size() - 2];
        // text counts from 0, so this is screen row 6, just below the window's top. At most 60
        // characters are compared: for VELM the sentence takes 41, which leaves up to 19 for the
        // path.
        EXPECT_NE(box.text[5].find(warning.substr(0, 60)), std::string::npos) << box.text[5];
        // Never the memory for a file that is there.
        EXPECT_FALSE(s.shows("There is not enough memory")) << c.what;
        EXPECT_FALSE(testsupport::exists(tree.dir / "record.txt"));
    }
}

// The programs of the executables directory come first, in the list's order,
// and the others after them, marked as not installed.
TEST(Launcher, InstalledProgramsFirst)
{
    // The files are installed in another order than the list's, so the expected rows show that the
    // list decides and not the order of creation.
    LaunchTree tree;
    for (const char *name : {"RUDEL", "KORDA", "TESKA"})
        install_standin(tree.narvexe() + name);
    // A directory counts as present too: GRAVIK is expected among the installed names, without the
    // mark, although it could not be started.
    testsupport::make_dirs(tree.narvexe() + "GRAVIK");
    Session s = tree.run({"exe", "7", "tarnovek"}, "Esc");
    ASSERT_FALSE(s.dumps.empty()) << s.run.err;
    const char *const rows[] = {"KORDA", "RUDEL", "GRAVIK", "TESKA",
                                "VELM      (not installed)", "PLIN      (not installed)",
                                "MIRLO     (not installed)", "QUAN      (not installed)",
                                "FENWI     (not installed)", "SPARLIN   (not installed)"};
    // Each row is padded with blanks to 26 cells, the width of a marked row plus one. KORDA must
    // thus be followed by 21 blanks, which rules out a mark.
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(s.dumps[0].at(9 + i, 12, 26), rows[i] + std::string(26 - std::strlen(rows[i]), ' ')) << i;
    // Enter starts the program shown, not the list's first.
    Session run = tree.run({"exe", "7", "tarnovek"}, "Down Enter");
    // Down leads to the second row shown, RUDEL. In the fixed list the second name is KORDA, so a
    // launcher that used the menu's index on that list would start the wrong program.
    EXPECT_EQ(run.run.status, 0) << run.run.err;
    EXPECT_NE(testsupport::read_file(tree.dir / "record.txt").find("arg " + tree.narvexe() + "RUDEL"), std::string::npos);
}
