// The function menu, the search screen and its walk over the gap-rich sites,
// the site consensus on screen and in the report, and the report-channel
// menu, run through walk_driver and the memory driver; and the search screen
// in a real window under a private X server, the same picture as in memory.
#include "need_tool.h"
#include "proc.h"
#include "../dialogs/screen_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <sys/stat.h>

using dialogs::Dump;
using dialogs::Rect;

namespace {

// A run and the report (tarnovek.out of the working folder) it left.
struct WalkRun : dialogs::Session {
    std::string report;
};

// Runs walk_driver in a scratch tree where seq/v4.ali holds content; args
// follow the file name (groups, assignment, command, ...). The same for
// another driver, given args alone. extra: more variables of the environment.
WalkRun run_walk(testsupport::TempDir &dir, const std::string &content, const std::vector<std::string> &args,
                 const std::string &keys, const std::map<std::string, std::string> &extra = {},
                 long fsize_limit = -1, const std::string &driver = "walk_driver")
{
    std::map<std::string, std::string> env = testsupport::make_narv_tree(dir.path);
    testsupport::write_file(dir / "seq/v4.ali", content);
    testsupport::make_dirs(dir / "work");
    for (const auto &e : extra)
        env[e.first] = e.second;
    std::vector<std::string> argv = {testsupport::bin(driver)};
    if (driver == "walk_driver")
        argv.push_back("v4.ali");
    argv.insert(argv.end(), args.begin(), args.end());
    WalkRun run{dialogs::run_screens(argv, env, dir / "work", keys, dir / "dumps", fsize_limit), ""};
    if (testsupport::exists(dir / "work/tarnovek.out"))
        run.report = testsupport::read_file(dir / "work/tarnovek.out");
    return run;
}

std::string bg_at(const Dump &d, int row, int col, int length)
{
    return d.bg[size_t(row - 1)].substr(size_t(col - 1), size_t(length));
}

// The site number shown on row 24 of a dump of the search screen, or "".
std::string shown_site(const Dump &d)
{
    if (d.at(24, 17, 10) != "position :")
        return "";
    std::string n = d.at(24, 28, 4);
    size_t digits = n.find_first_not_of(' ');
    return digits == std::string::npos ? "" : n.substr(digits);
}

// The positions of the entries of a report, in order.
std::vector<int> printed(const std::string &report)
{
    std::vector<int> out;
    static const std::regex entry("\\^ position : ([0-9]+)\n");
    for (std::sregex_iterator it(report.begin(), report.end(), entry), end; it != end; ++it)
        out.push_back(std::stoi((*it)[1]));
    return out;
}

// Five species, seven columns. Gap-rich: column 2 (positions from 1: 3),
// column 3 (4) and column 6 (7), where no species has a residue.
const std::string v4 = "#RNA 18S\n#Eukaryota, V4\n"
                       ">Homo sapiens\nACG-TA-\n"
                       ">Mus musculus\nACG-TA-\n"
                       ">Drosophila melanogaster\nAC--?A?\n"
                       ">Apis mellifera\nAT--CA-\n"
                       ">Caenorhabditis elegans\nGC-GC--\n";
const std::vector<std::string> v4_groups = {"Mammalia,Insecta,Nematoda,Cupboard", "0,0,1,1,2"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Keys that confirm the summary of the alignment and choose the search in the menu.
const std::string to_walk = "Enter Down Enter ";

// A report with the alignment folder and the dates made the fixtures' @SEQ@ and @DATE@.
std::string as_fixture(std::string report, const std::string &seq_dir)
{
    for (size_t at; (at = report.find(seq_dir)) != std::string::npos;)
        report.replace(at, seq_dir.size(), "@SEQ@");
    return std::regex_replace(report, std::regex(" - [A-Z][a-z]+ [0-9]+ [A-Z][a-z]+ [0-9]+ at [0-9]+ hours [0-9]+\n"),
                              " - @DATE@\n");
}

} // namespace

TEST(Walk, KeysDecideWhichSitesArePrinted)
{
    struct Case {
        const char *what;
        std::string keys;
        std::vector<std::string> shown; // sites shown, one per walk dump group
        std::vector<int> printed;
    };
    const Case cases[] = {
        // A walk that runs to its end says so in a panel, which takes a key (x).
        {"Enter alone leaves each site without printing", "Enter Enter Enter x", {"3", "4", "7"}, {}},
        {"Right then Enter prints, the next site starts on no", "Right Enter Enter Right Enter x", {"3", "4", "7"},
         {3, 7}},
        {"Left toggles too; twice is no again", "Left Left Enter Left Enter Enter x", {"3", "4", "7"}, {4}},
        {"other keys are ignored", "x F2 Up Down Right #200 Enter Enter Enter x", {"3", "4", "7"}, {3}},
        {"PgDn goes on without printing, even on yes", "Right PgDn Enter Enter x", {"3", "4", "7"}, {}},
        {"PgDn on the last site stays there", "End PgDn PgDn Enter x", {"3", "7"}, {}},
        {"Backspace and PgUp go back, and a site can be printed again",
         "Right Enter BS Right Enter PgUp Enter Enter Enter x", {"3", "4", "3", "4", "3", "4", "7"}, {3, 3}},
        {"Backspace and PgUp on the first site stay there", "BS PgUp Enter Enter Enter x", {"3", "4", "7"}, {}},
        {"End and Home: the last and the first site", "End Home Home Enter Enter Enter x", {"3", "7", "3", "4", "7"},
         {}},
        {"g and a position: the nearest gap-rich site (6 is next to 7)", "g 6 Enter Enter x", {"3", "7"}, {}},
        {"g: nearer to 4 than to 7", "g 5 Enter Right Enter Enter x", {"3", "4", "7"}, {4}},
        {"g: beyond the columns is refused until a position is given", "g 9 Enter BS 1 Enter End Enter x",
         {"3", "7"}, {}},
        {"g then Escape: the same site", "g 6 Esc Enter Enter Enter x", {"3", "4", "7"}, {}},
        {"Escape ends the walk at once", "Right Enter Esc", {"3", "4"}, {3}},
        {"Escape after a choice of yes prints nothing", "Right Esc", {"3"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        WalkRun s = run_walk(dir, v4, with(v4_groups, {"fonc"}), to_walk + c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.err, "read 0\nstat 0 3\nreturned\nno more keys\n");
        EXPECT_EQ(printed(s.report), c.printed);
        // Dumps 4 on are the walk's key reads, then the driver's last read.
        std::vector<std::string> shown;
        for (size_t i = 3; i + 1 < s.dumps.size(); i++) {
            std::string site = shown_site(s.dumps[i]);
            if (shown.empty() || shown.back() != site)
                shown.push_back(site);
            // Each site starts with no highlighted.
            if (i == 3 || shown_site(s.dumps[i - 1]) != site) {
                EXPECT_EQ(s.dumps[i].at(24, 66, 13), " yes  / (no) ") << "site " << site;
                EXPECT_EQ(s.dumps[i].fg_at(24, 66, 13), "77777777eeeee");
            }
        }
        EXPECT_EQ(shown, c.shown);
        // The end of the walk, when it ran to its end, over the last site.
        const bool ended = c.keys.back() == 'x';
        EXPECT_EQ(s.shows("End of the walk: 3 gap-rich sites, " + std::to_string(c.printed.size()) +
                          " printed to tarnovek.out"),
                  ended);
    }
}

TEST(Walk, ScreenNamesItsRowsAndKeysAndF1OpensTheWalksHelp)
{
    struct Case {
        const char *what;
        std::map<std::string, std::string> env;
        std::string where;
    };
    const Case cases[] = {
        {"report file", {}, "tarnovek.out"},
        {"report to the standard output", {{"WALK_STDOUT", "stdout.txt"}}, "the standard output"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        testsupport::make_dirs(dir / "narvexe");
        testsupport::write_file(dir / "narvexe/TARNOVEK.HLP",
                                testsupport::read_file(testsupport::source("examples/narvexe/TARNOVEK.HLP")));
        WalkRun s = run_walk(dir, v4, with(v4_groups, {"walk"}), "Enter F1 Esc Right Enter Enter Enter x", c.env);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.err, "read 0\nstat 0 3\nreturned\nno more keys\n");
        ASSERT_EQ(s.dumps.size(), 9u);
        const Dump &site = s.dumps[1];
        EXPECT_EQ(shown_site(site), "3");
        // A word after each consensus row, in the columns that neither the
        // consensus nor the counts reach; the keys on a row of their own.
        EXPECT_EQ(site.at(21, 63, 8), "res    2");
        EXPECT_EQ(site.at(22, 63, 8), "gap    3");
        EXPECT_EQ(site.fg_at(21, 63, 3), "777");
        EXPECT_EQ(site.row(25), "  Left/Right:print yes/no  ENTER:next site  ESCAPE:end of the walk  F1:Help");
        EXPECT_EQ(site.fg_at(25, 3, 10), "bbbbbbbbbb");
        // F1: the help at the page of the search screen; Escape gives the site back whole.
        const Dump &help = s.dumps[2];
        EXPECT_EQ(help.at(8, 6, 17), "THE SEARCH SCREEN");
        EXPECT_EQ(s.dumps[3].text, site.text);
        EXPECT_EQ(s.dumps[3].fg, site.fg);
        // The end of the walk over the last site.
        const Dump &end = s.dumps[7];
        EXPECT_EQ(shown_site(end), "7");
        EXPECT_NE(end.row(9).find("End of the walk: 3 gap-rich sites, 1 printed to " + c.where), std::string::npos)
            << end.row(9);
        std::string report = c.env.empty() ? s.report : testsupport::read_file(dir / "work/stdout.txt");
        EXPECT_EQ(printed(report), std::vector<int>{3});
    }
}

TEST(Walk, RightHighlightsYes)
{
    testsupport::TempDir dir;
    WalkRun s = run_walk(dir, v4, with(v4_groups, {"walk"}), "Enter Right Right");
    ASSERT_EQ(s.dumps.size(), 4u);
    EXPECT_EQ(s.dumps[2].at(24, 59, 20), "print: (yes) /  no  ");
    EXPECT_EQ(s.dumps[2].fg_at(24, 59, 20), "7777777eeeee77777777");
    EXPECT_EQ(s.dumps[3].at(24, 59, 20), "print:  yes  / (no) ");
}

TEST(Walk, MenuRunsTheRemovalOrNothing)
{
    const std::string ali = "#m\n#d\n>a\nA-c\n>b\nA-G\n>c\nT-G\n";
    const std::string removed = "#m\n#d\n>a\nAC\n>b\nAG\n>c\nTG\n";
    const std::string question = "Remove the 1 all-gap column of v4.ali? The file is rewritten; its present version "
                                 "is kept as v4.bak";
    struct Case {
        const char *what;
        std::string content, keys;
        std::string file_after;
        bool backup;
        std::string asked, told; // the question, the panel after (wrapped lines joined), or ""
    };
    const Case cases[] = {
        {"first item asks; Enter answers No: the file is left as it is", ali, "Enter Enter", ali, false, question,
         ""},
        {"Yes: the all-gap column removed, and said", ali, "Enter Left Enter x", removed, true, question,
         "1 column removed from v4.ali; its previous version is kept as v4.bak"},
        {"y answers Yes too", ali, "Enter y x", removed, true, question,
         "1 column removed from v4.ali; its previous version is kept as v4.bak"},
        {"Escape in the question: nothing", ali, "Enter Esc", ali, false, question, ""},
        {"Escape in the menu: nothing", ali, "Esc", ali, false, "", ""},
        {"no all-gap column: said, and nothing rewritten", "#m\n#d\n>a\nAcC\n>b\nA-G\n", "Enter x",
         "#m\n#d\n>a\nAcC\n>b\nA-G\n", false, "",
         "There is no all-gap column in v4.ali: nothing to remove; the file is left as it is"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        WalkRun s = run_walk(dir, c.content, {"A,Cupboard", "0", "fonc"}, "Enter " + c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_NE(s.run.err.find("returned\nno more keys\n"), std::string::npos) << s.run.err;
        ASSERT_GE(s.dumps.size(), 3u);
        // The menu: row 12, two items of 46 characters, the first highlighted.
        const Dump &menu = s.dumps[1];
        EXPECT_EQ(menu.at(13, 17, 46), "Removal of the gaps shared by all the species ");
        EXPECT_EQ(menu.at(14, 17, 35), "Searching for putative shared gaps ");
        EXPECT_EQ(dialogs::yellow_row(menu, 17), 13);
        // Questions and news, their lines joined again.
        std::string asked, told;
        for (const Dump &d : s.dumps) {
            EXPECT_EQ(shown_site(d), "");
            std::string text;
            for (int r = 13; r <= 20; r++) {
                std::string line = d.row(r);
                size_t from = line.find_first_not_of(' ');
                if (from != std::string::npos && line.find("There are") == std::string::npos)
                    text += (text.empty() ? "" : " ") + line.substr(from);
            }
            if (text.find("Remove the") == 0 && asked.empty()) {
                asked = text.substr(0, text.find(" Yes") == std::string::npos ? text.find(" (Yes)")
                                                                               : text.find(" Yes"));
                EXPECT_NE(text.find("/ (No)"), std::string::npos) << "the question starts on No";
            }
            if (text.find("Press any key") != std::string::npos && told.empty())
                told = text.substr(0, text.find(" Press any key"));
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(testsupport::read_file(dir / "seq/v4.ali"), c.file_after);
        EXPECT_EQ(testsupport::exists(dir / "seq/v4.bak"), c.backup);
        if (c.backup) {
            EXPECT_EQ(testsupport::read_file(dir / "seq/v4.bak"), c.content);
        }
        EXPECT_EQ(s.report, "");
    }
}

TEST(Walk, NoGapRichSiteReturnsAtOnce)
{
    testsupport::TempDir dir;
    WalkRun s = run_walk(dir, "#m\n#d\n>a\nAC-\n>b\nAGT\n>c\nTGT\n", {"A,Cupboard", "0", "fonc"}, to_walk + "x");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    EXPECT_EQ(s.run.err, "read 0\nstat 0 0\nreturned\nno more keys\n");
    ASSERT_EQ(s.dumps.size(), 5u);
    // The walk's end is said at once, over the frame, and takes a key.
    const Dump &d = s.dumps[3];
    EXPECT_EQ(d.row(9), "         End of the walk: 0 gap-rich sites, 0 printed to tarnovek.out");
    EXPECT_EQ(d.at(11, 10, 31), "Press any key to continue . . .");
    EXPECT_EQ(d.at(19, 64, 14), "SPECIES GROUPS");
    EXPECT_EQ(d.at(24, 17, 20), "position :      |   ");
    EXPECT_TRUE(dialogs::blank(d, Rect{3, 3, 7, 78}));
    EXPECT_TRUE(dialogs::blank(d, Rect{13, 3, 16, 78}));
    EXPECT_TRUE(dialogs::blank(d, Rect{21, 3, 22, 62}));
    EXPECT_TRUE(dialogs::blank(d, Rect{21, 66, 22, 78}));
    EXPECT_EQ(s.report, "");
}

TEST(Walk, FixedFrameAndTheContentOfASite)
{
    testsupport::TempDir dir;
    WalkRun s = run_walk(dir, v4, with(v4_groups, {"site", "2"}), "Enter", {{"GRX_DUMP_IMAGES", "1"}});
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    ASSERT_EQ(s.dumps.size(), 2u);
    const Dump &d = s.dumps[1];
    EXPECT_EQ(d.at(2, 10, 41), "SPECIES HAVING A NUCLEOTIDE AT THAT SITE:");
    EXPECT_EQ(d.fg_at(2, 10, 1), "7");
    const std::string legend = "100  [90,100]  [80,90]  [70,80]  [60,70]  [50,60]  [0,50]    SPECIES GROUPS";
    EXPECT_EQ(d.at(19, 3, int(legend.size())), legend);
    EXPECT_EQ(d.fg_at(19, 3, 57), "fffddddddddddbbbbbbbbbaaaaaaaaaeeeeeeeeeccccccccc44444444");
    EXPECT_EQ(d.fg_at(19, 64, 14), std::string(14, '7'));
    EXPECT_EQ(d.at(24, 17, 62), "position :    3 |" + std::string(25, ' ') + "print:  yes  /  no  ");
    EXPECT_EQ(d.fg_at(24, 28, 6), "eeee7e");
    EXPECT_EQ(bg_at(d, 24, 28, 5), "11110");
    // Names of the residue side, counts of both sides.
    EXPECT_EQ(d.row(3), "  Homo sapiens      Mus musculus");
    EXPECT_TRUE(dialogs::blank(d, Rect{4, 3, 16, 78}));
    EXPECT_EQ(d.at(21, 64, 15), "      2       1");
    EXPECT_EQ(d.at(22, 64, 15), "      3       2");
    EXPECT_EQ(d.fg_at(21, 64, 15), "ddddddd0eeeeeee");
    // Consensus rows: the site (column 2) at screen column 33, on blue.
    EXPECT_EQ(d.at(21, 31, 8), "ACG*UA* ");
    // Where both sides agree on a residue the gap side shows "-".
    EXPECT_EQ(d.at(22, 31, 8), "--**C-* ");
    EXPECT_EQ(d.fg_at(21, 31, 7), "fffffff");
    EXPECT_EQ(d.fg_at(22, 31, 7), "eefefef");
    EXPECT_EQ(bg_at(d, 21, 31, 7), "0010000");
    EXPECT_EQ(bg_at(d, 22, 31, 7), "0010000");
    EXPECT_TRUE(dialogs::blank(d, Rect{21, 3, 22, 30}));
    // The frame and its three rules, through the middle of rows 18, 20 and 23
    // (cells of 8 by 14 pixels), from the middle of column 1 to that of column 80.
    for (int r : {18, 20, 23}) {
        SCOPED_TRACE("rule " + std::to_string(r));
        const int y = r * 14 - 7;
        EXPECT_EQ(dialogs::image_pixel(s, 2, 4, y), 7);
        EXPECT_EQ(dialogs::image_pixel(s, 2, 100, y), 7);
        EXPECT_EQ(dialogs::image_pixel(s, 2, 636, y), 7);
        EXPECT_EQ(dialogs::image_pixel(s, 2, 100, y - 1), 0);
        EXPECT_EQ(dialogs::image_pixel(s, 2, 100, y + 1), 0);
        EXPECT_EQ(dialogs::image_pixel(s, 2, 3, y), 0);
    }
    EXPECT_EQ(dialogs::image_pixel(s, 2, 4, 7), 7);   // the frame's top left corner
    EXPECT_EQ(dialogs::image_pixel(s, 2, 636, 469), 7); // bottom right, row 34
}

TEST(Consensus, RulesOfOneColumn)
{
    // Site 0 in every case; the columns after it show the rule. Rows
    // starting with a residue make the residue side, the others the gap side.
    struct Case {
        const char *what;
        std::vector<std::string> rows;
        std::string cons1, pc1, cons2, pc2; // pc: one digit per column, a for 10
        std::string row21, row22;            // screen from column 33
        std::string fg21, fg22;
    };
    const Case cases[] = {
        {"six A and two ? : A, 10",
         {"AA", "AA", "AA", "AA", "AA", "AA", "A?", "A?", "--", "--", "--", "--", "--", "--", "--", "--"},
         "AA", "aa", "**", "aa", "AA", "**", "ff", "ff"},
        {"two A and five ? : the undetermined blank, 7",
         {"AA", "AA", "A?", "A?", "A?", "A?", "A?", "-C", "-C", "-C", "-C", "-C", "-C", "-C"},
         "A ", "a7", "*C", "aa", "A ", "*C", "fa", "ff"},
        {"ties go to the lowest code: C before A, the gap before A",
         {"AA-", "AA-", "AA-", "ACA", "ACA", "ACA", "-GG", "-GG", "-GG", "-GG", "-GG", "-GG"},
         "AC*", "a55", "*GG", "aaa", "AC*", "*GG", "fcc", "fff"},
        {"T and U both show as U; agreeing residues give - on the gap row, agreeing gaps *",
         {"AT-G", "AU-G", "AT-G", "-T-C", "-U-C", "-T-C", "-U-C"},
         "AU*G", "aaaa", "*U*C", "aaaa", "AU*G", "*-*C", "ffff", "ffff"},
        {"shares in tenths rounded down, each class its colour",
         {"AAAAAAAAAA", "AACCCCCCCC", "AAACCCCCCC", "AAAACCCCCC", "AAAAACCCCC", "AAAAAACCCC",
          "AAAAAAACCC", "AAAAAAAACC", "AAAAAAAAAC", "AAAAAAAAAA", "-A--------", "-A--------",
          "-A--------", "-A--------", "-C--------", "-C--------", "-C--------", "-G--------",
          "-G--------", "-G--------"},
         "AAAAAACCCC", "aa98765678", "*A********", "a4aaaaaaaa", "AAAAAACCCC", "*-********",
         "ffdbaeceab", "f4ffffffff"},
        {"no residue at the site: an empty residue side",
         {"-A", "?A", "-A"}, "", "", "*A", "aa", "", "*A", "", "ff"},
        {"no gap at the site: an empty gap side", {"AC", "AG"}, "AG", "a5", "", "", "AG", "", "fc", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string ali = "#m\n#d\n";
        for (size_t i = 0; i < c.rows.size(); i++)
            ali += ">s" + std::to_string(i) + "\n" + c.rows[i] + "\n";
        testsupport::TempDir dir;
        WalkRun s = run_walk(dir, ali, {"G,Cupboard", "0", "site", "0", "print"}, "Enter");
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        const std::string &err = s.run.err;
        auto line = [&](const std::string &key) {
            size_t at = err.find("\n" + key + " [");
            return at == std::string::npos ? "?" : err.substr(at + key.size() + 3, err.find(']', at) - at - key.size() - 3);
        };
        EXPECT_EQ(line("cons1"), c.cons1);
        EXPECT_EQ(line("cons2"), c.cons2);
        EXPECT_EQ(line("pc1"), c.pc1);
        EXPECT_EQ(line("pc2"), c.pc2);
        EXPECT_NE(err.find("imprimer 0\n"), std::string::npos);
        ASSERT_EQ(s.dumps.size(), 2u);
        const Dump &d = s.dumps[1];
        const int n = int(c.rows[0].size());
        EXPECT_EQ(d.at(21, 33, n), c.row21.empty() ? std::string(size_t(n), ' ') : c.row21);
        EXPECT_EQ(d.at(22, 33, n), c.row22.empty() ? std::string(size_t(n), ' ') : c.row22);
        EXPECT_EQ(d.fg_at(21, 33, int(c.fg21.size())), c.fg21);
        EXPECT_EQ(d.fg_at(22, 33, int(c.fg22.size())), c.fg22);
        // The site's cell on blue on a drawn row; nothing left of the site (site 0).
        EXPECT_EQ(bg_at(d, 21, 33, 1), c.row21.empty() ? "0" : "1");
        EXPECT_EQ(bg_at(d, 22, 33, 1), c.row22.empty() ? "0" : "1");
        EXPECT_TRUE(dialogs::blank(d, Rect{21, 3, 22, 32}));
        // The report: the share rows above the residue side's consensus and
        // below the gap side's, a blank for 10; no blank before the caret.
        std::string shares1, shares2;
        for (char p : line("pc1"))
            shares1 += p == 'a' ? ' ' : p;
        for (char p : line("pc2"))
            shares2 += p == 'a' ? ' ' : p;
        EXPECT_NE(s.report.find("Here is their consensus sequence:\n" + shares1 + "\n" + c.cons1 + "\n^ position : 1\n"),
                  std::string::npos)
            << s.report;
        EXPECT_NE(s.report.find(" at position 1\n" + c.cons2 + "\n" + shares2 + "\n\n\n"), std::string::npos)
            << s.report;
    }
}

TEST(Consensus, WindowOfSixtyColumnsAroundTheSite)
{
    // 100 columns; the site column splits the species, the others are A.
    std::string ali = "#m\n#d\n";
    for (int i = 0; i < 4; i++) {
        std::string row(100, 'A');
        if (i >= 2)
            for (int s : {0, 50, 89, 99})
                row[size_t(s)] = '-';
        ali += ">s" + std::to_string(i) + "\n" + row + "\n";
    }
    struct Case {
        int site, debut, fin;
        int first_col, last_col; // screen columns of the consensus rows
    };
    const Case cases[] = {
        {0, 0, 30, 33, 62},
        {50, 20, 80, 3, 62},
        {89, 59, 100, 3, 43},
        {99, 69, 100, 3, 33},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("site " + std::to_string(c.site));
        testsupport::TempDir dir;
        WalkRun s = run_walk(dir, ali, {"G,Cupboard", "0", "site", std::to_string(c.site), "print"}, "Enter");
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        char want[64];
        std::snprintf(want, sizeof want, "window %d %d\n", c.debut, c.fin);
        EXPECT_NE(s.run.err.find(want), std::string::npos) << s.run.err;
        ASSERT_EQ(s.dumps.size(), 2u);
        const Dump &d = s.dumps[1];
        const std::string row21 = d.at(21, 1, 63);
        EXPECT_EQ(int(row21.find_first_not_of(' ')) + 1, c.first_col);
        EXPECT_EQ(int(row21.find_last_not_of(' ')) + 1, c.last_col);
        EXPECT_EQ(d.at(21, 33, 1), "A");
        EXPECT_EQ(d.at(22, 33, 1), "*");
        EXPECT_EQ(bg_at(d, 21, 33, 1), "1");
        // The caret under the site in the consensus line.
        size_t at = s.report.find("sequence:\n");
        ASSERT_NE(at, std::string::npos);
        size_t cons = s.report.find('\n', at + 10) + 1;
        size_t caret = s.report.find('\n', cons) + 1;
        EXPECT_EQ(s.report.substr(cons, size_t(c.fin - c.debut) + 1), std::string(size_t(c.fin - c.debut), 'A') + "\n");
        EXPECT_EQ(s.report.substr(caret, size_t(std::min(c.site, 30)) + 3), std::string(size_t(std::min(c.site, 30)), ' ') + "^ p");
    }
}

TEST(Consensus, SixtySpeciesFiftyTwoNamesAllInTheReport)
{
    // 60 species with a residue at the site, 60 without; groups given in a
    // cycle so that each side meets its groups again and again.
    std::string ali = "#m\n#d\n";
    std::string assign;
    for (int i = 0; i < 120; i++) {
        char name[40];
        std::snprintf(name, sizeof name, "Sp_%03d_number of the set", i);
        ali += ">" + std::string(name) + "\n" + (i < 60 ? "AC\n" : "-C\n");
        assign += (i ? "," : "") + std::to_string(i < 60 ? (i * 7) % 3 + 1 : 4 - i % 2);
    }
    testsupport::TempDir dir;
    WalkRun s = run_walk(dir, ali, {"G0,G1,G2,G3,G4,Cupboard", assign, "site", "0", "print"}, "Enter");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    EXPECT_NE(s.run.err.find("site 0 nuc 60 groups 3 del 60 groups 2\nlist1 1 2 3\nlist2 4 3\n"), std::string::npos)
        << s.run.err;
    ASSERT_EQ(s.dumps.size(), 2u);
    const Dump &d = s.dumps[1];
    for (int r = 0; r < 13; r++)
        for (int col = 0; col < 4; col++) {
            char want[24];
            std::snprintf(want, sizeof want, "Sp_%03d_number of  ", r * 4 + col);
            EXPECT_EQ(d.at(3 + r, 3 + col * 18, 18), want) << "row " << r << " col " << col;
        }
    EXPECT_TRUE(dialogs::blank(d, Rect{16, 3, 16, 78}));
    EXPECT_EQ(d.at(21, 64, 15), "     60       3");
    EXPECT_EQ(d.at(22, 64, 15), "     60       2");
    size_t listed = 0;
    for (int i = 0; i < 60; i++) {
        char line[80];
        std::snprintf(line, sizeof line, "\nSp_%03d_number of the set , G%d\n", i, (i * 7) % 3 + 1);
        listed += s.report.find(line) != std::string::npos;
    }
    EXPECT_EQ(listed, 60u);
    EXPECT_NE(s.report.find("Here is the list of 60 species (3 groups) with no deletions at position 1\n"
                              "Sp_000_number of the set , G1\n"),
              std::string::npos);
    EXPECT_NE(s.report.find("Here is the list of 60 species (2 groups) with a deletion at position 1\n*C\n"),
              std::string::npos);
}

TEST(Report, ExactTextOfTwoEntries)
{
    testsupport::TempDir dir;
    WalkRun s = run_walk(dir, v4, with(v4_groups, {"fonc"}), to_walk + "Right Enter Enter Right Enter x");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    EXPECT_EQ(as_fixture(s.report, dir / "seq/"),
              testsupport::read_file(testsupport::source("tests/tarnovek/fixtures/walk_report.out")));
    // The site without a residue is shown with an empty residue side.
    ASSERT_GE(s.dumps.size(), 7u);
    const Dump &d = s.dumps[6];
    EXPECT_EQ(shown_site(d), "7");
    EXPECT_TRUE(dialogs::blank(d, Rect{3, 3, 16, 78}));
    EXPECT_TRUE(dialogs::blank(d, Rect{21, 3, 21, 62}));
    EXPECT_EQ(d.at(22, 27, 8), "AC**UA* ");
    EXPECT_EQ(d.at(21, 63, 16), "res    0       0");
    EXPECT_EQ(d.at(22, 63, 16), "gap    5       3");
}

// The built program itself, from its chooser: the groups come from the frame
// and the species-group file remembered in korda.ref, the walk prints sites
// 3 and 7, and the report goes to tarnovek.out, or to the standard output
// once F5 has chosen "Printer". The report is the same as the one the walk
// driver writes with the same groups. A report of an earlier run is kept
// unless the start's question is answered Yes.
TEST(Program, ChooserToWalkToReport)
{
    struct Case {
        const char *what;
        std::string earlier;    // tarnovek.out before the run
        std::string start_keys; // the answer to the start's question, when it is asked
        std::string channel_keys; // in the chooser, before the alignment is opened
        bool to_printer;
        std::string kept; // what the file holds before the entries of the run
    };
    const std::string earlier = "an earlier report\n";
    const Case cases[] = {
        {"report file", "", "", "", false, ""},
        {"an empty report of an earlier run: no question", "-", "", "", false, ""},
        {"an earlier report kept by Enter", earlier, "Enter ", "", false, earlier},
        {"an earlier report kept by Escape", earlier, "Esc ", "", false, earlier},
        {"an earlier report emptied after Yes", earlier, "Left Enter ", "", false, ""},
        {"an earlier report emptied after y", earlier, "y ", "", false, ""},
        {"F5 Printer", "", "", "F5 Up Enter ", true, ""},
        {"F5 Printer, an earlier report kept", earlier, "Enter ", "F5 Up Enter ", true, earlier},
        {"F5 Printer, then F5 File tarnovek.out again", "", "", "F5 Up Enter F5 Down Enter ", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        std::map<std::string, std::string> env = testsupport::make_narv_tree(dir.path);
        testsupport::write_file(dir / "narvexe/v.fra", "v4 frame\n((Mammalia:1,Insecta:1)Animals:1,Nematoda:1)R:0;\n");
        testsupport::write_file(dir / "narv/data/v.nom", "Homo sapiens,Mammalia\nMus musculus,Mammalia\n"
                                                         "Drosophila melanogaster,Insecta\nApis mellifera,Insecta\n"
                                                         "Caenorhabditis elegans,Nematoda\n");
        testsupport::write_file(dir / "narv/data/korda.ref", "v\nv.nom\n\n");
        testsupport::write_file(dir / "seq/v4.ali", v4);
        testsupport::make_dirs(dir / "work");
        if (!c.earlier.empty())
            testsupport::write_file(dir / "work/tarnovek.out", c.earlier == "-" ? "" : c.earlier);
        // Open v4.ali, walk: yes on site 3, no on 4, yes on 7; a key for the
        // panel of the walk's end; back in the chooser, leave the program
        // (Escape, Yes).
        const std::string keys = c.start_keys + c.channel_keys + "Enter " + to_walk +
                                 "Right Enter Enter Right Enter x Esc Left Enter";
        dialogs::Session s = dialogs::run_screens({testsupport::bin("tarnovek")}, env, dir / "work", keys, dir / "dumps");
        EXPECT_EQ(s.run.status, 0) << s.run.err;
        EXPECT_EQ(s.run.err, "");
        std::string expected = testsupport::read_file(testsupport::source("tests/tarnovek/fixtures/walk_report.out"));
        std::string file = testsupport::read_file(dir / "work/tarnovek.out");
        ASSERT_EQ(file.substr(0, c.kept.size()), c.kept);
        file.erase(0, c.kept.size());
        EXPECT_EQ(as_fixture(c.to_printer ? s.run.out : file, dir / "seq/"), expected);
        EXPECT_EQ(c.to_printer ? file : s.run.out, "");
        // The question, asked only of a report that holds entries, on the
        // start-up screen: No (keep) highlighted.
        const std::string question = "The report file tarnovek.out holds entries. Empty it? No keeps them";
        EXPECT_EQ(s.shows(question), !c.start_keys.empty());
        if (!c.start_keys.empty()) {
            ASSERT_FALSE(s.dumps.empty());
            const Dump &d = s.dumps[0];
            EXPECT_NE(d.row(8).find(question), std::string::npos) << d.row(8);
            EXPECT_NE(d.row(11).find(" Yes  / (No)"), std::string::npos) << d.row(11);
        }
        // The walk showed the three gap-rich sites in order, with their counts.
        std::vector<std::string> shown;
        for (const Dump &d : s.dumps) {
            std::string site = shown_site(d);
            if (!site.empty() && (shown.empty() || shown.back() != site)) {
                shown.push_back(site);
                if (site == "3") {
                    EXPECT_EQ(d.row(3), "  Homo sapiens      Mus musculus");
                    EXPECT_EQ(d.at(21, 63, 16), "res    2       1");
                    EXPECT_EQ(d.at(22, 63, 16), "gap    3       2");
                }
            }
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"3", "4", "7"}));
        EXPECT_TRUE(s.shows(std::string("End of the walk: 3 gap-rich sites, 2 printed to ") +
                            (c.to_printer ? "the standard output" : "tarnovek.out")));
        // The chooser came back after the walk.
        EXPECT_TRUE(s.shows("This program can eliminate the useless gaps (i.e. gaps shared by all the"));
    }
}

TEST(Report, FailedWriteIsWarnedOncePerWalk)
{
    // Three gap-rich sites; 60 species of long names and groups on the
    // residue side make an entry of about 6,000 bytes.
    std::string ali = "#m\n#d\n";
    for (int i = 0; i < 120; i++) {
        char name[8];
        std::snprintf(name, sizeof name, "S%03d ", i);
        ali += ">" + std::string(name) + std::string(70, 'x') + "\n" + (i < 60 ? "AAAC\n" : "---C\n");
    }
    struct Case {
        const char *what;
        std::map<std::string, std::string> env;
        long fsize_limit;
        std::string message;
    };
    const Case cases[] = {
        {"report file of a full disk", {}, 10000, "Report not written to tarnovek.out: File too large"},
        {"standard output on a full device", {{"WALK_STDOUT", "/dev/full"}}, -1,
         "Report not written to the standard output: No space left on device"},
        {"standard output into a pipe that nobody reads", {{"WALK_STDOUT", "closed-pipe"}}, -1,
         "Report not written to the standard output: Broken pipe"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        // Site 1 is printed, site 2 fails (warning, any key), site 3 fails silently.
        WalkRun s = run_walk(dir, ali, {"Group_of_twenty_one_", "0", "walk"},
                               "Enter Right Enter Right Enter x Right Enter x",
                               c.env, c.fsize_limit);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.err, "read 0\nstat 0 3\nreturned\nno more keys\n");
        int warnings = 0;
        for (size_t i = 0; i < s.dumps.size(); i++)
            for (int r = 1; r <= 34; r++)
                if (s.dumps[i].at(r, 1).find(c.message) != std::string::npos) {
                    warnings++;
                    EXPECT_EQ(shown_site(s.dumps[i - 1]), c.fsize_limit > 0 ? "2" : "1");
                }
        EXPECT_EQ(warnings, 1);
        // The walk goes on over a frame drawn again (the dump before the
        // panel of the walk's end and the driver's last).
        ASSERT_GE(s.dumps.size(), 3u);
        const Dump &last = s.dumps[s.dumps.size() - 3];
        EXPECT_EQ(shown_site(last), "3");
        EXPECT_EQ(last.at(19, 64, 14), "SPECIES GROUPS");
        if (c.fsize_limit > 0) {
            EXPECT_EQ(printed(s.report), std::vector<int>{1});
            EXPECT_LE(long(s.report.size()), c.fsize_limit);
        }
    }
}

// A disk that fills up during an entry: the entry is cut off again whole,
// and a smaller one that fits after it is written whole, not glued to a
// torn piece. The limit of 10,000 bytes holds the first entry (about 6,200
// bytes) and the third (about 2,300) but not the second.
TEST(Report, EntryIsWrittenWholeOrNotAtAll)
{
    std::string ali = "#m\n#d\n";
    for (int i = 0; i < 120; i++) {
        char name[8];
        std::snprintf(name, sizeof name, "S%03d ", i);
        ali += ">" + std::string(name) + std::string(70, 'x') + "\n" + (i < 20 ? "AAAC\n" : i < 60 ? "AA-C\n" : "---C\n");
    }
    const std::vector<std::string> groups = {"Group_of_twenty_one_", "0"};
    testsupport::TempDir whole_dir, full_dir;
    // Sites 1 and 3 printed where there is room for all.
    WalkRun whole = run_walk(whole_dir, ali, with(groups, {"walk"}), "Enter Right Enter Enter Right Enter x");
    EXPECT_EQ(whole.run.status, 3) << whole.run.err;
    ASSERT_EQ(printed(whole.report), (std::vector<int>{1, 3}));
    // All three asked for on the full disk: the second is refused whole.
    WalkRun full = run_walk(full_dir, ali, with(groups, {"walk"}), "Enter Right Enter Right Enter x Right Enter x", {},
                            10000);
    EXPECT_EQ(full.run.status, 3) << full.run.err;
    EXPECT_TRUE(full.shows("Report not written to tarnovek.out: File too large"));
    EXPECT_TRUE(full.shows("End of the walk: 3 gap-rich sites, 2 printed to tarnovek.out"));
    EXPECT_EQ(as_fixture(full.report, full_dir / "seq/"), as_fixture(whole.report, whole_dir / "seq/"));
}

// A report to the standard output shows the names of the alignment's
// records and of the groups escaped when the output is a terminal, which
// would obey their control characters; a file gets them as they are.
TEST(Report, NamesAreEscapedOnATerminal)
{
    const std::string ali = "#RNA\n#d\n>Homo\x1b]2;pwned\x07 sapiens\nACG-\n>Mus\nA-G-\n>Gallus\nA---\n";
    struct Case {
        const char *out; // WALK_STDOUT
        const char *copy; // where what was printed is found, in the working folder
        std::string lines;
    };
    const Case cases[] = {
        {"terminal", "terminal.txt", "Homo^[]2;pwned^G sapiens , Mam^[[2Jmalia\n"},
        {"out.txt", "out.txt", "Homo\x1b]2;pwned\x07 sapiens , Mam\x1b[2Jmalia\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out);
        testsupport::TempDir dir;
        WalkRun s = run_walk(dir, ali, {"Mam\x1b[2Jmalia,Aves", "0,0,1", "site", "1", "print"}, "Enter",
                             {{"WALK_STDOUT", c.out}});
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_NE(s.run.err.find("imprimer 0\n"), std::string::npos) << s.run.err;
        std::string printed = testsupport::read_file(dir / ("work/" + std::string(c.copy)));
        EXPECT_NE(printed.find("position 2\n" + c.lines + "Here is their consensus"), std::string::npos) << printed;
    }
}

TEST(Redirection, MenuSwitchesTheReportChannel)
{
    struct Case {
        const char *what;
        int calls;
        std::string keys;
        std::string channels, file, out;
    };
    const Case cases[] = {
        {"Enter on the current file: nothing changes", 1, "Enter", "channel file\n", "before\nentry 1\n", ""},
        {"Escape: nothing changes", 1, "Esc", "channel file\n", "before\nentry 1\n", ""},
        {"the printer: the file keeps what it holds", 1, "Up Enter", "channel printer\n", "before\n",
         "entry 1\n"},
        {"the printer, then confirmed again", 2, "Down Enter Enter", "channel printer\nchannel printer\n",
         "before\n", "entry 1\nentry 2\n"},
        // Back to a file that holds entries: a question, starting on No.
        {"the printer, then the file again, emptied after Yes", 2, "Up Enter Down Enter Left Enter",
         "channel printer\nchannel file\n", "entry 2\n", "entry 1\n"},
        {"the printer, then the file again, y empties it too", 2, "Up Enter Down Enter y",
         "channel printer\nchannel file\n", "entry 2\n", "entry 1\n"},
        {"the printer, then the file again, No keeps its entries", 2, "Up Enter Down Enter Enter",
         "channel printer\nchannel file\n", "before\nentry 2\n", "entry 1\n"},
        {"the printer, then Escape in the question: still the printer", 2, "Up Enter Down Enter Esc",
         "channel printer\nchannel printer\n", "before\n", "entry 1\nentry 2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        WalkRun s = run_walk(dir, "", {std::to_string(c.calls)}, c.keys, {}, -1, "redirect_driver");
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.err, c.channels + "no more keys\n");
        EXPECT_EQ(s.report, c.file);
        EXPECT_EQ(s.run.out, c.out);
        // The menu: rows 7 to 10, columns 29 to 49, the current channel highlighted.
        ASSERT_GE(s.dumps.size(), 1u);
        const Dump &d = s.dumps[0];
        EXPECT_TRUE(dialogs::blank(d, Rect{1, 1, 6, 80}));
        EXPECT_TRUE(dialogs::blank(d, Rect{11, 1, 34, 80}));
        EXPECT_TRUE(dialogs::blank(d, Rect{7, 1, 10, 28}));
        EXPECT_TRUE(dialogs::blank(d, Rect{7, 50, 10, 80}));
        EXPECT_EQ(d.at(8, 31, 18), "Printer           ");
        EXPECT_EQ(d.at(9, 31, 17), "File tarnovek.out");
        EXPECT_EQ(dialogs::yellow_row(d, 31), 9);
        const bool asked = std::string(c.what).find("the file again") != std::string::npos ||
                           std::string(c.what).find("the question") != std::string::npos;
        EXPECT_EQ(s.shows("The report file tarnovek.out holds entries. Empty it? No keeps them"), asked);
    }
}

TEST(Walk, WindowOfTwentyRowsLeavesOutTheLowerRows)
{
    testsupport::TempDir dir;
    testsupport::make_dirs(dir / "narv/data");
    testsupport::write_file(dir / "narv/data/qor.sys", "0\n14\n8\n20\n80\n");
    WalkRun s = run_walk(dir, v4, with(v4_groups, {"walk"}), "Enter Right Enter Enter Enter x");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    EXPECT_EQ(s.run.err, "read 0\nstat 0 3\nreturned\nno more keys\n");
    ASSERT_EQ(s.dumps.size(), 7u);
    const Dump &d = s.dumps[1];
    EXPECT_EQ(d.rows, 20);
    EXPECT_EQ(d.row(3), "  Homo sapiens      Mus musculus");
    EXPECT_EQ(d.at(19, 64, 14), "SPECIES GROUPS");
    EXPECT_EQ(printed(s.report), std::vector<int>{3});
}

TEST(WalkWindow, ShowsWhatTheMemoryDriverDraws)
{
    if (!testsupport::need_tool({"xvfb-run", "Xvfb", "xdotool", "xauth", "import", "/usr/bin/convert"}))
        return;

    testsupport::TempDir dir;
    const std::vector<std::string> args = with(v4_groups, {"fonc"});

    // The memory driver's picture before its fifth key read: the first site,
    // yes highlighted.
    WalkRun s = run_walk(dir, v4, args, to_walk + "Right", {{"GRX_DUMP_IMAGES", "1"}});
    ASSERT_EQ(s.run.status, 3) << s.run.err;
    testsupport::RunResult r = testsupport::run(
        "/usr/bin/convert", {"/usr/bin/convert", s.dump_dir + "/0005.bmp", "-depth", "8", dir / "mem.ppm"}, {}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;

    // The same keys in the window (an x first, which the summary ignores,
    // lets the focus settle); the picture is taken until it matches or
    // 30 seconds have passed; Escape ends the walk, and one more key the driver.
    std::string script = "cd work\n"
                         "\"$DRIVER\" \"$@\" >../driver.out 2>../driver.err &\n"
                         "pid=$!\n"
                         "id=$(xdotool search --sync --name '^walk driver$' | head -n 1)\n"
                         "xdotool windowfocus --sync \"$id\"\n"
                         "xdotool key --delay 100 x Return Down Return Right\n"
                         "for i in $(seq 300); do\n"
                         "  import -window \"$id\" -depth 8 ../shot.ppm\n"
                         "  cmp -s ../shot.ppm ../mem.ppm && break\n"
                         "  sleep 0.1\n"
                         "done\n"
                         "xdotool key --delay 100 Escape Escape\n"
                         "wait $pid\n"
                         "echo \"status $?\"\n";
    std::map<std::string, std::string> env = testsupport::make_narv_tree(dir.path);
    env["GRX_DRIVER"] = "sdl";
    env["DRIVER"] = testsupport::bin("walk_driver");
    std::vector<std::string> xargs = {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -nolisten tcp",
                                      "/bin/sh", "-c", script, "sh", "v4.ali"};
    xargs.insert(xargs.end(), args.begin(), args.end());
    r = testsupport::run("/usr/bin/xvfb-run", xargs, env, dir.path, "", 90);
    EXPECT_EQ(r.out, "status 0\n") << r.err << testsupport::read_file(dir / "driver.err");
    EXPECT_EQ(testsupport::read_file(dir / "driver.err"), "read 0\nstat 0 3\nreturned\n");
    const std::string drawn = testsupport::read_file(dir / "mem.ppm");
    EXPECT_EQ(drawn.substr(0, 15), "P6\n640 476\n255\n");
    EXPECT_TRUE(testsupport::read_file(dir / "shot.ppm") == drawn)
        << "the window's picture differs from the memory driver's";
}

// The walk with the groups of a frame: "site k of N" beside the position,
// and under the key row the best group of each side with its misfits.
TEST(Walk, SiteOfNAndTheBestGroupOfEachSide)
{
    const std::vector<std::string> frame = {"((Mammalia:1,Insecta:1)Animals:1,Nematoda:1)R:0;", "0,0,1,1,3"};
    struct Case {
        const char *what;
        std::string keys;
        std::string site, of;   // row 24
        std::string res, gap;   // rows 26 and 27
    };
    const Case cases[] = {
        {"the first site: the residues exact, the gap with a misfit", "", "3", "site 1 of 3",
         "res best group: Mammalia, exact", "gap best group: Insecta +1; misfits: Caenorhabditis elegans"},
        {"the second: both exact", "PgDn", "4", "site 2 of 3", "res best group: Nematoda, exact",
         "gap best group: Animals, exact"},
        // Drosophila has "?" at the last site and is left out of the match.
        {"the last: no residue, no group of the residues", "End", "7", "site 3 of 3", "res best group: no group",
         "gap best group: R, exact"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        WalkRun s = run_walk(dir, v4, {frame[0], frame[1], "walk"}, "Enter " + c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        const Dump &d = s.last();
        EXPECT_EQ(shown_site(d), c.site);
        EXPECT_EQ(d.at(24, 35, 23), c.of + std::string(23 - c.of.size(), ' '));
        EXPECT_EQ(d.fg_at(24, 35, 1), "7");
        EXPECT_EQ(d.row(26), "  " + c.res);
        EXPECT_EQ(d.row(27), "  " + c.gap);
        EXPECT_EQ(d.row(28), "");
        // The group's name in yellow.
        EXPECT_EQ(d.fg_at(26, 19, 1), "e");
        EXPECT_EQ(d.fg_at(26, 3, 1), "7");
        // Nothing of the frame moved.
        EXPECT_EQ(d.at(24, 17, 17), "position :    " + c.site + " |");
        EXPECT_EQ(d.row(25), "  Left/Right:print yes/no  ENTER:next site  ESCAPE:end of the walk  F1:Help");
    }
}

// The names of the residue side: at 80 columns four a row cut to 16
// characters, as ever; wider, each as wide as the longest name, as many a
// row as fit.
TEST(Walk, NamesTakeTheWidthOfTheWindow)
{
    std::string ali = "#m\n#d\n";
    for (int i = 0; i < 12; i++)
        ali += ">" + std::string(i == 5 ? "Drosophila melanogaster strain" : "Sp" + std::to_string(i)) + "\nA-\n";
    ali += ">gap\n--\n>gap2\n--\n";
    struct Case {
        int cols;
        std::vector<std::string> rows; // rows 3 on
    };
    const Case cases[] = {
        {80,
         {"  Sp0               Sp1               Sp2               Sp3",
          "  Sp4               Drosophila melan  Sp6               Sp7",
          "  Sp8               Sp9               Sp10              Sp11"}},
        {130,
         {"  Sp0                             Sp1                             Sp2                             Sp3",
          "  Sp4                             Drosophila melanogaster strain  Sp6                             Sp7",
          "  Sp8                             Sp9                             Sp10                            Sp11"}},
        {90,
         {"  Sp0                             Sp1", "  Sp2                             Sp3", "  Sp4                             Drosophila melanogaster strain",
          "  Sp6                             Sp7", "  Sp8                             Sp9", "  Sp10                            Sp11"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " columns");
        testsupport::TempDir dir;
        testsupport::make_dirs(dir / "narv/data");
        testsupport::write_file(dir / "narv/data/qor.sys", "0\n14\n8\n34\n" + std::to_string(c.cols) + "\n");
        WalkRun s = run_walk(dir, ali, {"G,Cupboard", "0", "site", "0"}, "Enter");
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        ASSERT_EQ(s.dumps.size(), 2u);
        const Dump &d = s.dumps[1];
        EXPECT_EQ(d.cols, c.cols);
        for (size_t r = 0; r < c.rows.size(); r++)
            EXPECT_EQ(d.row(3 + int(r)), c.rows[r]) << "row " << 3 + r;
        EXPECT_EQ(d.row(3 + int(c.rows.size())), "");
    }
}
