// The window options dialog: number entries, font family and cell size,
// saving "qor.sys", and Escape giving back the settings of the start.
#include "screen_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

using namespace dialogs;

namespace {

const char defaults[] = "0 14 8 34 80"; // family, cell height, cell width, rows, columns

std::string qor(const Tree &tree)
{
    std::string path = tree.data() + "qor.sys";
    return testsupport::exists(path) ? testsupport::read_file(path) : "(none)";
}

} // namespace

TEST(WindowOptions, ChangesSavedOrGivenBack)
{
    struct Case {
        const char *what;
        const char *start; // "qor.sys" before, or null
        const char *keys;
        const char *settings;
        const char *saved; // "qor.sys" after
        const char *cells; // the last screen's geometry
    };
    const Case cases[] = {
        {"95 columns give 90, saved", nullptr, "Down Enter BS BS \"95\" Enter Down Down Down Enter", "0 14 8 34 90",
         "0\n14\n8\n34\n90\n", "90x34 font 8x14"},
        {"160 columns stay 160", nullptr, "Down Enter BS BS \"160\" Enter Down Down Down Enter", "0 14 8 34 160",
         "0\n14\n8\n34\n160\n", "160x34 font 8x14"},
        {"79 columns cannot be confirmed", nullptr, "Down Enter BS BS \"79\" Enter Esc Down Down Down Enter", defaults,
         "0\n14\n8\n34\n80\n", "80x34 font 8x14"},
        {"161 columns cannot be confirmed", nullptr, "Down Enter BS BS \"161\" Enter Esc Esc", defaults, "(none)",
         "80x34 font 8x14"},
        {"20 rows", nullptr, "Enter BS BS \"20\" Enter Down Down Down Down Enter", "0 14 8 20 80",
         "0\n14\n8\n20\n80\n", "80x20 font 8x14"},
        {"200 rows", nullptr, "Enter BS BS \"200\" Enter Down Down Down Down Enter", "0 14 8 200 80",
         "0\n14\n8\n200\n80\n", "80x200 font 8x14"},
        {"19 and 201 rows cannot be confirmed", nullptr, "Enter BS BS \"19\" Enter BS BS \"201\" Enter Esc Esc",
         defaults, "(none)", "80x34 font 8x14"},
        {"another family resets the cell to 8x14", "0\n16\n8\n34\n80\n",
         "Down Down Enter Down Enter Down Down Enter", "1 14 8 34 80", "1\n14\n8\n34\n80\n", "80x34 font 8x14"},
        {"the family menu starts on the family in force", "2\n14\n8\n34\n80\n",
         "Down Down Enter Up Enter Down Down Enter", "1 14 8 34 80", "1\n14\n8\n34\n80\n", "80x34 font 8x14"},
        {"a cell size of the PC fonts", nullptr, "Down Down Down Enter Enter Down Enter", "0 8 6 34 80",
         "0\n8\n6\n34\n80\n", "80x34 font 6x8"},
        {"the last xm size, below the window's edge, is reached with Up", "2\n14\n8\n34\n80\n",
         "Down Down Down Enter Up Enter Down Enter", "2 25 16 34 80", "2\n25\n16\n34\n80\n", "80x34 font 16x25"},
        {"Escape gives back rows, family and cell of the start", nullptr,
         "Enter BS BS \"50\" Enter Down Down Enter Down Enter Esc x", defaults, "(none)", "80x34 font 8x14"},
        {"Escape leaves an existing settings file untouched", "0\n16\n8\n40\n100\n",
         "Down Enter BS BS BS \"150\" Enter Down Down Enter Down Enter Esc x", "0 16 8 40 100",
         "0\n16\n8\n40\n100\n", "100x40 font 8x16"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        if (c.start)
            testsupport::write_file(tree.data() + "qor.sys", c.start);
        Session s = tree.run({"options"}, c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.out, std::string("settings ") + c.settings + "\n");
        EXPECT_EQ(qor(tree), c.saved);
        const Dump &d = s.last();
        EXPECT_EQ(std::to_string(d.cols) + "x" + std::to_string(d.rows) + " font " + std::to_string(d.font_w) + "x" +
                      std::to_string(d.font_h),
                  c.cells);
    }
}

TEST(WindowOptions, RebuildsOnlyOnChange)
{
    // A rebuilt window has the title given to the dialog; rebuilt or not,
    // the screen behind the menu (the driver's dots) is there again.
    struct Case {
        const char *what;
        const char *keys;
        bool rebuilt; // when the main menu shows again
    };
    const Case cases[] = {
        {"Escape in the number entry", "Enter Esc", false},
        {"Enter in the number entry, same value", "Enter Enter", true},
        {"the family in force", "Down Down Enter Enter", false},
        {"Escape in the family menu", "Down Down Enter Esc", false},
        {"Escape in the size menu", "Down Down Down Enter Esc", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        Session s = tree.run({"options"}, std::string(c.keys) + " Esc");
        EXPECT_EQ(s.run.out, std::string("settings ") + defaults + "\n");
        const Dump &menu = s.dumps[s.dumps.size() - 2];
        EXPECT_EQ(menu.at(34, 1, 1), ".");
        EXPECT_EQ(menu.at(2, 25, 26), "Select the number of lines"); // the menu is drawn again
        EXPECT_EQ(menu.title, c.rebuilt ? "options title" : "dialog driver");
    }
}

TEST(WindowOptions, Panels)
{
    Tree tree;
    Session s = tree.run({"options"}, "Enter Esc Down Enter Esc Down Enter Esc Down Enter Esc Esc");
    ASSERT_EQ(s.dumps.size(), 13u);
    const Dump &menu = s.dumps[0];
    EXPECT_EQ(touched(menu), (Rect{1, 23, 7, 55}));
    const char *items[] = {"Select the number of lines", "Select the number of columns", "Select the font",
                           "Select the size of the font", "Save the new values"};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(menu.row(2 + i).substr(24), items[i]);
    const Dump &lines = s.dumps[1];
    EXPECT_EQ(lines.row(15).substr(16), "Number of lines (20-200) =      34");
    EXPECT_EQ(lines.fg_at(15, 17, 1), "b");
    EXPECT_EQ(lines.fg_at(15, 49, 2), "ee");
    EXPECT_EQ(lines.cursor_row, 15);
    EXPECT_EQ(lines.cursor_col, 51);
    const Dump &cols = s.dumps[4];
    EXPECT_EQ(cols.row(2).substr(16), "Number of columns (80-160) =    80");
    const Dump &family = s.dumps[7];
    EXPECT_EQ(family.at(6, 35, 9), "PCdefault");
    EXPECT_EQ(family.fg_at(6, 35, 1), "e");
    EXPECT_EQ(family.at(7, 35, 8), "courrier");
    EXPECT_EQ(family.at(8, 35, 2), "xm");
    const Dump &sizes = s.dumps[10];
    const char *pc_sizes[] = {"6x8", "8x8", "8x14", "8x16"};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(sizes.row(2 + i).substr(36), pc_sizes[i]);
}

TEST(WindowOptions, SaveFailuresAreFatal)
{
    struct Case {
        const char *what;
        bool remove_data;
        long fsize_limit;
        const char *message;
    };
    const Case cases[] = {
        {"no data directory", true, -1, "Problem in opening file "},
        {"a full disk", false, 0, "Problem in writing file "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        if (c.remove_data) {
            ASSERT_EQ(::rmdir(tree.data().c_str()), 0);
        }
        Session s = tree.run({"options"}, "Up Enter", false, c.fsize_limit);
        EXPECT_EQ(s.run.status, 1);
        EXPECT_NE(s.run.err.find(std::string("FATAL ERROR :\n\n") + c.message + tree.data() + "qor.sys"),
                  std::string::npos)
            << s.run.err;
        EXPECT_EQ(s.run.out, "");
    }
}

// The screen behind the dialog (the driver's dots) is whole again whenever
// the main menu comes back, after each panel of its own and each rebuild of
// the window, a new cell size included, and once the dialog has closed.
// Escape after a change says that the changes are dropped.
TEST(WindowOptions, TheScreenBehindIsDrawnAgain)
{
    struct Case {
        const char *what;
        const char *keys;   // up to the main menu again
        const char *end;    // then out of the dialog
        bool dropped;       // the box that says the changes are dropped
    } cases[] = {
        {"Escape in the number entry", "Enter Esc", "Esc", false},
        {"the same number of lines (a rebuild)", "Enter Enter", "Esc", false},
        {"Escape in the family menu", "Down Down Enter Esc", "Esc", false},
        {"another family", "Down Down Enter Down Enter", "Esc x", true},
        {"another cell size", "Down Down Down Enter Enter", "Esc x", true},
        {"saved", "Down Down Down Enter Enter", "Down Enter", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        const int steps = static_cast<int>(std::count(c.keys, c.keys + std::strlen(c.keys), ' ')) + 1;
        Session s = tree.run({"options"}, std::string(c.keys) + " " + c.end);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        ASSERT_GT(s.dumps.size(), size_t(steps));
        const Dump &before = s.dumps[0], &again = s.dumps[size_t(steps)];
        // The menu highlights the item last chosen; all else is as before.
        EXPECT_EQ(again.text, before.text);
        for (int row = 1; row <= before.rows; row++)
            if (row > 7) {
                EXPECT_EQ(again.fg_at(row, 1), before.fg_at(row, 1)) << "row " << row;
            }
        EXPECT_EQ(s.shows("The window is back to its settings of before"), c.dropped);
        // After the dialog: the dots alone.
        EXPECT_EQ(touched(s.last()), Rect{});
    }
}

// A panel of the dialog (the number entry, the family and size menus) is
// drawn over the screen behind, whole: the main menu's place is given back
// first, not left as a hole beside it.
TEST(WindowOptions, PanelsStandOverTheScreenBehind)
{
    struct Case {
        const char *what;
        const char *keys; // up to the panel
        int top;          // its first row: nothing above it differs from the dots
    } cases[] = {
        {"the number of lines", "Enter", 14},
        {"the family menu", "Down Down Enter", 5},
        {"the size menu", "Down Down Down Enter", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        Session s = tree.run({"options"}, c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        ASSERT_FALSE(s.dumps.empty());
        Rect r = touched(s.last());
        EXPECT_GE(r.top, c.top) << r;
    }
}
