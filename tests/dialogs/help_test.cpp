// The help viewer: pages cut by line count, the key bar of each page,
// paging keys, long lines read in pieces, and a missing file.
#include "screen_run.h"

#include <gtest/gtest.h>

using namespace dialogs;

namespace {

std::string numbered_lines(int count)
{
    std::string text;
    for (int i = 1; i <= count; i++)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

const char first_bar[] = "ESCAPE:Cancel   F8:Next";
const char middle_bar[] = "ESCAPE:Cancel   F7:Previous  F8:Next";
const char last_bar[] = "ESCAPE:Cancel   F7:Previous";

} // namespace

TEST(Help, PanelsAndPages)
{
    struct Case {
        const char *what;
        std::string content;
        int top, bottom;
        int lines, per_page, pages;
        int last_row;        // the panel's bottom row
        int right;           // the last column drawn on (lines may run past the frame)
        const char *bar;     // the first page's key bar, on the row above the bottom
    };
    const Case cases[] = {
        {"an empty file: one page, four rows", "", 7, 23, 0, 0, 1, 10, 78, "ESCAPE:Cancel"},
        {"5 lines: a smaller panel", numbered_lines(5), 7, 23, 5, 5, 1, 15, 78, "ESCAPE:Cancel"},
        {"13 lines fill one page", numbered_lines(13), 7, 23, 13, 13, 1, 23, 78, "ESCAPE:Cancel"},
        {"14 lines need two pages", numbered_lines(14), 7, 23, 14, 13, 2, 23, 78, first_bar},
        {"15 lines per page from row 5", numbered_lines(16), 5, 23, 16, 15, 2, 23, 78, first_bar},
        {"a last line without line feed counts", "a\nb", 7, 23, 2, 2, 1, 12, 78, "ESCAPE:Cancel"},
        {"197, 198 and 400 characters give 1, 2 and 3 pieces",
         std::string(197, 'a') + "\n" + std::string(198, 'b') + "\n" + std::string(400, 'c') + "\n", 7, 23, 6, 6,
         1, 16, 80, "ESCAPE:Cancel"},
    };
    Tree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::write_file(tree.narvexe() + "TARNOVEK.HLP", c.content);
        Session s = tree.run({"aide", "TARNOVEK", std::to_string(c.top), "3", std::to_string(c.bottom), "78"}, "Esc");
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        char expected[200];
        std::snprintf(expected, sizeof expected, "lines %d per_page %d pages %d\nwindow %d 3 %d 78\n", c.lines,
                      c.per_page, c.pages, c.top, c.last_row);
        EXPECT_EQ(s.run.out, expected);
        const Dump &d = s.dumps[0];
        EXPECT_EQ(touched(d), (Rect{c.top, 3, c.last_row, c.right}));
        EXPECT_EQ(d.row(c.last_row - 1).substr(4), c.bar);
        EXPECT_EQ(d.fg_at(c.last_row - 1, 5, 1), "b");
        if (c.lines > 0) {
            EXPECT_EQ(d.fg_at(c.top + 1, 5, 1), "5");
            EXPECT_EQ(d.at(c.top + 1, 4, 1), " "); // text from the area's left edge
        }
        // The panel stays on the screen after Escape.
        EXPECT_EQ(s.last().text, d.text);
    }
}

TEST(Help, PagingKeys)
{
    Tree tree;
    testsupport::write_file(tree.narvexe() + "TARNOVEK.HLP", numbered_lines(40)); // 13, 13, 13, 1
    Session s = tree.run({"aide", "TARNOVEK", "7", "3", "23", "78"}, "F7 F8 F8 F8 F8 x F7 F7 F7 F7 Esc");
    EXPECT_EQ(s.run.out, "lines 40 per_page 13 pages 4\nwindow 7 3 23 78\n");
    struct Shown {
        int first_line;
        const char *bar;
    };
    const Shown shown[] = {
        {1, first_bar},  {1, first_bar}, {14, middle_bar}, {27, middle_bar}, {40, last_bar}, {40, last_bar},
        {40, last_bar},  {27, middle_bar}, {14, middle_bar}, {1, first_bar}, {1, first_bar},
    };
    ASSERT_EQ(s.dumps.size(), 12u);
    for (size_t i = 0; i < 11; i++) {
        SCOPED_TRACE("dump " + std::to_string(i + 1));
        const Dump &d = s.dumps[i];
        EXPECT_EQ(d.row(8).substr(4), "line " + std::to_string(shown[i].first_line));
        EXPECT_EQ(d.row(22).substr(4), shown[i].bar);
        if (shown[i].first_line == 40) { // the last page: one line, the rest blank
            EXPECT_TRUE(blank(d, Rect{9, 5, 21, 76}));
        } else {
            EXPECT_EQ(d.row(20).substr(4), "line " + std::to_string(shown[i].first_line + 12));
        }
    }
}

TEST(Help, FileContentShownAsIs)
{
    Tree tree;
    testsupport::write_file(tree.narvexe() + "KESTROVANE.HLP", "carriage\r\n  indented\n");
    Session s = tree.run({"aide", "KESTROVANE", "5", "3", "23", "78"}, "Esc");
    EXPECT_EQ(s.dumps[0].at(6, 5, 10), "carriage? "); // the carriage return is a character
    EXPECT_EQ(s.dumps[0].at(7, 5, 11), "  indented ");
}

TEST(Help, MissingFile)
{
    Tree tree;
    // The name's case is used as given: a lower-case file is not the help file.
    testsupport::write_file(tree.narvexe() + "tarnovek.hlp", "help\n");
    Session s = tree.run({"aide", "TARNOVEK", "7", "3", "23", "78"}, "Esc");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    std::string message = "The help file " + tree.narvexe() + "TARNOVEK.HLP does not exist";
    EXPECT_TRUE(s.shows(message.substr(0, 77)));
    ASSERT_EQ(s.dumps.size(), 2u);
    EXPECT_EQ(touched(s.dumps[0]).top, 7); // the warning box is at the panel's top row
    EXPECT_TRUE(blank(s.last(), touched(s.last())));
}
