// The shared indels of the groups: the list screen and the character view
// through walk_driver and the memory driver (order, keys, pages, the view's
// rows and colours, the report entry, the figure beside the report), and
// tarnovek --figure: its usage, and the figures of the five exact-group
// indels of ef1a.ali converted to PNG by rsvg-convert and loaded by Chromium.
#include "need_tool.h"
#include "proc.h"
#include "../dialogs/screen_run.h"

#include <gtest/gtest.h>

#include <regex>
#include <unistd.h>

using dialogs::Dump;

namespace {

// The frame ((A,B)AB,(C,D)CD)R as walk_driver takes it: group table A, B,
// AB, C, D, CD, R, Cupboard; s1 s2 in A, s3 in B, s4 in C, s5 s6 in D.
const char tree4[] = "((A:1,B:1)AB:1,(C:1,D:1)CD:1)R:0;";
const char assign6[] = "0,0,1,3,4,4";

// Six sequences of twelve columns. Characters (columns from 1): 2-3 gap in
// s1 s2 s3 (AB exact, the others CD exact); 6-8 in s3..s6 (CD +1, the others
// A exact); 10 in s1 s4 (C +1, the others D +2); 11 in s5 alone (not
// informative).
std::string six()
{
    const char *rows[6] = {"A--TACGTA-CA", "A--TACGTACCA", "A--TA---ACCA",
                           "ACGTA---A-CA", "ACGTA---AC-A", "ACGTA---ACCA"};
    std::string text = "#test\n#test\n";
    for (int i = 0; i < 6; i++)
        text += ">s" + std::to_string(i + 1) + "\n" + rows[i] + "\n";
    return text;
}

struct IndelRun : dialogs::Session {
    std::string report, work;
};

// walk_driver on seq/v4.ali holding content, with the groups and assignment
// given, running the shared indels: Enter confirms the alignment's summary,
// then the keys; qor: the window settings file, or "".
IndelRun run_indels(testsupport::TempDir &dir, const std::string &content, const std::string &groups,
               const std::string &assign, const std::string &keys, const std::string &qor = "")
{
    std::map<std::string, std::string> env = testsupport::make_narv_tree(dir.path);
    testsupport::write_file(dir / "seq/v4.ali", content);
    testsupport::write_file(dir / "narvexe/TARNOVEK.HLP",
                            testsupport::read_file(testsupport::source("examples/narvexe/TARNOVEK.HLP")));
    if (!qor.empty())
        testsupport::write_file(dir / "narv/data/qor.sys", qor);
    testsupport::make_dirs(dir / "work");
    IndelRun r;
    static_cast<dialogs::Session &>(r) = dialogs::run_screens(
        {testsupport::bin("walk_driver"), "v4.ali", groups, assign, "indels"}, env, dir / "work", "Enter " + keys,
        dir / "dumps");
    r.work = dir / "work";
    if (testsupport::exists(dir / "work/tarnovek.out"))
        r.report = testsupport::read_file(dir / "work/tarnovek.out");
    return r;
}

std::string bg_at(const Dump &d, int row, int col, int length)
{
    return d.bg[size_t(row - 1)].substr(size_t(col - 1), size_t(length));
}

// Runs tarnovek with args in dir, on the examples' data tree.
testsupport::RunResult tarnovek(const testsupport::TempDir &dir, const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {testsupport::bin("tarnovek")};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv[0], argv,
                            {{"NARV", testsupport::source("examples")}, {"NARVEXE", testsupport::source("examples")}},
                            dir.path);
}

} // namespace

TEST(SharedIndels, ListBestFirstOneLineEach)
{
    testsupport::TempDir dir;
    IndelRun s = run_indels(dir, six(), tree4, assign6, "Esc");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    EXPECT_EQ(s.run.err, "read 0\nstat 0 5\nreturned\nno more keys\n");
    ASSERT_EQ(s.dumps.size(), 3u);
    const Dump &d = s.dumps[1];
    EXPECT_EQ(d.row(2), "  Shared indels of the groups in v4.ali: 3 characters, best first");
    EXPECT_EQ(d.row(3), "  columns      len  with without  group with the gap    group without");
    // Fewest misfits on either side (0, 0, 1), then the longer (3 before 2);
    // column 11, one sequence with the gap, is not informative.
    EXPECT_EQ(d.row(5), "  6-8            3     4       2  CD +1                 A");
    EXPECT_EQ(d.row(6), "  2-3            2     3       3  AB                    CD");
    EXPECT_EQ(d.row(7), "  10-10          1     2       4  C +1                  D +2");
    EXPECT_EQ(d.row(8), "");
    EXPECT_EQ(d.fg_at(5, 3, 3), "eee");
    EXPECT_EQ(d.fg_at(6, 3, 3), "777");
    EXPECT_EQ(d.at(33, 3, 32), "F1:Help  ENTER:Show  ESCAPE:Back");
    EXPECT_EQ(d.fg_at(33, 3, 1), "b");
    EXPECT_TRUE(std::regex_match(d.at(33, 60, 19), std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8}")))
        << d.at(33, 60, 19);
    // Escape goes back to the caller (the chooser in the program).
    EXPECT_EQ(s.last().row(2), "  Shared indels of the groups in v4.ali: 3 characters, best first");
}

TEST(SharedIndels, ListKeysAndPages)
{
    // 16 sequences, 15 informative characters (a gap at column 2k + 2 in the
    // first k % 4 + 2 sequences); a window of 20 rows has 13 lines a page.
    std::string ali = "#t\n#t\n";
    for (int j = 0; j < 16; j++) {
        std::string row(33, 'A');
        for (int k = 0; k < 15; k++)
            if (j < k % 4 + 2)
                row[size_t(2 * k + 1)] = '-';
        ali += ">q" + std::to_string(j) + "\n" + row + "\n";
    }
    struct Case {
        const char *what;
        std::string keys;
        int row;         // screen row of the highlighted line
        std::string bar; // key bar
    };
    const std::string first = "F1:Help  ENTER:Show               F8:Next  ESCAPE:Back";
    const std::string last = "F1:Help  ENTER:Show  F7:Previous           ESCAPE:Back";
    const Case cases[] = {
        {"the first line at the start", "", 5, first},
        {"Down", "Down", 6, first},
        {"Up from the first line: the page's last", "Up", 17, first},
        {"Down from the page's last: its first", "Up Down", 5, first},
        {"PgDn: five lines", "PgDn", 10, first},
        {"PgUp: five lines back, wrapping", "PgUp", 13, first},
        {"F8: the next page, its first line", "F8", 5, last},
        {"F8 on the last page does nothing", "F8 Down F8", 6, last},
        {"F7: back to the first page", "F8 F7", 5, first},
        {"F7 on the first page does nothing", "Down F7", 6, first},
        {"End: the last character, on the last page", "End", 6, last},
        {"Home: the first, on the first page", "End Home", 5, first},
        {"other keys do nothing", "x Left Right F3", 5, first},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        IndelRun s = run_indels(dir, ali, "G,Cupboard", "", c.keys, "0\n14\n8\n20\n80\n");
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        const Dump &d = s.last();
        EXPECT_EQ(d.rows, 20);
        EXPECT_EQ(dialogs::yellow_row(d, 3), c.row);
        EXPECT_EQ(d.at(19, 3, int(c.bar.size())), c.bar);
        EXPECT_EQ(d.row(2), "  Shared indels of the groups in v4.ali: 15 characters, best first");
        // The last page holds the two characters left.
        if (c.bar == last) {
            EXPECT_NE(d.row(6), "");
            EXPECT_EQ(d.row(7), "");
        }
    }
}

TEST(SharedIndels, NoInformativeCharacter)
{
    testsupport::TempDir dir;
    IndelRun s = run_indels(dir, "#t\n#t\n>a\nA-A\n>b\nACA\n>c\nACA\n", "G,Cupboard", "", "Enter Down Esc");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    EXPECT_EQ(s.run.err, "read 0\nstat 0 0\nreturned\nno more keys\n");
    ASSERT_EQ(s.dumps.size(), 5u);
    EXPECT_EQ(s.dumps[1].row(2), "  Shared indels of the groups in v4.ali: 0 characters, best first");
    EXPECT_EQ(s.dumps[1].at(5, 3, 66), "No indel character has two sequences with the gap and two without.");
    // Enter shows nothing: the list stays.
    EXPECT_EQ(s.dumps[2].text, s.dumps[1].text);
}

TEST(SharedIndels, ViewInTheFramesOrder)
{
    testsupport::TempDir dir;
    // The first line (columns 6-8), then the second (2-3); F1 and back.
    IndelRun s = run_indels(dir, six(), tree4, assign6, "Enter Esc Down Enter F1 Esc Esc");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    ASSERT_EQ(s.dumps.size(), 9u);
    const Dump &d = s.dumps[2];
    EXPECT_EQ(d.row(2), "  Columns 6-8 (length 3): 4 with the gap, 2 without, 0 unknown");
    // The side that fits better is named, its group with no misfit.
    EXPECT_EQ(d.row(3), "  Residues carried by A, exact");
    EXPECT_EQ(d.fg_at(3, 3, 1), "a");
    EXPECT_EQ(d.row(5), "               10");
    // Group names on a group's first row, the names, the twelve columns.
    const std::vector<std::string> rows = {
        "  A s1 A--TACGTA-CA", "    s2 A--TACGTACCA", "  B s3 A--TA---ACCA",
        "  C s4 ACGTA---A-CA", "  D s5 ACGTA---AC-A", "    s6 ACGTA---ACCA",
    };
    for (size_t i = 0; i < rows.size(); i++)
        EXPECT_EQ(d.row(6 + int(i)), rows[i]) << "row " << 6 + i;
    EXPECT_EQ(d.fg_at(6, 3, 1), "e");
    EXPECT_EQ(d.fg_at(6, 5, 2), "77");
    // The residues' colours (A green, C orange, G red, T blue), gaps dark
    // grey; the character's columns on blue.
    EXPECT_EQ(d.fg_at(6, 8, 12), "a889a6c9a86a");
    EXPECT_EQ(bg_at(d, 6, 8, 12), "000001110000");
    EXPECT_EQ(d.at(33, 3, 66), "Up/Down:scroll  P:report entry  F:SVG figure  F1:Help  ESCAPE:Back");
    // Escape: the list with its cursor where it was.
    EXPECT_EQ(dialogs::yellow_row(s.dumps[3], 3), 5);
    const Dump &second = s.dumps[5];
    EXPECT_EQ(second.row(3), "  Gap carried by AB, exact");
    // F1 opens the help at the shared indels; Escape gives the view back whole.
    EXPECT_EQ(s.dumps[6].at(8, 6, 17), "THE SHARED INDELS");
    EXPECT_EQ(s.dumps[7].text, second.text);
    EXPECT_EQ(s.dumps[7].fg, second.fg);
}

TEST(SharedIndels, ViewScrollsItsRows)
{
    // 16 sequences, one character; 20 rows show 12 of them (rows 6 to 17).
    std::string ali = "#t\n#t\n";
    for (int j = 0; j < 16; j++)
        ali += ">q" + std::to_string(j < 10 ? 0 : 1) + std::to_string(j % 10) + "\n" + (j < 8 ? "AC-A\n" : "ACCA\n");
    struct Case {
        const char *what;
        std::string keys;
        std::string first, last; // names on rows 6 and 17
    };
    const Case cases[] = {
        {"the top", "", "q00", "q11"},
        {"Down: one row", "Down", "q01", "q12"},
        {"Up at the top does nothing", "Up", "q00", "q11"},
        {"End: the last rows", "End", "q04", "q15"},
        {"Down at the end does nothing", "End Down", "q04", "q15"},
        {"PgDn, by a page but not beyond the end", "PgDn", "q04", "q15"},
        {"PgUp after End: the top", "End PgUp", "q00", "q11"},
        {"Home", "End Home", "q00", "q11"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        IndelRun s = run_indels(dir, ali, "G,Cupboard", "", "Enter " + c.keys, "0\n14\n8\n20\n80\n");
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        const Dump &d = s.last();
        EXPECT_EQ(d.at(6, 12, 3), c.first) << d.row(6);
        EXPECT_EQ(d.at(17, 12, 3), c.last) << d.row(17);
        EXPECT_EQ(d.row(18), "");
        // The group's name stays on the first row shown (none is assigned:
        // all are in "Cupboard").
        EXPECT_EQ(d.at(6, 3, 9), "Cupboard ");
        EXPECT_EQ(d.at(7, 3, 9), "         ");
    }
}

TEST(SharedIndels, ReportEntryOfACharacter)
{
    struct Case {
        const char *what;
        std::string keys;
        std::string entry; // less the FILE line
    };
    const Case cases[] = {
        {"exact groups on both sides", "Down Enter p",
         "Indel of columns 2 to 3 (length 2): 3 species with the gap, 3 without, 0 unknown\n"
         "Here is the list of 3 species (2 groups) with the gap at columns 2 to 3\n"
         "s1 , A\ns2 , A\ns3 , B\n"
         "Best group of the species with the gap: AB, no misfit\n"
         "Best group of the species without the gap: CD, no misfit\n\n\n"},
        {"misfits by name", "End Enter P",
         "Indel of columns 10 to 10 (length 1): 2 species with the gap, 4 without, 0 unknown\n"
         "Here is the list of 2 species (2 groups) with the gap at columns 10 to 10\n"
         "s1 , A\ns4 , C\n"
         "Best group of the species with the gap: C, 1 misfit:\ns1 , A\n"
         "Best group of the species without the gap: D, 2 misfits:\ns2 , A\ns3 , B\n\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        IndelRun s = run_indels(dir, six(), tree4, assign6, c.keys + " x");
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        const std::string head = "FILE " + (dir / "seq/v4.ali") + " - ";
        ASSERT_EQ(s.report.substr(0, head.size()), head) << s.report;
        const size_t body = s.report.find("\n\n");
        ASSERT_NE(body, std::string::npos);
        EXPECT_EQ(s.report.substr(body + 2), c.entry);
        // Said, then the view again.
        const std::string cols = c.entry.substr(17, c.entry.find(' ', 17) - 17) + "-" +
                                 c.entry.substr(c.entry.find(" to ") + 4, c.entry.find(' ', c.entry.find(" to ") + 4) -
                                                                              c.entry.find(" to ") - 4);
        EXPECT_TRUE(s.shows("Indel of columns " + cols + " written to tarnovek.out"));
        EXPECT_EQ(s.last().row(2).substr(0, 10), "  Columns ");
    }
}

TEST(SharedIndels, FigureBesideTheReport)
{
    testsupport::TempDir dir;
    // f writes the figure; f again asks before it overwrites: Escape keeps it.
    IndelRun s = run_indels(dir, six(), tree4, assign6, "Down Enter f x f Esc");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    const std::string path = s.work + "/v4_2-3.svg";
    ASSERT_TRUE(testsupport::exists(path));
    const std::string svg = testsupport::read_file(path);
    EXPECT_EQ(svg.substr(0, 38), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    EXPECT_NE(svg.find(">v4.ali, columns 2-3 (12 columns shown, 1-12)</text>"), std::string::npos);
    EXPECT_NE(svg.find(">Gap carried by AB, exact</text>"), std::string::npos);
    // What the message says, wrapped at the panel's width: joined again.
    std::string told;
    for (const Dump &d : s.dumps)
        for (int r = 9; r <= 12; r++) {
            std::string line = d.row(r);
            size_t from = line.find_first_not_of(' ');
            if (from != std::string::npos && (line.find("Figure of") != std::string::npos || !told.empty()) &&
                told.find("Press") == std::string::npos)
                told += (told.empty() ? "" : " ") + line.substr(from);
        }
    EXPECT_EQ(told.substr(0, told.find(" Press")), "Figure of columns 2-3 written to " + path);
    EXPECT_TRUE(s.shows("The file v4_2-3.svg exists already and will be overwritten"));
    EXPECT_EQ(testsupport::read_file(path), svg);
}

TEST(Figure, UsageAndErrors)
{
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int status;
        std::string err; // a part of standard error
    };
    const std::string ef1a = testsupport::source("examples/seq/ef1a.ali");
    const Case cases[] = {
        {"no columns", {"--figure", ef1a}, 2, "--figure needs a file and the columns START-END"},
        {"columns reversed", {"--figure", ef1a, "109-103"}, 2, "columns 109-103 are not START-END"},
        {"not numbers", {"--figure", ef1a, "a-b"}, 2, "columns a-b are not START-END"},
        {"column 0", {"--figure", ef1a, "0-3"}, 2, "columns 0-3 are not START-END"},
        {"a bad context", {"--figure", ef1a, "103-109", "--context", "x"}, 2, "--context needs a number"},
        {"--context elsewhere", {"--indels", "--context", "3", ef1a}, 2, "unknown option --context for --indels"},
        {"beyond the columns", {"--figure", ef1a, "300-301"}, 1, "columns 300-301 lie beyond its 186 columns"},
        {"a missing file", {"--figure", "nothere.ali", "1-2"}, 1, "nothere.ali"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        testsupport::RunResult r = tarnovek(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The five indels of ef1a.ali that exactly one group of the frame carries,
// each drawn, checked as XML, converted to PNG and (the first) loaded by
// Chromium; the PNG has the drawing's size.
TEST(Figure, FiveExactGroupsOfEf1a)
{
    if (!testsupport::need_tool({"rsvg-convert", "python3"}))
        return;
    struct Case {
        std::string columns, label, clade;
    };
    const Case cases[] = {
        {"103-109", "Gap carried by Fungi, exact", "Fungi"},
        {"22-23", "Gap carried by Fungi, exact", "Fungi"},
        {"62-63", "Gap carried by Insecta, exact", "Insecta"},
        {"143-145", "Gap carried by Viridiplantae, exact", "Viridiplantae"},
        {"177-178", "Gap carried by Mammalia, exact", "Mammalia"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.columns);
        testsupport::TempDir dir;
        testsupport::RunResult r = tarnovek(dir, {"--figure", testsupport::source("examples/seq/ef1a.ali"), c.columns});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(">ef1a.ali, columns " + c.columns + " ("), std::string::npos);
        EXPECT_NE(r.out.find(">" + c.label + "</text>"), std::string::npos);
        EXPECT_NE(r.out.find("font-weight=\"bold\">" + c.clade + "</text>"), std::string::npos);
        // Every sequence is named, and its group.
        EXPECT_NE(r.out.find(">Schizosaccharomyces_pombe</text>"), std::string::npos);
        EXPECT_NE(r.out.find(">Taphrinomycotina</text>"), std::string::npos);
        testsupport::write_file(dir / "f.svg", r.out);
        // Well-formed XML whose root is an svg of the size it says.
        testsupport::RunResult x = testsupport::run(
            "/usr/bin/env",
            {"env", "python3", "-c",
             "import sys, xml.etree.ElementTree as E\n"
             "r = E.parse(sys.argv[1]).getroot()\n"
             "print(r.tag, r.get('width'), r.get('height'))\n",
             dir / "f.svg"},
            {}, dir.path);
        ASSERT_EQ(x.status, 0) << x.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(x.out, m, std::regex("\\{http://www.w3.org/2000/svg\\}svg ([0-9]+) ([0-9]+)\n")))
            << x.out;
        testsupport::RunResult png =
            testsupport::run("/usr/bin/env", {"env", "rsvg-convert", "f.svg", "-o", "f.png"}, {}, dir.path);
        ASSERT_EQ(png.status, 0) << png.err;
        const std::string p = testsupport::read_file(dir / "f.png");
        ASSERT_GE(p.size(), 24u);
        auto be32 = [&](size_t at) {
            return (unsigned(static_cast<unsigned char>(p[at])) << 24) |
                   (unsigned(static_cast<unsigned char>(p[at + 1])) << 16) |
                   (unsigned(static_cast<unsigned char>(p[at + 2])) << 8) | unsigned(static_cast<unsigned char>(p[at + 3]));
        };
        EXPECT_EQ(p.substr(1, 3), "PNG");
        EXPECT_EQ(std::to_string(be32(16)), m[1].str());
        EXPECT_EQ(std::to_string(be32(20)), m[2].str());
    }
    if (!testsupport::need_tool({"chromium"}))
        return;
    testsupport::TempDir dir;
    testsupport::RunResult r = tarnovek(dir, {"--figure", testsupport::source("examples/seq/ef1a.ali"), "103-109"});
    ASSERT_EQ(r.status, 0) << r.err;
    testsupport::write_file(dir / "f.svg", r.out);
    std::vector<std::string> args = {"chromium",
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + (dir / "profile"),
                                     "--window-size=900,520",
                                     "--screenshot=" + (dir / "shot.png"),
                                     "file://" + (dir / "f.svg")};
    if (::geteuid() == 0)
        args.insert(args.begin() + 1, "--no-sandbox");
    testsupport::RunResult shot = testsupport::run("/usr/bin/env", [&] {
        std::vector<std::string> a = {"env"};
        a.insert(a.end(), args.begin(), args.end());
        return a;
    }(), {}, dir.path);
    ASSERT_TRUE(testsupport::exists(dir / "shot.png")) << shot.err;
    EXPECT_GT(testsupport::read_file(dir / "shot.png").size(), 10000u);
}
