// The file name entry: required name, refused characters, the extension
// rule, the existence tests of both modes, and the panel.
#include "screen_run.h"

#include <gtest/gtest.h>

using namespace dialogs;

namespace {

// The prompt's 17 characters start at column 23, which leaves one blank cell before the field at
// column 41.
const char prompt[] = "File name (.nom):"; // field at screen row 4, column 41
const std::string refused_warning =
    "These characters  \"\\+=[]|?*?:/;,? are unauthorized in a file name"; // bytes 224 and 21 dump as ?

// Keeps the line feed. Without one, npos + 1 wraps to 0 and the result is empty, so a comparison
// with a complete line fails.
std::string first_line(const std::string &text)
{
    return text.substr(0, text.find('\n') + 1);
}

} // namespace

// Runs the entry once per case in a shared tree, resetting the files in sub/ each time. Enter
// makes the program check the characters, then the extension, then the file's existence as the
// mode asks; a warning takes one key to close, and that key is not typed into the field.
TEST(FileName, Rules)
{
    struct Case {
        const char *what;
        std::string initial;
        std::vector<std::string> existing; // in sub/
        const char *mode;
        const char *keys;
        int result;
        std::string name;
        std::string shown; // a text some dump shows, or ""
        // Trailing spaces in the expected text check that the cells after the name are blank.
        const char *field; // the field before the last key, or null
    };
    // Examples of the extension rule: "a.b.nom" has the extension "b.nom", so it is cut at the
    // first dot and becomes "a.nom". "abcdefghijklm.x" grows from 15 to 17 characters when
    // corrected, after which z is refused because the field is already over its limit. An
    // extension added only for the existence test is taken off again on a cancel, so "data" comes
    // back and not "data.nom".
    const Case cases[] = {
        {"a new name gets the extension", "", {}, "w", "\"data\" Enter", 0, "data.nom", "", nullptr},
        {"an existing file asks; Escape brings back what was typed", "", {"data.nom"}, "w", "\"data\" Enter Esc Esc",
         -1, "data", "The file sub/data.nom exists already and will be overwritten", "data "},
        {"confirming the overwrite", "", {"data.nom"}, "w", "\"data\" Enter Enter", 0, "data.nom", "", nullptr},
        {"the user's own extension stays after a cancel", "", {"data.nom"}, "w", "\"data.nom\" Enter Esc Esc", -1,
         "data.nom", "", "data.nom "},
        {"another extension is corrected and shown", "", {}, "w", "\"data.txt\" Enter F1 Enter", 0, "data.nom",
         "The file name extension must be nom", "data.nom "},
        {"letter case counts in the extension", "", {}, "w", "\"data.NOM\" Enter x Enter", 0, "data.nom",
         "The file name extension must be nom", "data.nom "},
        {"a corrected extension may make the name longer than the field", "", {}, "w",
         "\"abcdefghijklm.x\" Enter x z Enter", 0, "abcdefghijklm.nom", "The file name extension must be nom",
         "abcdefghijklm.nom"},
        {"the extension is all after the first dot", "", {}, "w", "\"a.b.nom\" Enter x Enter", 0, "a.nom", "",
         "a.nom "},
        {"a space is refused", "", {}, "w", "\"my data\" Enter x Esc", -1, "my data", refused_warning, "my data "},
        {"a slash is refused", "", {}, "w", "\"a/b\" Enter x Esc", -1, "a/b", refused_warning, nullptr},
        {"byte 21 given by the caller is refused", "a\x15z", {}, "w", "Enter x Esc", -1, "a\x15z", refused_warning,
         nullptr},
        {"byte 224 given by the caller is refused", "caf\xE0", {}, "w", "Enter x Esc", -1, "caf\xE0",
         refused_warning, nullptr},
        {"an empty name", "", {}, "w", "Enter x Esc", -1, "", "You must give a file name", "  "},
        {"Tab, arrows and function keys stay in the field", "", {}, "w", "\"ab\" Tab S-Tab Up Down F1 F10 S-F1 Enter",
         0, "ab.nom", "", nullptr},
        {"reading: a missing file", "", {}, "r", "\"x\" Enter F2 Esc", -1, "x", "The file sub/x.nom does not exist",
         "x "},
        {"reading: an existing file", "", {"x.nom"}, "r", "\"x\" Enter", 0, "x.nom", "", nullptr},
        {"any other mode tests nothing", "", {"x.nom"}, "a", "\"x\" Enter", 0, "x.nom", "", nullptr},
        {"15 characters, not 16", "", {}, "w", "\"abcdefghijklmnop\" Enter", 0, "abcdefghijklmno.nom", "", nullptr},
        {"a longer name given is shown whole and kept", "abcdefghijklmnop_10", {}, "w", "x Enter", 0,
         "abcdefghijklmnop_10.nom", "", "abcdefghijklmnop_10"},
        {"a longer name given can only shrink", "abcdefghijklmnop_10", {}, "w", "BS BS BS x Enter", 0,
         "abcdefghijklmnop.nom", "", "abcdefghijklmnop"},
        {"a longer name given with another extension", "abcdefghijklmnopq.tre", {}, "w", "Enter x Enter", 0,
         "abcdefghijklmnopq.nom", "The file name extension must be nom", "abcdefghijklmnopq.nom"},
    };
    Tree tree;
    testsupport::make_dirs(tree.dir / "sub");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // These are the only names the cases create. A leftover data.nom would raise the overwrite
        // question in a later case that expects a new file; a case that uses another name needs
        // its own removal here. A missing file is no error, as the result is ignored.
        std::remove((tree.dir / "sub/data.nom").c_str());
        std::remove((tree.dir / "sub/x.nom").c_str());
        for (const std::string &name : c.existing)
            testsupport::write_file(tree.dir / ("sub/" + name), "old");
        // The directory is passed with its closing slash, since the name is appended to it
        // directly. The last argument is the panel's top row.
        Session s = tree.run({"nom", prompt, c.initial, "nom", "sub/", c.mode, "3"}, c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        // Only the first line is compared, because the window's geometry follows it.
        EXPECT_EQ(first_line(s.run.out), "result " + std::to_string(c.result) + " name [" + c.name + "]\n");
        if (!c.shown.empty()) {
            EXPECT_TRUE(s.shows(c.shown)) << c.shown;
        }
        if (c.field) {
            // The last dump comes after the final key, when the panel has been erased, so the
            // field is read from the one before.
            EXPECT_EQ(s.dumps[s.dumps.size() - 2].at(4, 41, static_cast<int>(std::string(c.field).size())), c.field);
        }
        // Confirming an overwrite only returns the name: the entry itself must leave the file's
        // content alone.
        for (const std::string &name : c.existing)
            EXPECT_EQ(testsupport::read_file(tree.dir / ("sub/" + name)), "old");
    }
}

// Checks the panel's extent, colour and cursor, that closing it blanks the same area, and then a
// path too long for one screen row.
TEST(FileName, PanelAndLongPaths)
{
    Tree tree;
    Session s = tree.run({"nom", prompt, "", "nom", "", "w", "3"}, "Esc");
    EXPECT_EQ(s.run.out, "result -1 name []\nwindow 3 21 5 57\n");
    // Top, left, bottom and right, in the order of the "window" line above.
    const Rect panel{3, 21, 5, 57};
    EXPECT_EQ(touched(s.dumps[0]), panel);
    EXPECT_EQ(s.dumps[0].at(4, 23, 17), prompt);
    EXPECT_EQ(s.dumps[0].fg_at(4, 23, 1), "b");
    EXPECT_EQ(s.dumps[0].cursor_row, 4);
    EXPECT_EQ(s.dumps[0].cursor_col, 41);
    EXPECT_TRUE(blank(s.last(), panel));

    // A directory of 89 characters: the warning is composed whole and
    // wrapped inside the screen.
    std::string dir = std::string(44, 'd') + "/" + std::string(43, 'e') + "/";
    // The split at 74 below depends on this length: 44 + 1 + 43 + 1.
    ASSERT_EQ(dir.size(), 89u);
    s = tree.run({"nom", prompt, "", "nom", dir, "r", "3"}, "\"longname12345\" Enter x Esc");
    EXPECT_EQ(first_line(s.run.out), "result -1 name [longname12345]\n");
    // 89 + 13 + 4 gives 106 characters without a space to break at, so the warning shows 74 on one
    // row and the other 32 on the next, followed by the rest of the sentence.
    const std::string path = dir + "longname12345.nom";
    EXPECT_TRUE(s.shows("  The file  "));
    EXPECT_TRUE(s.shows("  " + path.substr(0, 74) + " "));
    EXPECT_TRUE(s.shows("  " + path.substr(74) + " does not exist  "));
}
