// The text field and the integer and decimal fields: editing keys, ending
// keys, checks, limits and what they draw.
#include "screen_run.h"

#include <gtest/gtest.h>

using namespace dialogs;

// Each test here feeds a key script to a separate program run and compares the key that ended the
// field, the value it printed and, where drawing matters, the screen dumps. Text, integer and
// decimal fields each have a table, because they differ in which keys end them and in what blocks
// Enter. The text field accepts anything on Enter and ends on Tab, arrows and function keys. The
// number fields ignore Tab and F10, and let Enter, Up and Down through only with a valid entry.
TEST(TextField, EditingAndEndingKeys)
{
    struct Case {
        const char *what;
        const char *initial;
        int max;
        const char *keys;
        // Enter, Tab and Escape have their ASCII codes; the other keys are 256 plus the PC scan
        // code, so Up (72) is 328 and F1 (59) is 315.
        int key;
        const char *text;
    };
    // The limit stops insertion, not what the caller passes. With a limit of 5 and the 8
    // characters "abcdefgh", z is refused and BS leaves 7, still over the limit. Escape returns
    // the edited text, so the caller has to look at the key to tell a cancel from a confirmation.
    const Case cases[] = {
        {"typing", "", 15, "\"a b~\" Enter", 13, "a b~"},
        {"a sixteenth character is refused", "", 15, "\"abcdefghijklmnop\" Enter", 13, "abcdefghijklmno"},
        {"Backspace at the end", "hello", 15, "BS Enter", 13, "hell"},
        {"Backspace at the start changes nothing", "hello", 15, "Home BS Enter", 13, "hello"},
        {"Delete at the end changes nothing", "hello", 15, "Del Enter", 13, "hello"},
        {"Delete under the cursor", "hello", 15, "Home Right Del Enter", 13, "hllo"},
        {"insertion in the middle", "hello", 15, "Left Left X Enter", 13, "helXlo"},
        {"Right stops at the end", "ab", 15, "Home Right Right Right c Enter", 13, "abc"},
        {"Left stops at the start", "ab", 15, "Left Left Left c Enter", 13, "cab"},
        {"End", "ab", 15, "Home End c Enter", 13, "abc"},
        {"Escape keeps the edits", "hello", 15, "BS BS Esc", 27, "hel"},
        {"Tab ends", "x", 15, "Tab", 9, "x"},
        {"Shift+Tab ends", "x", 15, "S-Tab", 271, "x"},
        {"Up ends", "x", 15, "Up", 328, "x"},
        {"Down ends", "x", 15, "Down", 336, "x"},
        {"F1 ends", "x", 15, "F1", 315, "x"},
        {"F10 ends", "x", 15, "F10", 324, "x"},
        {"Shift+F3 ends", "x", 15, "S-F3", 342, "x"},
        {"Shift+F10 ends", "x", 15, "S-F10", 349, "x"},
        {"paging, Insert and the keypad's Delete are ignored", "x", 15, "PgUp PgDn Ins KP-Del #339 Enter", 13, "x"},
        {"a longer text given can only shrink", "abcdefgh", 5, "z BS Enter", 13, "abcdefg"},
    };
    Tree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The arguments after the name are the limit, the row, the column and the initial text.
        Session s = tree.run({"texte", std::to_string(c.max), "5", "10", c.initial}, c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        // The whole output is compared, so an extra line would fail the case too. The brackets
        // make leading or trailing spaces visible.
        EXPECT_EQ(s.run.out, "key " + std::to_string(c.key) + " text [" + c.text + "]\n");
    }
}

// Follows one edit through its dumps: one before the first key, then one after each of the four
// keys, which makes five.
TEST(TextField, DrawingAndCursor)
{
    Tree tree;
    Session s = tree.run({"texte", "15", "5", "10", "hello"}, "BS Left X Esc");
    EXPECT_EQ(s.run.out, "key 27 text [helXl]\n");
    // A fatal check, as the loop below indexes five dumps.
    ASSERT_EQ(s.dumps.size(), 5u);
    struct Step {
        // A dot marks a cell the field has not written, a space one it has blanked. After BS,
        // "hell ." therefore shows that the old o was erased and nothing beyond it touched.
        const char *cells;  // row 5 from column 10
        // One colour letter for each character of the text; the blanked cell and the one after it
        // are left out.
        const char *colours;
        int cursor_col;     // 0: no cursor
    };
    const Step steps[] = {
        {"hello.", "eeeee", 15},
        {"hell .", "eeee", 14}, // the cell after the new end is blanked
        {"hell .", "eeee", 13},
        {"helXl.", "eeeee", 14},
        {"helXl.", "aaaaa", 0}, // ended: light green, no cursor
    };
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE("dump " + std::to_string(i + 1));
        const Dump &d = s.dumps[i];
        EXPECT_EQ(d.at(5, 10, static_cast<int>(std::string(steps[i].cells).size())), steps[i].cells);
        EXPECT_EQ(d.fg_at(5, 10, static_cast<int>(std::string(steps[i].colours).size())), steps[i].colours);
        // A hidden cursor is dumped as row 0 and column 0, so both are expected to be 0 once the
        // field has ended.
        EXPECT_EQ(d.cursor_row, steps[i].cursor_col ? 5 : 0);
        EXPECT_EQ(d.cursor_col, steps[i].cursor_col);
    }
}

// Covers what may be typed, what blocks the ending keys and which value comes back. Escape leaves
// with the caller's value, unlike the text field, which returns its edits.
TEST(NumberField, Integer)
{
    struct Case {
        const char *what;
        int value, min, max;
        const char *keys;
        int key, result;
    };
    // Syntax and bounds are judged when an ending key is pressed, not while typing: "5-" can be
    // entered, blocks Enter, and passes as 5 after BS. The six-character limit is separate from
    // the bounds, so 1234567 becomes 123456 although the maximum would allow it. In the last case
    // deleting the minus leaves 2147483648, one above the largest int; wrapping would turn it back
    // into the minimum and wrongly accept it.
    const Case cases[] = {
        {"value 0 is an empty field; 0 out of bounds blocks Enter", 0, 20, 200, "Enter Esc", 27, 0},
        {"an empty field is 0 within bounds", 0, 0, 10000, "Enter", 13, 0},
        {"minus put first with Home", 0, -10, 10, "5 Home - Enter", 13, -5},
        {"a misplaced minus blocks Enter until removed", 0, -10, 10, "5 - Enter BS Enter", 13, 5},
        {"two minus signs are refused", 0, -100, 100, "- - 5 Enter Home Del Enter", 13, -5},
        {"a seventh character is refused", 0, 0, 9999999, "\"1234567\" Enter", 13, 123456},
        {"bounds are inclusive", 0, 20, 200, "\"200\" Enter", 13, 200},
        {"one past the bound cannot be confirmed", 0, 20, 200, "\"201\" Enter Esc", 27, 0},
        {"Tab, Shift+Tab, F10 and Shift+F keys are ignored", 7, 0, 10, "Tab S-Tab F10 S-F1 S-F10 Enter", 13, 7},
        {"Up ends with a valid entry", 7, 0, 10, "Up", 328, 7},
        {"Down ends with a valid entry", 7, 0, 10, "Down", 336, 7},
        {"F9 ends with a valid entry", 3, 0, 10, "F9", 323, 3},
        {"Up with an invalid entry is ignored", 7, 0, 5, "Up F1 Esc", 27, 7},
        {"letters and dots are not taken", 0, 0, 100, "a . 4 2 Enter", 13, 42},
        {"Escape leaves the value", 7, 0, 100, "BS 9 Esc", 27, 7},
        {"an entry beyond the int range is refused, not wrapped", -2147483647 - 1, -2147483647 - 1, 2147483647,
         "Home Del Enter Esc", 27, -2147483647 - 1},
    };
    Tree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Session s = tree.run({"int", std::to_string(c.value), std::to_string(c.min), std::to_string(c.max), "4", "20"},
                             c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.out, "key " + std::to_string(c.key) + " value " + std::to_string(c.result) + "\n");
        // The field starts with the value's digits (nothing for 0), the
        // cursor after them.
        std::string start = c.value ? std::to_string(c.value) : "";
        // One cell more than the digits is read, to prove that nothing is drawn after them. For 0
        // that is just the dot in the field's first cell.
        EXPECT_EQ(s.dumps[0].at(4, 20, static_cast<int>(start.size()) + 1), start + ".");
        EXPECT_EQ(s.dumps[0].cursor_col, 20 + static_cast<int>(start.size()));
    }
}

// Same scheme as the integer test, with the bounds and value passed as text so that the program
// does the conversion itself.
TEST(NumberField, Decimal)
{
    struct Case {
        const char *what;
        const char *value, *min, *max;
        const char *keys;
        int key;
        // Nine significant digits are enough to tell any two floats apart, so rounding to single
        // precision shows: 0.1 prints as 0.100000001.
        const char *result; // as "%.9g"
        const char *start;  // the entry shown first
    };
    // The limit here is twelve characters: 1234567890123 loses its last digit, and 123456789012 as
    // a float prints as 1.23456791e+11. For the 0.1 bound, an entry kept in double precision would
    // lie just below a minimum rounded to float and be refused.
    const Case cases[] = {
        {"a value starts with two decimals", "2.5", "0", "10", "Enter", 13, "2.5", "2.50"},
        {"two decimal points are refused", "0", "0", "10", "\"1.2.3\" Enter Esc", 27, "0", ""},
        {"a thirteenth character is refused", "0", "0", "1e13", "\"1234567890123\" Enter", 13, "1.23456791e+11", ""},
        {"a lone minus and dot give 0", "0", "-1", "1", "- . Enter", 13, "0", ""},
        {"bounds are compared in single precision", "0", "0.1", "1", "\"0.1\" Enter", 13, "0.100000001", ""},
        {"negative number", "0", "-5", "5", "\"-2.25\" Enter", 13, "-2.25", ""},
        {"a minus not first blocks Enter", "0", "-5", "5", "\"2-\" Enter BS Enter", 13, "2", ""},
        {"F10 is ignored, Up ends", "1", "0", "5", "F10 Up", 328, "1", "1.00"},
    };
    Tree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Session s = tree.run({"float", c.value, c.min, c.max, "4", "20"}, c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.out, "key " + std::to_string(c.key) + " value " + c.result + "\n");
        // The starting text always has two decimals, except that 0 gives an empty field, as with
        // integers.
        EXPECT_EQ(s.dumps[0].at(4, 20, static_cast<int>(std::string(c.start).size()) + 1), std::string(c.start) + ".");
    }
}
