// The grid of file names that both choosers share: which names are listed,
// the pages and their key bars, the cursor's moves at the page edges, long
// names, and the clock.
#include "screen_run.h"

#include <gtest/gtest.h>

#include <regex>

using namespace dialogs;

namespace {

const std::string bar_one = "F1:Help F2:Other F3:Frame F4:Groups ESCAPE:Exit";
const std::string bar_first = "F1:Help  F2:Other               F8:Next  ESCAPE:Exit";
const std::string bar_last = "F1:Help  F2:Other  F7:Previous           ESCAPE:Exit";

// A tree whose folder "list" holds count alignment files f000.ali, f001.ali ...
struct GridTree : Tree {
    explicit GridTree(int count)
    {
        testsupport::make_dirs(dir / "list");
        for (int i = 0; i < count; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "list/f%03d.ali", i);
            testsupport::write_file(dir / name, "");
        }
    }
    Session grid(const std::string &keys, bool dumps = true)
    {
        return run({"grid", "7", "list", "*.ali"}, keys, dumps);
    }
};

// The "enter ..." lines of a run, in order.
std::vector<std::string> enters(const Session &s)
{
    std::vector<std::string> found;
    std::istringstream in(s.run.out);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 6, "enter ") == 0)
            found.push_back(line);
    return found;
}

} // namespace

TEST(Grid, PagesAndKeyBars)
{
    struct Case {
        int files;
        std::string keys;
        std::string summary;   // geometry line printed after init
        std::string bar;       // key bar after the keys
        int names_on_page;     // names drawn on the page shown
    } cases[] = {
        {78, "", "rows 26 per_page 78 files 78 pages 1", bar_one, 78},
        {79, "", "rows 26 per_page 78 files 79 pages 2", bar_first, 78},
        {79, "F8", "rows 26 per_page 78 files 79 pages 2", bar_last, 1},
        {100, "F8", "rows 26 per_page 78 files 100 pages 2", bar_last, 22},
        {100, "F8 F8", "rows 26 per_page 78 files 100 pages 2", bar_last, 22},  // F8 on the last page
        {100, "F8 F7", "rows 26 per_page 78 files 100 pages 2", bar_first, 78},
        {100, "F7", "rows 26 per_page 78 files 100 pages 2", bar_first, 78},    // F7 on the first page
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.files) + " files, keys [" + c.keys + "]");
        GridTree tree(c.files);
        Session s = tree.grid(c.keys);
        EXPECT_EQ(s.run.out.substr(0, s.run.out.find('\n')), c.summary) << s.run.err;
        const Dump &d = s.last();
        EXPECT_EQ(d.at(33, 3, c.bar.size()), c.bar);
        EXPECT_EQ(d.fg_at(33, 3, 1), "b");
        int shown = 0;
        for (int row = 7; row <= 32; row++)
            for (int col : {3, 24, 45})
                if (d.at(row, col, 1) == "f")
                    shown++;
        EXPECT_EQ(shown, c.names_on_page);
        // Names run down the columns, the cursor's name in yellow.
        EXPECT_EQ(d.fg_at(7, 3, 8), "eeeeeeee");
        if (c.names_on_page > 26) {
            EXPECT_EQ(d.at(7, 24, 8), "f026.ali");
        }
    }
}

TEST(Grid, CursorMoves)
{
    struct Case {
        int files;
        std::string keys; // ending with Enter, which reports the cursor
        int ic;
    } cases[] = {
        {30, "Down Down Down Left Enter", 29},   // first column to the last one on that row
        {30, "PgDn Left Enter", 5},             // no name on that row of the second column
        {30, "Up Left Enter", 3},               // from 29 back to the first column
        {30, "Up Right Enter", 3},              // 29 + 26 lies beyond the page
        {30, "Down Right Enter", 27},
        {30, "Up Enter", 29},                   // from the first name to the last
        {10, "Up Up PgDn Enter", 3},            // 8, 9, 0, 1, 2, 3
        {10, "Up Down Enter", 0},
        {10, "Down PgUp Enter", 6},
        {100, "F8 Up Enter", 21},               // wraps on the 22 names of the last page
        {100, "Down Down F8 Enter", 0},         // a new page starts on its first name
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.files) + " files, keys [" + c.keys + "]");
        GridTree tree(c.files);
        Session s = tree.grid(c.keys, false);
        std::vector<std::string> e = enters(s);
        ASSERT_EQ(e.size(), 1u) << s.run.out << s.run.err;
        EXPECT_NE(e[0].find(" ic " + std::to_string(c.ic) + " "), std::string::npos) << e[0];
    }
}

TEST(Grid, WhichNamesAndLongNames)
{
    GridTree tree(0);
    for (const char *name : {"b.ali", "abc.ALI", ".hidden.ali", "a.aliX", "Zeta.ali",
                             "a_name_of_twenty_five.ali", "c.ali.bak"})
        testsupport::write_file(tree.dir / ("list/" + std::string(name)), "");
    Session s = tree.grid("Down Enter Down Enter Down Enter");
    EXPECT_NE(s.run.out.find("files 3 "), std::string::npos) << s.run.out;
    // Byte order: upper case first; the long name is shown cut, used whole.
    std::vector<std::string> e = enters(s);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0], "enter page 0 ic 1 name a_name_of_twenty_five.ali");
    EXPECT_EQ(e[1], "enter page 0 ic 2 name b.ali");
    EXPECT_EQ(e[2], "enter page 0 ic 0 name Zeta.ali");
    const Dump &d = s.last();
    EXPECT_EQ(d.at(7, 3, 8), "Zeta.ali");
    EXPECT_EQ(d.at(8, 3, 21), "a_name_of_twenty_fi  ");
    EXPECT_EQ(d.at(9, 3, 5), "b.ali");
}

TEST(Grid, NoFileEndsWithWarning)
{
    GridTree tree(0);
    testsupport::write_file(tree.dir / "list/other.txt", "");
    Session s = tree.grid("Enter");
    EXPECT_EQ(s.run.status, 1) << s.run.err;
    EXPECT_TRUE(s.shows("There is no file for this program"));
}

TEST(Grid, ClockBesideTheKeyBar)
{
    GridTree tree(3);
    Session s = tree.grid("");
    const Dump &d = s.last();
    std::string clock = d.at(33, 60, 19);
    EXPECT_TRUE(std::regex_match(clock, std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                                                   "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                   "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
        << clock;
    EXPECT_EQ(d.fg_at(33, 60, 19), std::string(19, 'a'));
}
