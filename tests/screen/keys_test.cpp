// Key names of the memory driver, and whole programs driven through it.
#include "narv.h"
#include "proc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using testsupport::TempDir;

TEST(KeyNames, Parse)
{
    // One script of keys and the codes it must give. A named key or a #number gives one code,
    // quoted text one per character, and Resize three: 4096, then columns, then rows.
    struct Case {
        const char *text;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"Enter Esc BS Tab S-Tab Del KP-Del Ins Space", {13, 27, 8, 9, 271, 127, 339, 338, 32}},
        {"Home End Up Down Left Right PgUp PgDn", {327, 335, 328, 336, 331, 333, 329, 337}},
        {"F1 F2 F3 F4 F5 F6 F7 F8 F9 F10", {315, 316, 317, 318, 319, 320, 321, 322, 323, 324}},
        {"S-F1 S-F5 S-F10", {340, 344, 349}},
        {"#0 #349 #65535", {0, 349, 65535}},
        {"a Z ? # @ \"", {97, 90, 63, 35, 64, 34}},
        {"\"Hi there\" Enter", {72, 105, 32, 116, 104, 101, 114, 101, 13}},
        {"\"\" x", {120}},
        {"Resize=100x40 Up", {4096, 100, 40, 328}},
        {"  \n\tUp\n\n", {328}},
        {"", {}},
    };
    // The codes are compared as a whole vector, so a key that gave an extra code, or none, would
    // shift what follows and fail. The empty quotes before x must add nothing, and an empty script
    // is a success with no codes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<int> codes;
        std::string error;
        EXPECT_TRUE(grx_parse_keys(c.text, &codes, &error)) << error;
        EXPECT_EQ(codes, c.codes);
    }
    struct Bad {
        const char *text, *error;
    };
    // Names are matched with their case, and the error repeats the whole offending token, as with
    // "ab"c, where text follows the closing quote. A lone quote mark is the key 34 in the table
    // above, but one followed by text must be closed.
    const Bad bad[] = {
        {"Enter Return", "unknown key: Return"},
        {"enter", "unknown key: enter"},
        {"F11", "unknown key: F11"},
        {"#x1", "bad key code: #x1"},
        {"#70000", "bad key code: #70000"},
        {"\"open", "unterminated quoted text: \"open"},
        {"\"ab\"c", "unknown key: \"ab\"c"},
        {"\xe9", "unknown key: \xe9"},
        {"Resize=100", "bad terminal size: Resize=100"},
        {"Resize=0x40", "bad terminal size: Resize=0x40"},
        {"Resize=100x40x", "bad terminal size: Resize=100x40x"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.text);
        std::vector<int> codes;
        std::string error;
        EXPECT_FALSE(grx_parse_keys(b.text, &codes, &error));
        EXPECT_EQ(error, b.error);
    }
}

namespace {

// One run of keyecho on a key script. The exit status tells the ends apart: 0 after Escape, 3 when
// the keys run out while the program waits for one, and 2 when the script itself cannot be read or
// parsed, in which case no key reaches the program.
struct KeyRun {
    const char *what;
    std::string keys;
    int status;
    const char *out;
    std::string err; // the whole of what the program says on its error output
};

} // namespace

TEST(MemoryDriver, KeysReachTheProgramUntilTheyRunOut)
{
    TempDir dir;
    testsupport::write_file(dir / "keys.txt", "Up \"ab\"\n#349\nEsc\n");
    const KeyRun runs[] = {
        {"every kind of token", "a Enter F1 S-F10 KP-Del Del S-Tab PgDn \"?x\" #7 Esc", 0,
         "97\n13\n315\n349\n339\n127\n271\n337\n63\n120\n7\n27\n", ""},
        {"keys run out", "x", 3, "120\n", "no more keys\n"},
        {"no keys at all", "", 3, "", "no more keys\n"},
        {"keys from a file", "@" + (dir / "keys.txt"), 0, "328\n97\n98\n349\n27\n", ""},
        {"a missing key file", "@" + (dir / "none.txt"), 2, "", "GRX_KEYS: cannot read " + (dir / "none.txt") + "\n"},
        {"a bad key name", "Up Return", 2, "", "GRX_KEYS: unknown key: Return\n"},
    };
    for (const KeyRun &r : runs) {
        SCOPED_TRACE(r.what);
        // The program is named twice because the argument list starts at argv[0]; with nothing
        // after it, keyecho falls back to its own title and draws no rows.
        auto res = testsupport::run(testsupport::bin("keyecho"), {testsupport::bin("keyecho")},
                                    {{"GRX_DRIVER", "memory"}, {"GRX_KEYS", r.keys}}, dir.path);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.out, r.out);
        EXPECT_EQ(res.err, r.err);
    }
}

// With one key in the script the program reads twice: Q is answered, then the second read finds
// nothing and ends the run with status 3. A dump precedes both reads, the failing one included, so
// there are exactly two.
TEST(MemoryDriver, DumpBeforeEveryKeyRead)
{
    TempDir dir;
    auto res = testsupport::run(testsupport::bin("keyecho"), {testsupport::bin("keyecho"), "Echo", "Hi"},
                                {{"GRX_DRIVER", "memory"}, {"GRX_KEYS", "Q"}, {"GRX_DUMP", dir / "d"},
                                 {"GRX_DUMP_IMAGES", "1"}},
                                dir.path);
    EXPECT_EQ(res.status, 3);
    std::string first = testsupport::read_file(dir / "d/0001.txt");
    std::string second = testsupport::read_file(dir / "d/0002.txt");
    EXPECT_FALSE(testsupport::exists(dir / "d/0003.txt"));
    std::string blank(80, ' '), black(80, '0');
    std::string row3 = "  Hi" + std::string(76, ' ');
    std::string fg3 = "00ee" + std::string(76, '0');
    std::string want = "title Echo\ncells 80x34 font 8x14\ncursor 2 3\ntext\n" + blank + "\n" + blank + "\n" + row3 +
                       "\n";
    EXPECT_EQ(first.substr(0, want.size()), want);
    EXPECT_NE(first.find("\nfg\n" + black + "\n" + black + "\n" + fg3 + "\n"), std::string::npos);
    EXPECT_NE(first.find("\nbg\n" + black + "\n"), std::string::npos);
    // Six heading lines and three times 34 rows.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 108);
    // The field of %-6d pads 81 to six characters, so the text takes 2 + 4 + 6 = 12 columns and 68
    // blanks fill the row.
    std::string row2 = "  key 81    " + std::string(68, ' ');
    EXPECT_NE(second.find("\ntext\n" + blank + "\n" + row2 + "\n" + row3 + "\n"), std::string::npos);
    std::string image = testsupport::read_file(dir / "d/0002.bmp");
    // A 14-byte file header, a 40-byte info header, 256 palette entries of 4 bytes, then one byte
    // per pixel. Rows of 640 bytes need no padding, being a multiple of 4.
    EXPECT_EQ(image.size(), 14u + 40 + 1024 + 640 * 476);
    EXPECT_EQ(image.substr(0, 2), "BM");
}

TEST(MemoryDriver, TarnovekOpensItsWindowAtTheStoredSize)
{
    struct Case {
        const char *what;
        // The stored order is family, height, width, rows, columns, while the dump prints columns
        // x rows and width x height: 2, 13, 6, 50, 120 becomes 120x50 with font 6x13.
        const char *settings; // null: no settings file
        const char *keys;
        int status;
        const char *cells;
    };
    const Case cases[] = {
        {"defaults, then leaving", nullptr, "Esc Left Enter", 0, "cells 80x34 font 8x14\n"},
        {"stored size, then leaving", "2\n13\n6\n50\n120\n", "Esc Left Enter", 0, "cells 120x50 font 6x13\n"},
        {"no key", nullptr, "", 3, "cells 80x34 font 8x14\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto env = testsupport::make_tarnovek_tree(dir.path);
        testsupport::TempDir work;
        if (c.settings)
            testsupport::write_file(dir / "narv/data/qor.sys", c.settings);
        env["GRX_DRIVER"] = "memory";
        env["GRX_KEYS"] = c.keys;
        env["GRX_DUMP"] = work / "d";
        auto res = testsupport::run(testsupport::bin("tarnovek"), {testsupport::bin("tarnovek")}, env, work.path);
        EXPECT_EQ(res.status, c.status) << res.err;
        // The first dump is written before the first key is read, so it exists even in the case
        // without keys.
        std::string dump = testsupport::read_file(work / "d/0001.txt");
        EXPECT_EQ(dump.substr(0, dump.find('\n') + 1),
                  "title tarnovek    Version 3.01   20 October 2005   (putative shared gaps in alignments)\n");
        EXPECT_NE(dump.find(c.cells), std::string::npos);
        EXPECT_NE(dump.find("  Name of the systematic frame: t"), std::string::npos); // the chooser
    }
}

TEST(MemoryDriver, WithoutConsoleFontsTextStillShows)
{
    TempDir dir;
    auto res = testsupport::run(testsupport::bin("keyecho"), {testsupport::bin("keyecho"), "Boxes", "Hi"},
                                {{"GRX_DRIVER", "memory"}, {"GRX_KEYS", ""}, {"GRX_FONTDIR", dir / "none"},
                                 {"GRX_DUMP", dir / "d"}, {"GRX_DUMP_IMAGES", "1"}},
                                dir.path);
    EXPECT_EQ(res.status, 3);
    EXPECT_NE(testsupport::read_file(dir / "d/0001.txt").find("\n  Hi   "), std::string::npos);
    // Each glyph is a hollow box in yellow: "H" at cell (2, 2), rows upwards in the image.
    std::string image = testsupport::read_file(dir / "d/0001.bmp");
    const size_t pixels = 14 + 40 + 1024;
    // Bitmap rows run from the bottom up, so screen row y of the 476 is stored at 475 - y: pixel
    // (17, 29) lies 446 * 640 + 17 bytes after the palette.
    auto pixel = [&](int x, int y) { return static_cast<int>(image[pixels + (475 - y) * 640 + x]); };
    EXPECT_EQ(pixel(16 + 1, 28 + 1), 14);
    EXPECT_EQ(pixel(16 + 6, 28 + 12), 14);
    EXPECT_EQ(pixel(16 + 3, 28 + 5), 0);
    EXPECT_EQ(pixel(16 + 0, 28 + 0), 0);
}
