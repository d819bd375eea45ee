// tarnovek's window from its start: the alignment file chooser's own texts
// and keys (the grid's moves are the library's, tested with it), the way to
// the function menu and back, and the ends of the program.
#include "proc.h"
#include "../dialogs/screen_run.h"

#include <gtest/gtest.h>

using dialogs::Dump;
using dialogs::Session;

namespace {

// A tree ready for the window (frame "t", species-group file "t.nom",
// seq/a.ali) in which tarnovek runs with the given keys.
struct ChooserTree {
    testsupport::TempDir dir;
    std::map<std::string, std::string> env = testsupport::make_tarnovek_tree(dir.path);
    ChooserTree() { testsupport::make_dirs(dir / "work"); }
    void seq(const std::string &name, const std::string &content) const
    {
        testsupport::write_file(dir / ("seq/" + name), content);
    }
    Session run(const std::string &keys, bool images = false) const
    {
        std::map<std::string, std::string> e = env;
        if (images)
            e["GRX_DUMP_IMAGES"] = "1";
        return dialogs::run_screens({testsupport::bin("tarnovek")}, e, dir / "work", keys,
                                    dialogs::next_dump_dir(dir.path));
    }
};

const char two_species[] = "#DNA\n#test\n>A\nACGT-\n>B\nAC-T-\n";

} // namespace

TEST(Chooser, ScreenTexts)
{
    ChooserTree tree;
    Session r = tree.run("", true);
    ASSERT_FALSE(r.dumps.empty()) << r.run.err;
    const Dump &d = r.dumps[0];
    EXPECT_EQ(d.at(2, 3, 72), "This program can eliminate the useless gaps (i.e. gaps shared by all the");
    EXPECT_EQ(d.at(3, 3, 62), "species) from an *.ALI file and search for such putative sites");
    EXPECT_EQ(d.at(4, 3, 31), "Name of the systematic frame: t");
    EXPECT_EQ(d.fg_at(4, 33, 1), "a");
    EXPECT_EQ(d.at(5, 3, 36), "Name of file containing the groups: ");
    // The path of the species-group file, its end kept when it is too long.
    std::string nom = tree.dir / "narv/data/t.nom";
    if (nom.size() > 40)
        nom = "..." + nom.substr(nom.size() - 37);
    EXPECT_EQ(d.at(5, 39, 42), nom + std::string(42 - nom.size(), ' '));
    EXPECT_EQ(d.fg_at(5, 39, 1), "a");
    EXPECT_EQ(d.at(7, 3, 5), "a.ali");
    EXPECT_EQ(d.fg_at(7, 3, 5), "eeeee");
    EXPECT_EQ(d.at(33, 3, 47), "F1:Help F2:Other F3:Frame F4:Groups ESCAPE:Exit");
    // The rule through the middle of row 6 meets both sides of the frame.
    for (int x : {4, 320, 636})
        EXPECT_EQ(dialogs::image_pixel(r, 1, x, 6 * 14 - 7), 7) << "x " << x;
    EXPECT_EQ(dialogs::image_pixel(r, 1, 320, 6 * 14 - 3), 0);
}

// A data tree deep enough that the species-group file's path passes the 40
// columns of its field: the field shows "..." and the path's last 37
// characters.
TEST(Chooser, LongGroupFilePathKeepsItsEnd)
{
    testsupport::TempDir dir;
    std::string deep = dir / "0123456789abcdefghijklmnopqrstuvwxyz";
    std::map<std::string, std::string> env = testsupport::make_tarnovek_tree(deep);
    testsupport::make_dirs(dir / "work");
    Session r = dialogs::run_screens({testsupport::bin("tarnovek")}, env, dir / "work", "",
                                     dialogs::next_dump_dir(dir.path));
    ASSERT_FALSE(r.dumps.empty()) << r.run.err;
    EXPECT_EQ(r.dumps[0].at(5, 39, 42), "...fghijklmnopqrstuvwxyz/narv/data/t.nom  ");
}

TEST(Chooser, EnterReadsTheWholeNameAndComesBack)
{
    ChooserTree tree;
    ::unlink((tree.dir / "seq/a.ali").c_str());
    tree.seq("a_very_long_alignment_name_2024.ali", two_species);
    tree.seq("b_broken.ali", "#DNA\n#test\n>A\nAC!T\n");
    // Open the long name, confirm, leave the function menu with Escape; then
    // try the refused file; then leave the program.
    Session r = tree.run("Enter Enter Esc Down Enter Enter Esc Left Enter");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_TRUE(r.shows("There are 2 sequences containing 5 characters"));
    EXPECT_TRUE(r.shows("Searching for putative shared gaps"));
    // The chooser comes back with the same name highlighted, and again after the refusal.
    int back = 0;
    for (const Dump &d : r.dumps)
        if (d.at(7, 3, 19) == "a_very_long_alignme" && d.fg_at(7, 3, 1) == "e" && d.at(2, 3, 4) == "This")
            back++;
    EXPECT_GE(back, 2);
    EXPECT_EQ(r.dumps[r.dumps.size() - 3].fg_at(8, 3, 1), "e"); // b_broken.ali after its warning
}

TEST(Chooser, FunctionKeys)
{
    struct Case {
        const char *keys;   // then Escape and Yes
        const char *shown;  // what some screen showed
    } cases[] = {
        {"F1 Esc", "The first line of help"},
        {"F2 Esc", "SPARLIN"},                     // the launcher's list
        {"F3 Esc", "List of existing systematic frames:"},
        {"F4 Esc", "Create->"},
        {"F5 Esc", "File tarnovek.out"},
        {"Esc Enter", "Do you really want to exit from this program?"}, // No: the chooser stays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        ChooserTree tree;
        testsupport::write_file(tree.dir / "narvexe/TARNOVEK.HLP", "The first line of help\n");
        Session r = tree.run(std::string(c.keys) + " Esc Left Enter");
        EXPECT_EQ(r.run.status, 0) << r.run.err;
        EXPECT_TRUE(r.shows(c.shown));
        // Every function key gives the chooser back whole before the exit question.
        const Dump &before_exit = r.dumps[r.dumps.size() - 3];
        EXPECT_EQ(before_exit.at(4, 3, 31), "Name of the systematic frame: t");
        EXPECT_EQ(before_exit.at(7, 3, 5), "a.ali");
        EXPECT_EQ(before_exit.at(33, 3, 7), "F1:Help");
    }
}

TEST(Chooser, NewWindowSizeRecomputesTheGrid)
{
    ChooserTree tree;
    for (int i = 0; i < 99; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.ali", i);
        tree.seq(name, two_species);
    }
    // The cursor on the page's last name (77, a.ali being first), then 20
    // rows: 12 grid rows, 36 names a page, the cursor on the new page's last.
    Session r = tree.run("Up S-F10 Enter BS BS \"20\" Enter Down Down Down Down Enter Enter");
    const Dump &d = r.last();
    ASSERT_EQ(d.rows, 20) << r.run.err;
    EXPECT_EQ(d.at(19, 3, 52), "F1:Help  F2:Other               F8:Next  ESCAPE:Exit");
    EXPECT_EQ(d.at(7, 45, 3), "f23");   // third column, first row: name 24
    EXPECT_EQ(d.at(18, 45, 3), "f34");  // the grid ends on row 18
    EXPECT_EQ(d.fg_at(18, 45, 3), "eee");
    EXPECT_TRUE(r.shows("There are 2 sequences containing 5 characters")); // Enter opened f34.ali
}

TEST(Chooser, NoAlignmentEndsTheProgram)
{
    ChooserTree tree;
    ::unlink((tree.dir / "seq/a.ali").c_str());
    tree.seq("upper.ALI", two_species);
    Session r = tree.run("Enter");
    EXPECT_EQ(r.run.status, 1);
    // Where the chooser looks and what to put there, on screen and on
    // standard error (which stays once the window has gone).
    const std::string seq = tree.dir / "seq/";
    const std::string hint =
        "tarnovek looks for alignments (.ali files) in " + seq + ". Copy yours there, for instance: cp mydata.ali " + seq;
    EXPECT_TRUE(r.shows("There is no file for this program"));
    EXPECT_TRUE(r.shows("tarnovek looks for alignments (.ali files) in "));
    EXPECT_EQ(r.run.err, "There is no file for this program\n" + hint + "\n");
}

// A new user's first start, as the README tells it: a NARV that does not
// exist yet, the help files and frames of the examples, one alignment of
// one's own. The folders are made and said so once; with seq/ still empty
// that is said next, before anything is asked; once an alignment is there
// the species-group list offers Create->, which fills the new file with the
// alignment's species in Cupboard; the walk is reached without a warning;
// the next start asks nothing (the file is remembered) and says nothing of
// folders.
TEST(Chooser, FirstStartWithANewNarv)
{
    testsupport::TempDir dir;
    const std::string narv = dir / "home/narv";
    std::map<std::string, std::string> env = {{"NARV", narv},
                                              {"NARVEXE", testsupport::source("examples")}};
    testsupport::make_dirs(dir / "work");
    Session first = dialogs::run_screens({testsupport::bin("tarnovek")}, env, dir / "work", "x x",
                                         dialogs::next_dump_dir(dir.path));
    EXPECT_EQ(first.run.status, 1) << first.run.err;
    ASSERT_EQ(first.dumps.size(), 2u);
    EXPECT_TRUE(first.shows("Made for your data (NARV):"));
    EXPECT_TRUE(first.shows("    " + narv + "/seq/"));
    EXPECT_TRUE(first.shows("    " + narv + "/narv/data/"));
    EXPECT_TRUE(testsupport::exists(narv + "/seq"));
    EXPECT_TRUE(testsupport::exists(narv + "/narv/data"));
    // The empty seq/ comes next, and the species-group list never.
    EXPECT_TRUE(first.shows("There is no file for this program"));
    EXPECT_FALSE(first.shows("Choice the file containing the connection species-group:"));

    // Copy one's own alignment, start again: Create-> a file of its
    // species, open the alignment, walk to its end, back to the chooser.
    testsupport::write_file(narv + "/seq/mine.ali", "#DNA\n#test\n>Homo\nAC-T\n>Mus\nAC-T\n>Danio\nACGT\n");
    Session s = dialogs::run_screens({testsupport::bin("tarnovek")}, env, dir / "work",
                                     "Enter \"groups\" Enter Enter x Enter Enter Down Enter Enter x Esc Left Enter",
                                     dialogs::next_dump_dir(dir.path));
    EXPECT_EQ(s.run.status, 0) << s.run.err;
    EXPECT_EQ(s.run.err, "");
    EXPECT_FALSE(s.shows("Made for your data"));
    EXPECT_EQ(testsupport::read_file(narv + "/narv/data/groups.nom"), "Homo,Cupboard\nMus,Cupboard\nDanio,Cupboard\n");
    EXPECT_TRUE(s.shows("groups.nom holds one line per species of the alignments (3), each in the"));
    EXPECT_TRUE(s.shows("position :    3"));
    EXPECT_TRUE(s.shows("End of the walk: 1 gap-rich site, 0 printed to tarnovek.out"));
    EXPECT_FALSE(s.shows("Problem"));
    EXPECT_FALSE(s.shows("There is no file for this program"));
    EXPECT_EQ(testsupport::read_file(narv + "/narv/data/korda.ref"),
              "eukarya\n" + narv + "/narv/data/groups.nom\n\n");

    Session again = dialogs::run_screens({testsupport::bin("tarnovek")}, env, dir / "work", "Esc Left Enter",
                                         dialogs::next_dump_dir(dir.path));
    EXPECT_EQ(again.run.status, 0) << again.run.err;
    EXPECT_FALSE(again.shows("Choice the file containing the connection species-group:"));
    EXPECT_NE(again.dumps[0].row(5).find("/narv/data/groups.nom"), std::string::npos);
}

// The species-group list of the first start: F1 shows its help, and Escape
// goes on without groups (said once): every species of the walk and of the
// report is in Cupboard, and the next start asks again.
TEST(Chooser, FirstStartWithoutGroups)
{
    ChooserTree tree;
    ::unlink((tree.dir / "narv/data/korda.ref").c_str());
    tree.seq("a.ali", "#DNA\n#test\n>Homo\nAC-T\n>Mus\nAC-T\n>Danio\nACGT\n");
    testsupport::write_file(tree.dir / "narvexe/TARNOVEK.HLP",
                            testsupport::read_file(testsupport::source("examples/narvexe/TARNOVEK.HLP")));
    Session r = tree.run("F1 Esc Esc x Enter Enter Down Enter Right Enter x Esc Left Enter");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_GE(r.dumps.size(), 5u);
    // The help opens at the page of the species-group files.
    bool help = false;
    for (int row = 1; row <= 34; row++)
        help = help || r.dumps[1].row(row).find("SPECIES-GROUP FILES (F4)") != std::string::npos;
    EXPECT_TRUE(help);
    // Back from the help, the list is whole again over the chooser.
    EXPECT_EQ(r.dumps[2].at(2, 12, 56), "Choice the file containing the connection species-group:");
    EXPECT_EQ(r.dumps[2].at(3, 12, 8), "t       ");
    int said = 0;
    for (const Dump &d : r.dumps)
        for (int row = 1; row <= d.rows; row++)
            said += d.row(row).find("No species-group file: every species is in the group") != std::string::npos;
    EXPECT_EQ(said, 1);
    EXPECT_EQ(r.dumps[4].at(5, 39, 31), "none: every species in Cupboard");
    const std::string report = testsupport::read_file(tree.dir / "work/tarnovek.out");
    EXPECT_NE(report.find("(1 groups) with no deletions at position 3\nDanio , Cupboard\n"), std::string::npos) << report;
    EXPECT_FALSE(testsupport::exists(tree.dir / "narv/data/korda.ref"));
}

// F4, Create-> and the name of an existing file: the overwrite question fits
// the screen whatever the folder's length, and once it is cancelled what it
// covered (the list, the chooser's header lines and names) is drawn again.
TEST(Chooser, OverwriteQuestionOfCreateFitsAndIsCleanedUp)
{
    ChooserTree tree;
    Session r = tree.run("F4 Down Enter \"t\" Enter Esc Esc Esc");
    EXPECT_EQ(r.run.status, 3) << r.run.err;
    // Dumps: chooser, list, list on Create->, the name entry, the name
    // typed, the question, the name entry again, the list again, the chooser.
    ASSERT_EQ(r.dumps.size(), 9u);
    const std::string path = tree.dir / "narv/data/t.nom";
    std::string question;
    for (int row = 1; row <= 34; row++) {
        std::string line = r.dumps[5].row(row);
        size_t at = line.find_first_not_of(" .");
        if (at != std::string::npos && (question.empty() ? line.find("The file") != std::string::npos : true))
            question += (question.empty() ? "" : " ") + line.substr(at);
        if (line.find("ENTER:Confirm") != std::string::npos)
            break;
    }
    EXPECT_EQ(question.substr(0, question.find(" ENTER:Confirm")),
              "The file " + path + " exists already and will be overwritten");
    // After Escape: the name entry over the list (rows 1 to 5, columns 10 to
    // 70), the chooser as it was all round it (the clock's row aside).
    const Dump &after = r.dumps[6], &chooser = r.dumps[0];
    for (int row = 1; row <= 32; row++) {
        SCOPED_TRACE(row);
        if (row <= 5) {
            EXPECT_EQ(after.at(row, 1, 9), chooser.at(row, 1, 9));
            EXPECT_EQ(after.at(row, 71, 10), chooser.at(row, 71, 10));
        } else {
            EXPECT_EQ(after.at(row, 1), chooser.at(row, 1));
            EXPECT_EQ(after.fg_at(row, 1), chooser.fg_at(row, 1));
        }
    }
    EXPECT_EQ(after.at(7, 3, 5), "a.ali");
    EXPECT_NE(after.row(2).find("Choice the file containing the connection species-group:"), std::string::npos);
    EXPECT_NE(after.row(4).find("File name (.nom): t"), std::string::npos);
    EXPECT_EQ(testsupport::read_file(path), "");
}

namespace {

// Differences of two chooser screens, text and colours, the clock aside
// (it ticks) and the cells of skip left out: "row N" for each row that differs.
std::string screen_changes(const Dump &before, const Dump &after, const dialogs::Rect &skip = {})
{
    std::string out;
    if (before.rows != after.rows || before.cols != after.cols)
        return "another size";
    for (int row = 1; row <= before.rows; row++)
        for (int col = 1; col <= before.cols; col++) {
            if (row == before.rows - 1 && col >= before.cols - 20)
                continue;
            if (row >= skip.top && row <= skip.bottom && col >= skip.left && col <= skip.right)
                continue;
            if (before.at(row, col, 1) != after.at(row, col, 1) || before.fg_at(row, col, 1) != after.fg_at(row, col, 1)) {
                out += "row " + std::to_string(row) + ": " + after.row(row) + "\n";
                break;
            }
        }
    return out;
}

} // namespace

// Every dialog of the chooser gives back what it covered when it closes: the
// screen after it is the screen before it, its frame and rule included.
TEST(Chooser, EveryDialogRedrawsWhatItCovered)
{
    struct Case {
        const char *what;
        const char *keys; // from the chooser to the chooser again
    } cases[] = {
        {"help", "F1 Esc"},
        {"help, paged with PgDn and PgUp", "F1 PgDn PgUp Esc"},
        {"launcher", "F2 Esc"},
        {"frame list", "F3 Esc"},
        {"frame list, its help", "F3 F1 Esc Esc"},
        {"frame confirmation cancelled", "F3 Enter Esc Esc"},
        {"species-group list", "F4 Esc"},
        {"species-group list, its help", "F4 F1 Esc Esc"},
        {"report channel menu", "F5 Esc"},
        {"exit question, No", "Esc Enter"},
        {"exit question by q, No", "q Enter"},
        {"alignment summary, Escape", "Enter Esc"},
        {"window options", "S-F10 Esc"},
        {"window options, the family menu left", "S-F10 Down Down Enter Esc Esc"},
        {"window options, a rebuilt window", "S-F10 Enter Enter Esc"},
        {"window options, another cell size dropped", "S-F10 Down Down Down Enter Enter Esc x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChooserTree tree;
        testsupport::write_file(tree.dir / "narvexe/TARNOVEK.HLP",
                                testsupport::read_file(testsupport::source("examples/narvexe/TARNOVEK.HLP")));
        Session r = tree.run(c.keys, true);
        EXPECT_EQ(r.run.status, 3) << r.run.err;
        ASSERT_GE(r.dumps.size(), 2u);
        EXPECT_EQ(screen_changes(r.dumps[0], r.last()), "");
        // The frame's sides and the rule through row 6, in the last image.
        const int n = static_cast<int>(r.dumps.size());
        for (int x : {4, 320, 636})
            EXPECT_EQ(dialogs::image_pixel(r, n, x, 6 * 14 - 7), 7) << "x " << x;
        EXPECT_EQ(dialogs::image_pixel(r, n, 4, 20 * 14), 7);
    }
}

// Inside the window options, the chooser stays whole behind the menu: after
// a submenu and after a new cell size, whose window comes up black.
TEST(Chooser, WindowOptionsKeepTheChooserBehind)
{
    struct Case {
        const char *what;
        const char *keys; // up to the options menu again
        int cell_w, cell_h;
    } cases[] = {
        {"the family menu left with Escape", "S-F10 Down Down Enter Esc", 8, 14},
        {"the cell size menu left with Escape", "S-F10 Down Down Down Enter Esc", 8, 14},
        {"a new cell size", "S-F10 Down Down Down Enter Down Enter", 8, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChooserTree tree;
        Session r = tree.run(c.keys, true);
        ASSERT_GE(r.dumps.size(), 2u) << r.run.err;
        const Dump &menu = r.last();
        EXPECT_EQ(menu.font_w, c.cell_w);
        EXPECT_EQ(menu.font_h, c.cell_h);
        EXPECT_EQ(menu.row(2).find("Select the number of lines") != std::string::npos, true);
        EXPECT_EQ(screen_changes(r.dumps[0], menu, dialogs::Rect{1, 23, 7, 57}), "");
        // The frame's left side, through the middle of the first column.
        const int n = static_cast<int>(r.dumps.size());
        EXPECT_EQ(dialogs::image_pixel(r, n, c.cell_w - c.cell_w / 2, 20 * c.cell_h), 7);
    }
}

// After the all-gap columns are removed, the news stands over the chooser
// whole again (the statistics' figures, now those of the file before, gone).
TEST(Chooser, RemovalNewsOverTheWholeChooser)
{
    ChooserTree tree;
    ::unlink((tree.dir / "seq/a.ali").c_str());
    for (const char *name : {"ef1a.ali", "rrn18s.ali", "small.ali"})
        tree.seq(name, two_species);
    Session r = tree.run("Enter Enter Enter Left Enter");
    ASSERT_GE(r.dumps.size(), 6u) << r.run.err;
    const Dump &news = r.last();
    bool said = false;
    for (int row = 1; row <= news.rows; row++)
        said = said || news.row(row).find("1 column removed from ef1a.ali") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_EQ(news.at(7, 3, 11), "ef1a.ali   ");
    EXPECT_EQ(news.at(8, 3, 11), "rrn18s.ali ");
    EXPECT_EQ(news.at(9, 3, 11), "small.ali  ");
    EXPECT_EQ(news.row(10), "");
}
