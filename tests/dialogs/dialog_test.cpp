// The warning box, the option menu, the Yes/No question, the exit question
// and the overwrite question, driven through the memory driver.
#include "screen_run.h"

#include <gtest/gtest.h>

using namespace dialogs;

namespace {

// The driver keeps at most width - 1 characters of an item, so the width must exceed the longest
// name: with the 8 used below, the five characters of item9 fit whole.
std::vector<std::string> menu_args(int row, int initial, int width, int count)
{
    std::vector<std::string> args{"menu", std::to_string(row), std::to_string(initial), std::to_string(width)};
    for (int i = 0; i < count; i++)
        args.push_back("item" + std::to_string(i));
    return args;
}

} // namespace

TEST(Warning, PanelTextsAndBlanking)
{
    struct Case {
        const char *what;
        std::string message;
        int row;
        // Top, left, bottom and right cells, the border included; rows and columns count from 1.
        Rect panel;
        std::vector<std::string> lines; // as shown
    };
    const std::string long_word = std::string(60, 'a') + std::string(40, 'b');
    // A text of n lines gives a panel from row to row + n + 3: border, text, an empty row, the
    // prompt, border. The right edge lies 3 columns plus the longest line past the left one: 13 +
    // 50 + 3 = 66. A line holds at most 74 characters: the last message breaks after "cannot be",
    // at 69, because " read:" would make 75.
    const Case cases[] = {
        {"short message: the 34-column minimum", "Disk full!", 10, {10, 22, 14, 56}, {"Disk full!"}},
        {"50 characters", std::string(50, 'm'), 5, {5, 13, 9, 66}, {std::string(50, 'm')}},
        {"one word longer than the screen: cut onto a second line, the panel inside the screen's frame", long_word,
         3, {3, 2, 8, 79},
         {long_word.substr(0, 74), long_word.substr(74)}},
        {"words wider than the screen: wrapped between words",
         "The file " + std::string(50, 'p') + " cannot be read: " + std::string(30, 'q'), 3, {3, 3, 8, 75},
         {"The file " + std::string(50, 'p') + " cannot be", "read: " + std::string(30, 'q')}},
    };
    Tree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Session s = tree.run({"avert", std::to_string(c.row), c.message}, "F1");
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.out, "returned\n");
        // One dump for the key that closes the box, one for the key the driver reads after it. The
        // assertion stops the test here, since the lines below index the dumps.
        ASSERT_EQ(s.dumps.size(), 2u);
        const Dump &d = s.dumps[0];
        EXPECT_EQ(touched(d), c.panel);
        const int n = static_cast<int>(c.lines.size());
        for (int i = 0; i < n; i++) {
            const std::string &shown = c.lines[static_cast<size_t>(i)];
            // One cell more than the text is compared, so a dot or a stray character right after
            // the line fails too.
            EXPECT_EQ(d.at(c.row + 1 + i, c.panel.left + 2, static_cast<int>(shown.size()) + 1), shown + " ");
            EXPECT_EQ(d.fg_at(c.row + 1 + i, c.panel.left + 2, static_cast<int>(shown.size())),
                      std::string(shown.size(), '4'));
        }
        EXPECT_EQ(d.at(c.row + 2 + n, c.panel.left + 2, 31), "Press any key to continue . . .");
        EXPECT_EQ(d.fg_at(c.row + 2 + n, c.panel.left + 2, 31), std::string(31, 'b'));
        // The two checks work together: the closed box must leave its whole rectangle as spaces,
        // and no cell outside it may differ from the driver's dots.
        EXPECT_EQ(touched(s.last()), c.panel);
        EXPECT_TRUE(blank(s.last(), c.panel));
    }
}

TEST(Menu, LayoutAndColours)
{
    Tree tree;
    Session s = tree.run({"menu", "7", "0", "18", "First", "Second"}, "Down Enter");
    EXPECT_EQ(s.run.out, "result 1\n");
    // Two keys and the driver's extra read: the first dump shows the menu as opened, the second
    // the menu after Down, the last the screen after Enter.
    ASSERT_EQ(s.dumps.size(), 3u);
    // The menu is centred from its item width, 18: left is (80 - 18 - 3) / 2 = 29, rounded down,
    // and right is 29 + 18 + 2 = 49. Two items between two borders take rows 7 to 10.
    const Rect panel{7, 29, 10, 49};
    EXPECT_EQ(touched(s.dumps[0]), panel);
    EXPECT_EQ(s.dumps[0].at(8, 31, 6), "First ");
    EXPECT_EQ(s.dumps[0].fg_at(8, 31, 5), "eeeee");
    EXPECT_EQ(s.dumps[0].at(9, 31, 6), "Second");
    EXPECT_EQ(s.dumps[0].fg_at(9, 31, 6), "222222");
    // After Down the highlight has moved and the old item is green again.
    EXPECT_EQ(s.dumps[1].fg_at(8, 31, 5), "22222");
    EXPECT_EQ(s.dumps[1].fg_at(9, 31, 6), "eeeeee");
    EXPECT_TRUE(blank(s.last(), panel));
    EXPECT_EQ(touched(s.last()), panel);
}

TEST(Menu, KeysWrapAndPage)
{
    struct Case {
        const char *what;
        int count, initial;
        const char *keys;
        int result;
    };
    // A page is five single steps, each of which wraps. PgUp from 1 goes 0, 9, 8, 7, 6; PgDn in
    // three items goes 1, 2, 0, 1, 2, so it ends on the last item without being stopped there.
    const Case cases[] = {
        {"PgUp from 1 takes five wrapping steps", 10, 1, "PgUp Enter", 6},
        {"Up from the first goes to the last", 10, 0, "Up Enter", 9},
        {"Down from the last goes to the first", 10, 9, "Down Enter", 0},
        {"PgDn from 8", 10, 8, "PgDn Enter", 3},
        {"PgDn from 0", 10, 0, "PgDn Enter", 5},
        {"a single item stays current", 1, 0, "Up Down PgUp PgDn Enter", 0},
        {"PgDn in three items wraps past the end", 3, 0, "PgDn Enter", 2},
        {"Escape", 10, 3, "Down Esc", -1},
        {"other keys do nothing", 10, 2, "x F1 Left Right Tab Home End Enter", 2},
    };
    Tree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Session s = tree.run(menu_args(3, c.initial, 8, c.count), c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.out, "result " + std::to_string(c.result) + "\n");
        // Before the ending key exactly the returned item is highlighted.
        const Dump &before = s.dumps[s.dumps.size() - 2];
        int left = (80 - 8 - 3) / 2;
        // Escape returns -1, which names no item, so only the blanking is checked for it.
        if (c.result >= 0) {
            EXPECT_EQ(yellow_row(before, left + 2), 3 + 1 + c.result);
            for (int i = 0; i < c.count; i++)
                EXPECT_EQ(before.fg_at(4 + i, left + 2, 1), i == c.result ? "e" : "2") << "item " << i;
        }
        EXPECT_TRUE(blank(s.last(), Rect{3, left, 3 + c.count + 1, left + 10}));
    }
}

// The answers are 0 for Yes, 1 for No and -1 for Escape. Left, Right and BS each switch between
// the two, so Left Right is back on No; y and n answer at once, whichever is highlighted and
// without Enter.
TEST(Confirm, StartsOnNoAndAnswers)
{
    struct Case {
        const char *keys;
        int result;
    };
    const Case cases[] = {
        {"Enter", 1},       {"Left Enter", 0}, {"Right Enter", 0}, {"BS Enter", 0},  {"Left Right Enter", 1},
        {"y", 0},           {"Y", 0},          {"Left n", 1},      {"Left N", 1},    {"Esc", -1},
        {"Left Esc", -1},   {"x Up F1 Space Enter", 1},
    };
    Tree tree;
    const Rect panel{6, 24, 8, 54}; // "Overwrite all?": 14 characters, width 30
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        Session s = tree.run({"confirme", "6", "Overwrite all?"}, c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.out, "result " + std::to_string(c.result) + "\n");
        EXPECT_TRUE(blank(s.last(), panel));
        EXPECT_EQ(touched(s.last()), panel);
    }
    // The loop looks only at the screen left behind; this run is for the dumps before and after
    // Left.
    Session s = tree.run({"confirme", "6", "Overwrite all?"}, "Left Enter");
    const Dump &fresh = s.dumps[0], &moved = s.dumps[1];
    EXPECT_EQ(touched(fresh), panel);
    // The parentheses of the current answer become blanks on the other one, so both keep their
    // place: Yes fills columns 41 to 45 and No 49 to 52 in either state.
    EXPECT_EQ(fresh.at(7, 26, 27), "Overwrite all?  Yes  / (No)");
    EXPECT_EQ(fresh.fg_at(7, 26, 22), std::string(22, '4'));
    EXPECT_EQ(fresh.fg_at(7, 49, 4), "eeee");
    EXPECT_EQ(moved.at(7, 41, 12), "(Yes) /  No ");
    EXPECT_EQ(moved.fg_at(7, 41, 5), "eeeee");
    EXPECT_EQ(moved.fg_at(7, 49, 4), "4444");
}

// A Yes ends the process inside the dialog with status 0, before the driver can print "returned";
// a No or Escape comes back to the driver, whose extra key read then gives status 3.
TEST(Confirm, ExitQuestion)
{
    struct Case {
        const char *keys;
        int status;
        const char *out;
    };
    const Case cases[] = {
        {"y", 0, ""},
        {"Left Enter", 0, ""},
        {"Enter", 3, "returned\n"},
        {"Esc", 3, "returned\n"},
    };
    Tree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        Session s = tree.run({"fin", "8"}, c.keys);
        EXPECT_EQ(s.run.status, c.status) << s.run.err;
        EXPECT_EQ(s.run.out, c.out);
        EXPECT_TRUE(s.shows("Do you really want to exit from this program?  Yes  / (No)"));
        // After a Yes the driver reads no further key, so there is no dump of the screen after the
        // dialog to check.
        if (c.status == 3) {
            EXPECT_TRUE(blank(s.last(), touched(s.last())));
        }
    }
}

TEST(Confirm, OverwriteQuestion)
{
    Tree tree;
    testsupport::write_file(tree.dir / "old.txt", "x");
    // The path is 40 + 1 + 40 + 6 = 87 characters, more than the 74 a line can hold. It starts on
    // a line of its own after "The file", is cut at 74, and its last 13 characters share the third
    // line with the rest of the question.
    std::string deep = std::string(40, 'd') + "/" + std::string(40, 'e');
    testsupport::make_dirs(tree.dir / deep);
    testsupport::write_file(tree.dir / (deep + "/f.txt"), "x");
    const std::string path = deep + "/f.txt";

    struct Case {
        const char *what;
        std::string path;
        const char *keys;
        int result;
        Rect panel;                     // empty when nothing is drawn
        std::vector<std::string> lines; // the question as shown
    };
    // A missing file gives 0, the same result as Enter. Unlike the Yes/No question, y and n are no
    // answers here: both are passed over until Enter or Escape.
    const Case cases[] = {
        {"no such file: nothing drawn, no key read", "new.txt", "", 0, {}, {}},
        {"Enter confirms; other keys are ignored", "old.txt", "x Tab y Enter", 0, {4, 10, 8, 68},
         {"The file old.txt exists already and will be overwritten"}},
        {"Escape cancels", "old.txt", "n Esc", -1, {4, 10, 8, 68},
         {"The file old.txt exists already and will be overwritten"}},
        {"a path longer than the screen: wrapped inside it", path, "Enter", 0, {4, 2, 10, 79},
         {"The file", path.substr(0, 74), path.substr(74) + " exists already and will be overwritten"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Session s = tree.run({"ecrase", "4", c.path}, c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.out, "result " + std::to_string(c.result) + "\n");
        if (c.lines.empty()) {
            // The single dump comes from the driver's own read, which shows that the question took
            // no key.
            EXPECT_EQ(s.dumps.size(), 1u);
            EXPECT_EQ(touched(s.last()), Rect{});
            continue;
        }
        const Dump &d = s.dumps[0];
        EXPECT_EQ(touched(d), c.panel);
        const int n = static_cast<int>(c.lines.size());
        for (int i = 0; i < n; i++) {
            const std::string &line = c.lines[static_cast<size_t>(i)];
            EXPECT_EQ(d.at(5 + i, c.panel.left + 2, static_cast<int>(line.size()) + 1), line + " ");
            EXPECT_EQ(d.fg_at(5 + i, c.panel.left + 2, 4), "4444");
        }
        EXPECT_EQ(d.at(6 + n, c.panel.left + 2, 31), "ENTER:Confirm     ESCAPE:Cancel");
        EXPECT_EQ(d.fg_at(6 + n, c.panel.left + 2, 1), "b");
        EXPECT_TRUE(blank(s.last(), c.panel));
    }
}

TEST(Frames, ColourOfEachDialog)
{
    // The outline runs through the middle of the panel's outer cells: with
    // 8 x 14 cells, a point of its top side is at (left * 8 + 4, top * 14 - 7).
    struct Case {
        const char *what;
        std::vector<std::string> args;
        const char *keys;
        int top, left, colour;
    };
    const Case cases[] = {
        {"warning", {"avert", "10", "Disk full!"}, "x", 10, 22, 12},
        {"menu", {"menu", "7", "0", "18", "First", "Second"}, "Esc", 7, 29, 10},
        {"question", {"confirme", "6", "Overwrite all?"}, "Esc", 6, 24, 12},
        {"overwrite question", {"ecrase", "4", "old.txt"}, "Esc", 4, 10, 12},
        {"file name entry", {"nom", "File name (.nom):", "", "nom", "", "w", "3"}, "Esc", 3, 21, 3},
        {"help", {"aide", "TARNOVEK", "7", "3", "23", "78"}, "Esc", 7, 3, 13},
        {"launcher", {"exe", "7", "tarnovek"}, "Esc", 7, 10, 10},
        {"number of lines", {"options"}, "Enter Esc Esc", 14, 15, 3},
    };
    Tree tree;
    tree.env["GRX_DUMP_IMAGES"] = "1";
    // Without this file the overwrite question would draw no panel to measure.
    testsupport::write_file(tree.dir / "old.txt", "x");
    testsupport::write_file(tree.narvexe() + "TARNOVEK.HLP", "help\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Session s = tree.run(c.args, c.keys);
        // Dumps are numbered from 1 here, though s.dumps is indexed from 0. The options dialog
        // reaches its number of lines only after the first Enter, hence the second dump.
        int shown = std::string(c.what) == "number of lines" ? 2 : 1; // the dump that shows the panel
        // The point lies in the column after the corner: for left 22 and top 10 it is (180, 133),
        // the middle of column 23 and of row 10, whose pixels run from 126 to 139.
        EXPECT_EQ(image_pixel(s, shown, c.left * 8 + 4, c.top * 14 - 7), c.colour);
        EXPECT_EQ(image_pixel(s, shown, c.left * 8 + 4, c.top * 14 - 8), 0) << "one pixel wide";
    }
}
