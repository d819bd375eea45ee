// kestrovane without argument, through the memory driver in a window of
// 80 x 30 (grid rows 5 to 28, key bar and clock on row 29): the chooser's
// layout, pages and moves, which files it lists, the conversions started
// from it (each output byte-equal to the batch conversion of the same file),
// its warnings, help, launcher and exit.
#include "proc.h"
#include "../dialogs/screen_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

using namespace testsupport;
using dialogs::Dump;
using dialogs::Session;

namespace {

const std::string bar_one = "F1:Help  F2:Other  ESCAPE:Exit";
const std::string bar_first = "F1:Help  F2:Other               F8:Next  ESCAPE:Exit";
const std::string bar_middle = "F1:Help  F2:Other  F7:Previous  F8:Next  ESCAPE:Exit";
const std::string bar_last = "F1:Help  F2:Other  F7:Previous           ESCAPE:Exit";

const int BAR_ROW = 29;

std::string example(const std::string &name)
{
    return read_file(source("examples/trees/" + name));
}

// A data tree (narvexe/ with the help file, narv/data/ with a window of 80 x
// 30) and the current folder work/ where kestrovane runs.
struct Folder {
    TempDir dir;
    std::map<std::string, std::string> env;
    Folder()
    {
        env = make_narv_tree(dir.path);
        make_dirs(dir / "work");
        write_file(dir / "narv/data/qor.sys", "0\n14\n8\n30\n80\n");
        write_file(dir / "narvexe/KESTROVANE.HLP", read_file(source("examples/narvexe/KESTROVANE.HLP")));
    }
    void put(const std::string &name, const std::string &content) { write_file(dir / ("work/" + name), content); }
    std::string work(const std::string &name) const { return dir / ("work/" + name); }
    Session run(const std::string &keys, bool images = false, long fsize_limit = -1)
    {
        std::map<std::string, std::string> e = env;
        if (images)
            e["GRX_DUMP_IMAGES"] = "1";
        // Under a size limit the dumps would reach the limit first.
        return dialogs::run_screens({bin("kestrovane")}, e, dir / "work", keys,
                                    fsize_limit >= 0 ? "" : dialogs::next_dump_dir(dir.path), fsize_limit);
    }
};

// Converts name in batch mode in a folder of its own, with its species list
// (if any); the files written there, by name.
std::map<std::string, std::string> batch(const std::string &name, const std::string &content,
                                         const std::string &list_name, const std::string &list)
{
    TempDir dir;
    write_file(dir / name, content);
    write_file(dir / list_name, list);
    const std::string prog = bin("kestrovane");
    run(prog, {prog, name}, make_narv_tree(dir.path), dir.path);
    std::map<std::string, std::string> made;
    for (const char *ext : {".arb", ".grp"})
        for (const std::string &f : files_ending(dir.path, ext))
            made[f] = read_file(dir / f);
    return made;
}

// The names of the grid (rows 5 to 28, columns of 21 from column 3), down
// the columns, and the one in yellow.
std::vector<std::string> grid_names(const Dump &d, std::string *highlighted = nullptr)
{
    std::vector<std::string> names;
    for (int col : {3, 24, 45})
        for (int row = 5; row <= 28; row++) {
            std::string cell = d.at(row, col, 19);
            size_t end = cell.find_last_not_of(' ');
            if (end == std::string::npos)
                continue;
            names.push_back(cell.substr(0, end + 1));
            if (highlighted && d.fg_at(row, col, 1) == "e")
                *highlighted = names.back();
        }
    return names;
}

std::string highlighted(const Dump &d)
{
    std::string name;
    grid_names(d, &name);
    return name;
}

// count empty files f000.tre, f001.tre ...
void put_numbered(Folder &f, int count)
{
    for (int i = 0; i < count; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.tre", i);
        f.put(name, "");
    }
}

} // namespace

TEST(Chooser, Layout)
{
    Folder f;
    f.put("bootcons.out", "");
    f.put("insects.tre", "");
    Session s = f.run("", true);
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    ASSERT_EQ(s.dumps.size(), 1u);
    const Dump &d = s.last();
    EXPECT_EQ(d.title.substr(0, 47), "kestrovane      Version 2.00     25 August 2004");
    // The first description line, too long for an 80-column window, ends at
    // the last whole word inside the frame.
    EXPECT_EQ(d.text[1], "  This program allows you to transform an output from PHYLIP, TREE-PUZZLE       ");
    EXPECT_EQ(d.fg_at(2, 3, 71), std::string(71, '7'));
    EXPECT_EQ(d.row(3), "  files usable by the programs SPARLIN and GRAVIK");
    EXPECT_EQ(d.row(4), "");
    EXPECT_EQ(d.at(5, 3, 13), "bootcons.out ");
    EXPECT_EQ(d.fg_at(5, 3, 12), std::string(12, 'e'));
    EXPECT_EQ(d.at(6, 3, 12), "insects.tre ");
    EXPECT_EQ(d.fg_at(6, 3, 11), std::string(11, '7'));
    EXPECT_EQ(d.at(BAR_ROW, 3, bar_one.size() + 1), bar_one + " ");
    EXPECT_EQ(d.fg_at(BAR_ROW, 3, 1), "b");
    std::string clock = d.at(BAR_ROW, 60, 19);
    EXPECT_TRUE(std::regex_match(clock, std::regex("[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 123][0-9] "
                                                   "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
        << clock;
    EXPECT_EQ(d.fg_at(BAR_ROW, 60, 19), std::string(19, 'a'));
    // The frame through the middle of the outer cells, the rule through the
    // middle of row 4 (cells of 8 x 14 pixels), in light grey.
    struct Pixel {
        const char *what;
        int x, y, colour;
    } pixels[] = {
        {"frame, left side", 4, 200, 7},   {"frame, right side", 636, 200, 7}, {"frame, top", 300, 7, 7},
        {"frame, bottom", 300, 413, 7},    {"rule, left", 4, 49, 7},           {"rule, middle", 320, 49, 7},
        {"rule, right", 636, 49, 7},       {"above the rule", 320, 47, 0},     {"below the rule", 320, 51, 0},
    };
    for (const Pixel &p : pixels)
        EXPECT_EQ(dialogs::image_pixel(s, 1, p.x, p.y), p.colour) << p.what;
}

TEST(Chooser, PagesAndKeyBars)
{
    struct Case {
        int files;
        std::string keys;
        std::string bar;
        std::string first; // first name of the page shown, highlighted
        int names;         // names on the page
    } cases[] = {
        {3, "", bar_one, "f000.tre", 3},
        {72, "", bar_one, "f000.tre", 72},
        {73, "", bar_first, "f000.tre", 72},
        {73, "Down Down F8", bar_last, "f072.tre", 1},
        {73, "F8 F8", bar_last, "f072.tre", 1},   // F8 on the last page
        {73, "F8 F7", bar_first, "f000.tre", 72},
        {73, "Down F7", bar_first, "f001.tre", 72}, // F7 on the first page: nothing
        {150, "F8", bar_middle, "f072.tre", 72},
        {150, "F8 F8", bar_last, "f144.tre", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.files) + " files, keys [" + c.keys + "]");
        Folder f;
        put_numbered(f, c.files);
        Session s = f.run(c.keys);
        ASSERT_FALSE(s.dumps.empty()) << s.run.err;
        const Dump &d = s.last();
        EXPECT_EQ(d.at(BAR_ROW, 3, int(c.bar.size()) + 1), c.bar + " ");
        std::vector<std::string> names = grid_names(d);
        ASSERT_EQ(int(names.size()), c.names);
        EXPECT_EQ(highlighted(d), c.first);
        // Names run down the columns of 24 rows, 21 characters apart.
        int first = std::stoi(names[0].substr(1, 3));
        for (int i = 0; i < c.names; i++) {
            char name[16];
            std::snprintf(name, sizeof name, "f%03d.tre", first + i);
            ASSERT_EQ(d.at(5 + i % 24, 3 + i / 24 * 21, 8), name) << i;
        }
    }
}

TEST(Chooser, CursorMoves)
{
    // A page of 50 names (R = 24): names f000 ... f049 give the index.
    struct Case {
        const char *what;
        std::string keys;
        std::string name;
    } cases[] = {
        {"Left from 5: the third column does not reach row 6", "Down Down Down Down Down Left", "f029.tre"},
        {"Left from 1: the third column reaches row 2", "Down Left", "f049.tre"},
        {"Left from 29", "Right PgDn Left", "f005.tre"},
        {"Right from 40: 64 does not exist", "Right Down PgDn PgDn PgDn Right", "f016.tre"},
        {"Right from 25", "Right Down Right", "f049.tre"},
        {"Up from 0", "Up", "f049.tre"},
        {"Down from 49", "Up Down", "f000.tre"},
        {"PgDn wraps on the page", "Up Up PgDn", "f003.tre"},
        {"PgUp", "PgUp", "f045.tre"},
        {"Home: the page's first name", "Down Down Home", "f000.tre"},
        {"End: the page's last name", "Down End", "f049.tre"},
        {"other keys do nothing", "Down x F3 F10 F9", "f001.tre"},
    };
    Folder f;
    put_numbered(f, 50);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Session s = f.run(c.keys);
        ASSERT_FALSE(s.dumps.empty()) << s.run.err;
        EXPECT_EQ(highlighted(s.last()), c.name);
    }
}

TEST(Chooser, WhichFilesAreListed)
{
    Folder f;
    for (const char *name : {"b.tre", "a.out", "Z.tre", "abc.TRE", ".hidden.tre", ".x.out", "x.tre.bak",
                             "notes.txt", "results.out.tre", "a_long_name_of_a_tree_file.tre", "tre", "out",
                             "beast.trees", "mb.run1.t", "mb.con.tre", "x.tx"})
        f.put(name, "");
    make_dirs(f.work("sub"));
    write_file(f.work("sub/inner.tre"), "");
    Session s = f.run("");
    ASSERT_FALSE(s.dumps.empty()) << s.run.err;
    // Byte order; a name longer than 19 characters is shown cut.
    EXPECT_EQ(grid_names(s.last()),
              (std::vector<std::string>{"Z.tre", "a.out", "a_long_name_of_a_tr", "b.tre", "beast.trees", "mb.con.tre",
                                        "mb.run1.t", "results.out.tre"}));
}

TEST(Chooser, LongNamesAndBothConversions)
{
    // A long name is converted under its own name, not the 19 characters
    // shown; a name with both texts goes through both conversions, trees
    // first.
    const std::string list =
        "#Here is the list of the 3 species used:\nHomo_sapiens\nPan_troglodytes\nGorilla_gorilla\n";
    const std::string tree = "((Homo_sapie,Pan_troglo),Gorilla_go);\n";
    const std::string arb = "((Homo_sapiens:1.0,Pan_troglodytes:1.0):1.0,Gorilla_gorilla:1.0);\n";
    struct Case {
        const char *file;
        std::string keys;
        const char *made;
        std::vector<std::string> shown; // in this order
    } cases[] = {
        {"a_long_name_of_a_tree_file.tre", "Enter x", "a_long_name_of_a_tree_file.arb",
         {"There are 1 different trees in the file a_long_name_of_a_tree_file.tre"}},
        {"results.out.tre", "Enter x x", "results.arb",
         {"There are 1 different trees in the file results.out.tre",
          "This file, results.out.tre, does not contain consensus tree"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Folder f;
        f.put(c.file, tree);
        f.put(std::string(c.file).substr(0, std::string(c.file).find('.') + 1) + "nbs", list);
        Session s = f.run(c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(exists(f.work(c.made)) ? read_file(f.work(c.made)) : "(missing)", arb);
        size_t next = 0;
        for (const std::string &text : c.shown) {
            while (next < s.dumps.size() && s.dumps[next].text[10].find(text) == std::string::npos)
                next++;
            EXPECT_LT(next, s.dumps.size()) << text;
        }
        EXPECT_EQ(highlighted(s.last()), std::string(c.file).substr(0, 19));
    }
}

TEST(Chooser, TreeFileWithSeveralTrees)
{
    const std::string tre = example("parsimony.tre"), nbs = example("parsimony.nbs");
    const std::map<std::string, std::string> expected = batch("parsimony.tre", tre, "parsimony.nbs", nbs);
    ASSERT_EQ(expected.size(), 46u);
    std::map<std::string, std::string> every_file;
    for (const auto &[name, content] : expected)
        every_file[name] = name;
    // parsimony.tre is the second of three names; every case starts with
    // Down Enter and ends back on it.
    struct Case {
        const char *what;
        std::string keys; // after Down Enter
        std::map<std::string, std::string> made; // file -> the batch file it equals
        std::string shown; // a text on row 11 (the result panel or a warning box), or ""
        std::string written = ""; // the files written, on row 12 of the result panel
    } cases[] = {
        {"all the trees", "Enter x", every_file, "There are 46 different trees in the file parsimony.tre",
         "Written: parsimony_0.arb to parsimony45.arb"},
        {"tree 12 under its proposed name", "Down Enter \"12\" Enter Enter x", {{"parsimony11.arb", "parsimony11.arb"}},
         "Your selected tree (#12) has been writen in the file parsimony11.arb"},
        {"tree 1 under a name of the user's", "Down Enter 1 Enter BS BS BS BS BS BS BS BS BS BS BS \"first\" Enter x",
         {{"first.arb", "parsimony_0.arb"}}, "Your selected tree (#1) has been writen in the file first.arb"},
        {"the last tree", "Down Enter \"46\" Enter Enter x", {{"parsimony45.arb", "parsimony45.arb"}},
         "Your selected tree (#46) has been writen in the file parsimony45.arb"},
        {"Escape in the menu", "Esc", {}, ""},
        {"Escape in the number field", "Down Enter \"5\" Esc", {}, ""},
        {"Escape in the file name entry", "Down Enter \"5\" Enter Esc", {}, ""},
        {"tree 0 (the empty field)", "Down Enter Enter x", {},
         "There is no tree #0: the trees are numbered from 1 to 46"},
        {"a tree beyond the last", "Down Enter \"47\" Enter x", {},
         "There are only 46 trees and you requested tree #47"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        f.put("a.out", "");
        f.put("parsimony.tre", tre);
        f.put("parsimony.nbs", nbs);
        f.put("z.tre", "");
        Session s = f.run("Down Enter " + c.keys, true);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        std::vector<std::string> made = files_ending(f.work(""), ".arb");
        ASSERT_EQ(made.size(), c.made.size());
        for (const auto &[name, like] : c.made)
            EXPECT_EQ(exists(f.work(name)) ? read_file(f.work(name)) : "(missing)", expected.at(like)) << name;
        // The menu in its panel from row 13, the number's panel from row 10.
        ASSERT_GE(s.dumps.size(), 4u);
        EXPECT_NE(s.dumps[2].row(14).find("Reformatting all the trees"), std::string::npos);
        EXPECT_NE(s.dumps[2].row(15).find("Reformatting a single tree"), std::string::npos);
        if (c.keys.compare(0, 10, "Down Enter") == 0) {
            EXPECT_NE(s.dumps[4].row(11).find("Number of tree to analyze ="), std::string::npos);
        }
        // The name's panel (rows 12 to 14): nothing left above it of the
        // progress panel (rows 11 to 13), whose top ran through row 11.
        for (size_t k = 0; k < s.dumps.size(); k++)
            if (s.dumps[k].row(13).find("Name of the output file (.arb):") != std::string::npos) {
                EXPECT_EQ(dialogs::image_pixel(s, int(k) + 1, 320, 11 * 14 - 7), 0) << "dump " << k + 1;
            }
        bool shown = false;
        for (const Dump &d : s.dumps)
            shown = shown || (!c.shown.empty() && d.text[10].find(c.shown) != std::string::npos);
        EXPECT_EQ(shown, !c.shown.empty());
        EXPECT_EQ(s.shows("Written: "), !c.written.empty());
        if (!c.written.empty()) {
            EXPECT_TRUE(s.shows(c.written));
        }
        EXPECT_FALSE(s.shows("has been writen") && c.made.empty()) << "a result panel for no file";
        // Back on the chooser, the same name highlighted.
        EXPECT_EQ(highlighted(s.last()), "parsimony.tre");
        EXPECT_EQ(s.last().at(BAR_ROW, 3, bar_one.size()), bar_one);
    }
}

TEST(Chooser, OverwriteQuestion)
{
    const std::string tre = example("parsimony.tre"), nbs = example("parsimony.nbs");
    const std::string expected = batch("parsimony.tre", tre, "parsimony.nbs", nbs).at("parsimony11.arb");
    struct Case {
        const char *what;
        std::string keys;
        bool replaced;
    } cases[] = {
        {"Enter replaces the file", "Enter Enter x", true},
        {"Escape brings the entry back, Escape there writes nothing", "Enter Esc Esc", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        f.put("parsimony.tre", tre);
        f.put("parsimony.nbs", nbs);
        f.put("parsimony11.arb", "old\n");
        Session s = f.run("Enter Down Enter \"12\" Enter " + c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_TRUE(s.shows("The file parsimony11.arb exists already and will be overwritten"));
        EXPECT_EQ(read_file(f.work("parsimony11.arb")), c.replaced ? expected : "old\n");
        EXPECT_EQ(files_ending(f.work(""), ".arb").size(), 1u);
    }
}

TEST(Chooser, ConsensusListing)
{
    const std::string out = example("bootcons.out"), nbs = example("bootcons.nbs");
    const std::map<std::string, std::string> expected = batch("bootcons.out", out, "bootcons.nbs", nbs);
    ASSERT_EQ(expected.size(), 1u);
    Folder f;
    f.put("bootcons.out", out);
    f.put("bootcons.nbs", nbs);
    Session s = f.run("Enter x", true);
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    EXPECT_EQ(s.run.err.find("There is one list"), std::string::npos) << "no standard-error line in the window";
    // The result panel's left side runs through column 2, outside the grid:
    // the screen drawn again after it leaves nothing of it.
    ASSERT_EQ(s.dumps.size(), 3u);
    EXPECT_EQ(dialogs::image_pixel(s, 2, 12, 161), 3);
    EXPECT_EQ(dialogs::image_pixel(s, 3, 12, 161), 0);
    EXPECT_EQ(read_file(f.work("bootcons.grp")), expected.at("bootcons.grp"));
    EXPECT_EQ(s.dumps[1].at(11, 4, 65), "There is one list of grouping of species in the file bootcons.out");
    EXPECT_EQ(s.dumps[1].fg_at(11, 4, 1), "a");
    EXPECT_EQ(s.dumps[1].at(12, 4, 22), "Written: bootcons.grp ");
    EXPECT_EQ(s.dumps[1].at(13, 4, 31), "Press any key to continue . . .");
    EXPECT_EQ(highlighted(s.last()), "bootcons.out");
}

TEST(Chooser, TodaysTreeFilesAndOtherListings)
{
    // MrBayes's sampled trees (NEXUS, full names) and an IQ-TREE tree, each
    // converted as in batch; the report that tarnovek leaves in its folder
    // said to be no consensus listing, without a word of a species list.
    auto today = [](const std::string &name) { return read_file(source("tests/kestrovane/fixtures/today/" + name)); };
    const std::string nbs = today("rrn18s.nbs");
    struct Case {
        const char *file, *list;
        std::string content, keys;
        std::vector<std::string> shown; // on row 11 and 12 of one dump
        size_t made;
    } cases[] = {
        {"mb.run1.t", "mb.nbs", today("mrbayes_run.t"), "Enter Enter x",
         {"There are 11 different trees in the file mb.run1.t", "Written: mb_0.arb to mb10.arb"}, 11},
        {"iq.treefile.tre", "iq.nbs", today("iqtree.tre"), "Enter x",
         {"There are 1 different trees in the file iq.treefile.tre", "Written: iq.arb"}, 1},
        {"tarnovek.out", "other.nbs", "Alignment small.ali\n", "Enter x",
         {"This file, tarnovek.out, does not contain consensus tree", ""}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::map<std::string, std::string> expected = batch(c.file, c.content, c.list, nbs);
        Folder f;
        f.put(c.file, c.content);
        f.put(c.list, nbs);
        Session s = f.run(c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        bool shown = false;
        for (const Dump &d : s.dumps)
            shown = shown || (d.row(11).find(c.shown[0]) != std::string::npos &&
                              (c.shown[1].empty() ? d.row(12).find("Written") == std::string::npos
                                                  : d.row(12).find(c.shown[1]) != std::string::npos));
        EXPECT_TRUE(shown) << c.shown[0];
        EXPECT_FALSE(s.shows("nbs")) << "no question of a species list";
        std::vector<std::string> made = files_ending(f.work(""), ".arb");
        ASSERT_EQ(made.size(), c.made);
        for (const std::string &name : made)
            EXPECT_EQ(read_file(f.work(name)), expected.count(name) ? expected.at(name) : "(not in batch)") << name;
        EXPECT_EQ(highlighted(s.last()), c.file);
    }
}

TEST(Chooser, MissingSpeciesListOnTheSecondPage)
{
    // The warning box, nothing written, and the chooser back on the same
    // page with the same name highlighted.
    Folder f;
    put_numbered(f, 80);
    f.put("f074.tre", "(A,B);\n");
    Session s = f.run("F8 Down Down Enter x");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    ASSERT_GE(s.dumps.size(), 2u);
    const Dump &box = s.dumps[s.dumps.size() - 2];
    EXPECT_NE(box.row(11).find("The file f074.nbm (or nbs) does not exist"), std::string::npos) << box.row(11);
    EXPECT_TRUE(files_ending(f.work(""), ".arb").empty());
    EXPECT_EQ(highlighted(s.last()), "f074.tre");
    EXPECT_EQ(s.last().at(BAR_ROW, 3, bar_last.size()), bar_last);
}

TEST(Chooser, AWarningWiderThanTheScreen)
{
    // The warning about the species list of a long name is wrapped onto a
    // second line inside the screen; the screen is drawn again whole after it.
    Folder f;
    const std::string name = "a_tree_file_whose_name_is_longer_than_any_box_of_the_window.tre";
    f.put(name, "(A,B);\n");
    Session s = f.run("Enter x", true);
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    ASSERT_EQ(s.dumps.size(), 3u);
    EXPECT_TRUE(s.shows("   The file a_tree_file_whose_name_is_longer_than_any_box_of_the_window.nbm"));
    EXPECT_TRUE(s.shows("   (or nbs) does not exist"));
    EXPECT_EQ(dialogs::image_pixel(s, 3, 4, 12 * 14), 7);
    EXPECT_EQ(dialogs::image_pixel(s, 3, 636, 12 * 14), 7);
    EXPECT_EQ(highlighted(s.last()), name.substr(0, 19));
}

TEST(Chooser, NoCandidateFile)
{
    Folder f;
    f.put("notes.txt", "");
    f.put(".hidden.tre", "");
    Session s = f.run("x");
    EXPECT_EQ(s.run.status, 1) << s.run.err;
    ASSERT_EQ(s.dumps.size(), 1u);
    EXPECT_NE(s.dumps[0].text[10].find("There is no file for this program"), std::string::npos);
}

TEST(Chooser, HelpLauncherAndExit)
{
    struct Case {
        const char *what;
        std::string keys;
        int status;
        std::string shown; // some dump shows it
    } cases[] = {
        {"Escape and Yes", "Esc y", 0, "Do you really want to exit from this program?  Yes  /"},
        {"Escape, then No goes back", "Esc Enter", 3, "Do you really want to exit from this program?"},
        {"the help pages", "F1 F8 Esc", 3, "ESCAPE:Cancel   F7:Previous"},
        {"the launcher", "F2 Esc", 3, "Choose the program you want to use :"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        f.put("insects.tre", "");
        f.put("z.out", "");
        Session s = f.run("Down " + c.keys);
        EXPECT_EQ(s.run.status, c.status) << s.run.err;
        EXPECT_TRUE(s.shows(c.shown));
        if (c.status == 3) {
            EXPECT_EQ(highlighted(s.last()), "z.out");
            EXPECT_EQ(s.last().row(3), "  files usable by the programs SPARLIN and GRAVIK");
        }
    }
}

TEST(Chooser, HelpAndLauncherPanels)
{
    Folder f;
    f.put("insects.tre", "");
    Session s = f.run("F1 Esc F2 Esc");
    ASSERT_EQ(s.dumps.size(), 5u) << s.run.err;
    // The help from row 5, column 3; the program's own topic.
    const Dump &help = s.dumps[1];
    EXPECT_NE(help.row(6).find("KESTROVANE"), std::string::npos) << help.row(6);
    // The launcher at row 5 with the six programs, in order.
    const Dump &launcher = s.dumps[3];
    const char *programs[] = {"sparlin", "plin", "rudel", "zentaro", "velm", "tarnovek"};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(launcher.at(7 + i, 12, int(std::strlen(programs[i]))), programs[i]);
    EXPECT_EQ(launcher.at(13, 12, 8), "        ");
}

TEST(Chooser, AFullDiskIsFatalAndLeavesNoHalfFile)
{
    Folder f;
    f.put("parsimony.tre", example("parsimony.tre"));
    f.put("parsimony.nbs", example("parsimony.nbs"));
    Session s = f.run("Enter Enter x", false, 200);
    EXPECT_EQ(s.run.status, 1);
    EXPECT_TRUE(std::regex_search(s.run.err, std::regex("FATAL ERROR :\n\nProblem in writing file parsimony_0.arb")))
        << s.run.err;
    EXPECT_TRUE(files_ending(f.work(""), ".arb").empty());
}
