// The text screen through the memory driver: settings, where text, panels,
// lines and the cursor land on the framebuffer, fonts, and the screen dump.
#include "narv.h"
#include "proc.h"
#include "screen_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace narv;
using testsupport::TempDir;

namespace {

// Every test of this program draws in memory.
const bool memory_driver = (::setenv("GRX_DRIVER", "memory", 1), true);

// Settings straight into the globals, then the window.
void open_with(int family, int width, int height, int rows = 34, int cols = 80)
{
    _type_font = family;
    // The names run against habit: _gr_size_y is the cell's width and _gr_size_x its height, since
    // x counts rows and y columns in this screen's globals. Swapping them here would ask for a
    // font of the wrong shape.
    _gr_size_y = width;
    _gr_size_x = height;
    _nb_line = rows;
    _nb_col = cols;
    open_window("test");
    _settextcolor(egacolors[15]);
    _setbgcolor(egacolors[0]);
}

// Row r (1-based) of the dump's text part.
std::string dump_row(const std::string &part, int r)
{
    std::string dump = grx_dump_text();
    size_t at = dump.find("\n" + part + "\n");
    // Steps over the heading and both its line breaks, 6 characters for "text", then over r - 1
    // rows. The part must exist and r must lie within it: nothing stops the walk from entering the
    // next part.
    at += part.size() + 2;
    for (int i = 1; i < r; ++i)
        at = dump.find('\n', at) + 1;
    return dump.substr(at, dump.find('\n', at) - at);
}

// True when the cell at 0-based row and column holds some foreground and
// only the given two colours.
bool cell_drawn(int row, int col, GrColor fg, GrColor bg)
{
    // A cell of plain background gives false, as does one with a single pixel of a third colour,
    // so a true result proves both that a glyph is there and that nothing of another colour was
    // drawn over it.
    bool ink = false;
    for (int y = row * _gr_size_x; y < (row + 1) * _gr_size_x; ++y)
        for (int x = col * _gr_size_y; x < (col + 1) * _gr_size_y; ++x) {
            GrColor c = GrPixel(x, y);
            if (c != fg && c != bg)
                return false;
            ink = ink || c == fg;
        }
    return ink;
}

} // namespace

TEST(Settings, FileOrDefaults)
{
    struct Case {
        const char *what;
        const char *content; // null: no file
        // Expected values in the order of the file: family, height, width, rows, columns. The
        // cases show that the five stand or fall together: one value out of range, or one missing,
        // brings back all five defaults. 20 and 200 rows pass but 19 and 201 don't; 80, 120 and
        // 160 columns pass but 95 and 170 don't.
        int family, height, width, rows, cols;
    };
    const Case cases[] = {
        {"no file", nullptr, 0, 14, 8, 34, 80},
        {"all five taken", "2\n13\n6\n50\n120\n", 2, 13, 6, 50, 120},
        {"bounds of rows and columns", "1\n25\n16\n200\n160\n", 1, 25, 16, 200, 160},
        {"smallest window", "0\n8\n6\n20\n80\n", 0, 8, 6, 20, 80},
        {"four numbers", "1\n20\n12\n40\n", 0, 14, 8, 34, 80},
        {"empty", "", 0, 14, 8, 34, 80},
        {"not numbers", "a\nb\nc\nd\ne\n", 0, 14, 8, 34, 80},
        {"19 rows", "0\n14\n8\n19\n80\n", 0, 14, 8, 34, 80},
        {"201 rows", "0\n14\n8\n201\n80\n", 0, 14, 8, 34, 80},
        {"95 columns", "0\n14\n8\n34\n95\n", 0, 14, 8, 34, 80},
        {"170 columns", "0\n14\n8\n34\n170\n", 0, 14, 8, 34, 80},
        {"family 3", "3\n14\n8\n34\n80\n", 0, 14, 8, 34, 80},
        {"size of another family", "0\n20\n12\n34\n80\n", 0, 14, 8, 34, 80},
        {"height and width swapped", "2\n6\n13\n34\n80\n", 0, 14, 8, 34, 80},
        {"negative", "0\n-14\n8\n34\n80\n", 0, 14, 8, 34, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::snprintf(dir_DATA, sizeof dir_DATA, "%s/", dir.path.c_str());
        if (c.content)
            testsupport::write_file(dir / "qor.sys", c.content);
        // The impossible -7 shows that read_config_qor sets the five globals itself; without it,
        // values left from the preceding case could pass for defaults.
        _type_font = _gr_size_x = _gr_size_y = _nb_line = _nb_col = -7;
        read_config_qor();
        EXPECT_EQ(_type_font, c.family);
        EXPECT_EQ(_gr_size_x, c.height);
        EXPECT_EQ(_gr_size_y, c.width);
        EXPECT_EQ(_nb_line, c.rows);
        EXPECT_EQ(_nb_col, c.cols);
        EXPECT_EQ(testsupport::exists(dir / "qor.sys"), c.content != nullptr);
    }
}

TEST(OpenWindow, DefaultsGiveThePcFontAndSize)
{
    TempDir dir;
    std::snprintf(dir_DATA, sizeof dir_DATA, "%s/", dir.path.c_str());
    // The directory is empty, so the defaults apply: 80 columns of 8 pixels make 640, 34 rows of
    // 14 make 476.
    read_config_qor();
    open_window("Title of the window");
    EXPECT_EQ(GrScreenX(), 640);
    EXPECT_EQ(GrScreenY(), 476);
    EXPECT_EQ(textopt_c.txo_font, &GrFont_PC8x14);
    EXPECT_TRUE(window_open);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(egacolors[i], i);
    std::string dump = grx_dump_text();
    EXPECT_EQ(dump.substr(0, dump.find("\ntext\n")),
              "title Title of the window\ncells 80x34 font 8x14\ncursor none");
    EXPECT_FALSE(testsupport::exists(dir / "qor.sys"));
}

TEST(OpenWindow, RebuildClearsAndResizes)
{
    open_with(0, 8, 14);
    _settextwindow(1, 1, 34, 80);
    _settextposition(2, 2);
    _outtext("before");
    open_with(0, 8, 16, 40, 100);
    EXPECT_EQ(GrScreenX(), 800);
    EXPECT_EQ(GrScreenY(), 640);
    EXPECT_EQ(textopt_c.txo_font, &GrFont_PC8x16);
    EXPECT_EQ(dump_row("text", 2), std::string(100, ' '));
    for (int x = 0; x < 80; ++x)
        EXPECT_EQ(GrPixel(x, 20), 0);
    // The text window and position outlive the rebuild.
    EXPECT_EQ(x1_win, 0);
    EXPECT_EQ(y2_win, 79);
    int row, col;
    _gettextposition(&row, &col);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 2);
}

TEST(Text, PositionsAndOverwriting)
{
    open_with(0, 8, 14);
    // Text positions count from 1 within the text window: (1, 1) in a window that starts at (3, 3)
    // is screen cell (3, 3), or (2, 2) counted from 0.
    _settextwindow(3, 3, 16, 78);
    _settextposition(1, 1);
    _settextcolor(egacolors[14]);
    _setbgcolor(egacolors[1]);
    _outtext("AB");
    // First character at pixel (2 x 8, 2 x 14): cell (2, 2) in yellow on blue.
    EXPECT_TRUE(cell_drawn(2, 2, 14, 1));
    EXPECT_TRUE(cell_drawn(2, 3, 14, 1));
    // The neighbours just left, above and right of the two cells, which cover x 16 to 31 and y 28
    // to 41, stay black.
    EXPECT_EQ(GrPixel(15, 28), 0);
    EXPECT_EQ(GrPixel(16, 27), 0);
    EXPECT_EQ(GrPixel(32, 28), 0);
    EXPECT_EQ(dump_row("text", 3).substr(0, 6), "  AB  ");
    EXPECT_EQ(dump_row("fg", 3).substr(0, 6), "00ee00");
    EXPECT_EQ(dump_row("bg", 3).substr(0, 6), "001100");

    // No advance: a second string lands on the first.
    _settextcolor(egacolors[10]);
    _setbgcolor(egacolors[0]);
    // Row 2, column 5 of the window is screen row 4, column 7, so the text starts at index 6 of
    // the dumped row. The second string covers two letters and leaves llo standing.
    _settextposition(2, 5);
    _outtext("Hello");
    _outtext("Wo");
    EXPECT_EQ(dump_row("text", 4).substr(6, 7), "Wollo  ");
    EXPECT_EQ(dump_row("fg", 4).substr(6, 7), "aaaaa00");

    // Past the text window's right edge up to the screen's edge.
    _settextwindow(5, 10, 8, 20);
    _settextposition(1, 1);
    _outtext(std::string(100, 'x').c_str());
    EXPECT_EQ(dump_row("text", 5), std::string(9, ' ') + std::string(71, 'x'));
    EXPECT_TRUE(cell_drawn(4, 79, 10, 0));

    // Bytes outside 32..126 are '?' in the dump.
    _settextposition(2, 1);
    _outtext("\x01\xe0~");
    EXPECT_EQ(dump_row("text", 6).substr(9, 3), "??~");
}

TEST(Panel, ClearsItsCellsAndDrawsThePixelExactOutline)
{
    open_with(0, 8, 14);
    _settextwindow(1, 1, 34, 80);
    _setbgcolor(egacolors[4]);
    for (int r = 1; r <= 34; ++r) {
        _settextposition(r, 1);
        _outtext(std::string(80, '#').c_str());
    }
    window_hp(7, 10, 10, 70, egacolors[11]);
    EXPECT_EQ(color_c, 11);
    EXPECT_EQ(x1_win, 6);
    EXPECT_EQ(y1_win, 9);
    EXPECT_EQ(x2_win, 9);
    EXPECT_EQ(y2_win, 69);
    for (int r = 6; r <= 11; ++r) {
        // Columns 10 to 70 are 61 cells, starting at index 9. Rows 6 and 11 lie outside the panel
        // and keep their text in the dump, although the clear reaches pixel row 140, the first of
        // row 11.
        std::string want = std::string(80, '#');
        if (r >= 7 && r <= 10)
            want.replace(9, 61, std::string(61, ' '));
        EXPECT_EQ(dump_row("text", r), want) << "row " << r;
    }
    // Inside the panel only black and the outline from (76, 91) to (556, 133).
    // The cleared rectangle takes its far corner (560, 140) in.
    for (int y = 84; y <= 140; ++y)
        for (int x = 72; x <= 560; ++x) {
            // The outline runs through cell centres: column 10 gives 10 * 8 - 4 = 76, column 70
            // gives 556, row 7 gives 7 * 14 - 7 = 91 and row 10 gives 133.
            bool outline = ((y == 91 || y == 133) && x >= 76 && x <= 556) ||
                           ((x == 76 || x == 556) && y >= 91 && y <= 133);
            ASSERT_EQ(GrPixel(x, y), outline ? 11 : 0) << x << "," << y;
        }
    // The cell left of the panel keeps its text.
    EXPECT_TRUE(cell_drawn(6, 8, 15, 4));
}

TEST(Lines, RuleMeetsTheFullScreenFrame)
{
    open_with(0, 8, 14);
    window_hp(1, 1, 34, 80, egacolors[3]);
    _settextcolor(egacolors[2]);
    // The rule lies at mid-height of row 5, 5 * 14 - 7 = 63, and runs from the middle of the first
    // column to the middle of the last, the same x as the frame's sides.
    _moveto(4, 5 * 14 - 7);
    _lineto(80 * 8 - 4, 5 * 14 - 7);
    EXPECT_EQ(xold, 636);
    EXPECT_EQ(yold, 63);
    EXPECT_EQ(GrPixel(3, 63), 0);
    for (int x = 4; x <= 636; ++x)
        ASSERT_EQ(GrPixel(x, 63), 2) << x;
    EXPECT_EQ(GrPixel(637, 63), 0);
    EXPECT_EQ(GrPixel(4, 62), 3); // the frame's left side
    EXPECT_EQ(GrPixel(4, 7), 3);  // its top-left corner
    EXPECT_EQ(GrPixel(636, 469), 3);
    // A slanted line keeps both ends.
    _moveto(100, 100);
    _lineto(110, 104);
    EXPECT_EQ(GrPixel(100, 100), 2);
    EXPECT_EQ(GrPixel(110, 104), 2);
}

TEST(Cursor, UnderlineOfTheComputedHeightOverTheScreen)
{
    TempDir dir;
    std::snprintf(dir_NARVEXE, sizeof dir_NARVEXE, "%s/", dir.path.c_str());
    write_test_font(dir / "xm4x5.fnt", 4, 5, 32, 126);
    write_test_font(dir / "cour25.fnt", 16, 25, 32, 126);
    struct Case {
        int family, width, height, underline;
    };
    // The underline's height follows the cell's height, not its width: both sizes 8 pixels high
    // get 2 rows, 14 and 16 get 3.
    const Case cases[] = {{2, 4, 5, 1}, {0, 6, 8, 2}, {0, 8, 8, 2}, {0, 8, 14, 3}, {0, 8, 16, 3}, {1, 16, 25, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        open_with(c.family, c.width, c.height);
        ASSERT_EQ(_gr_size_x, c.height);
        _settextwindow(3, 5, 20, 60);
        _settextcolor(egacolors[12]);
        _setbgcolor(egacolors[1]);
        _settextposition(2, 3);
        _outtext("M");
        // The cursor position is relative to the text window too: row 2, column 3 in a window from
        // (3, 5) is screen cell (4, 7) counted from 1, as the dump prints it.
        _display_cursor(2, 3);
        // Cell (3, 6) of the screen, 0-based.
        const int x0 = 6 * c.width, y0 = 3 * c.height;
        // The loop takes in a margin of one pixel so that an underline spilling out of its cell
        // would be caught. In the 8x14 case the cell covers y 42 to 55 and the underline the rows
        // 53 to 55.
        for (int y = y0 - 1; y <= y0 + c.height; ++y)
            for (int x = x0 - 1; x <= x0 + c.width; ++x) {
                bool in_cell = x >= x0 && x < x0 + c.width && y >= y0 && y < y0 + c.height;
                bool under = in_cell && y >= y0 + c.height - c.underline;
                ASSERT_EQ(grx_shown_pixel(x, y), under ? 15 : GrPixel(x, y)) << x << "," << y;
            }
        EXPECT_NE(grx_dump_text().find("cursor 4 7\n"), std::string::npos) << grx_dump_text().substr(0, 60);
        // The framebuffer under the cursor still holds the character.
        EXPECT_TRUE(cell_drawn(3, 6, 12, 1));
        _clean_cursor();
        for (int y = y0; y < y0 + c.height; ++y)
            for (int x = x0; x < x0 + c.width; ++x)
                ASSERT_EQ(grx_shown_pixel(x, y), GrPixel(x, y));
        EXPECT_NE(grx_dump_text().find("cursor none\n"), std::string::npos);
    }
}

TEST(Fonts, FilesOfFamiliesOneAndTwo)
{
    TempDir dir;
    std::snprintf(dir_NARVEXE, sizeof dir_NARVEXE, "%s/", dir.path.c_str());
    write_test_font(dir / "cour20.fnt", 12, 20, 32, 126);
    write_test_font(dir / "xm6x13.fnt", 6, 13, 32, 126);
    struct Case {
        int family, width, height;
    };
    for (const Case &c : {Case{1, 12, 20}, Case{2, 6, 13}}) {
        SCOPED_TRACE(c.family);
        open_with(c.family, c.width, c.height);
        EXPECT_EQ(GrScreenX(), 80 * c.width);
        EXPECT_EQ(GrScreenY(), 34 * c.height);
        _settextwindow(1, 1, 34, 80);
        _settextposition(3, 4);
        const char text[] = "Az~";
        _outtext(text);
        // The text starts at row 3, column 4, hence 3 cells across and 2 down. The font's ink
        // depends on the character code, so a glyph taken from the wrong place in the file shows:
        // A has ink at (0, 0) because 65 divides by 5, while z, 122, has none there.
        for (int i = 0; i < 3; ++i)
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    ASSERT_EQ(GrPixel((3 + i) * c.width + x, 2 * c.height + y),
                              test_font_ink(text[i], x, y, c.width, c.height) ? 15 : 0)
                        << text[i] << " " << x << "," << y;
    }
}

TEST(Fonts, GrxFontFiles)
{
    TempDir dir;
    write_test_font(dir / "fixed.fnt", 10, 16, 32, 126);
    write_test_font(dir / "prop.fnt", 9, 12, 65, 90, true);
    std::string good = testsupport::read_file(dir / "fixed.fnt");
    // The damaged copies each break one thing: the bitmaps cut in half, the file ending inside its
    // 56-byte header, the first magic byte.
    testsupport::write_file(dir / "short.fnt", good.substr(0, good.size() / 2));
    testsupport::write_file(dir / "header.fnt", good.substr(0, 40));
    testsupport::write_file(dir / "magic.fnt", "x" + good.substr(1));
    std::string wide = good;
    // Byte 8 is the low byte of the glyph width. At 200 pixels a row needs 25 bytes instead of 2,
    // so the file ends long before the last glyph.
    wide[8] = static_cast<char>(200); // wider than the bitmaps that follow
    testsupport::write_file(dir / "wide.fnt", wide);
    // Found by the fuzz harness: a proportional font whose glyphs 32 and 34
    // have no width (once a read through an empty bitmap).
    std::string zero = good.substr(0, 56);
    zero[16] = zero[17] = 0;
    zero[12] = 32, zero[13] = 0, zero[14] = 34, zero[15] = 0;
    // A width table of 0, 1 and 0, then 16 bytes of bitmap for the one glyph that has any. The
    // explicit length is needed because the literal contains zero bytes.
    zero += std::string("\0\0\1\0\0\0", 6) + std::string(16, '\x18');
    testsupport::write_file(dir / "zero.fnt", zero);
    struct Case {
        std::string name;
        bool loads;
        int width, height, minchar, numchars;
    };
    // The loaded width is that of the widest glyph, 1 for zero.fnt although its header still says
    // 10; the count is last - first + 1, so 126 - 32 + 1 = 95. The name works without .fnt, and a
    // directory fails like a missing file.
    const Case cases[] = {
        {dir / "fixed.fnt", true, 10, 16, 32, 95},
        {dir / "fixed", true, 10, 16, 32, 95},
        {dir / "prop.fnt", true, 9, 12, 65, 26},
        {dir / "short.fnt", false, 0, 0, 0, 0},
        {dir / "header.fnt", false, 0, 0, 0, 0},
        {dir / "magic.fnt", false, 0, 0, 0, 0},
        {dir / "wide.fnt", false, 0, 0, 0, 0},
        {dir / "zero.fnt", true, 1, 16, 32, 3},
        {dir / "none.fnt", false, 0, 0, 0, 0},
        {dir.path, false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GrFont *font = GrLoadFont(c.name.c_str());
        ASSERT_EQ(font != nullptr, c.loads);
        if (!font)
            continue;
        EXPECT_EQ(font->width, c.width);
        EXPECT_EQ(font->height, c.height);
        EXPECT_EQ(font->minchar, c.minchar);
        EXPECT_EQ(font->numchars, c.numchars);
        GrUnloadFont(font);
    }
    // A proportional font's glyphs sit at the left of a cell of its widest glyph;
    // characters it lacks are drawn as background.
    GrFont *font = GrLoadFont((dir / "prop.fnt").c_str());
    open_with(0, 8, 14);
    GrTextOption opt;
    opt.txo_font = font;
    opt.txo_fgcolor = 14;
    opt.txo_bgcolor = 1;
    GrDrawString("AZa", 3, 0, 0, &opt);
    for (int i = 0; i < 3; ++i) {
        // A, code 65, is 1 + 65 % 9 = 3 pixels wide, so columns 3 to 8 of its cell are background.
        // The letter a lies beyond the font's last character, 90, and gives a cell with no ink.
        int ch = "AZa"[i];
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 9; ++x) {
                bool ink = ch != 'a' && x < test_glyph_width(ch, 9) && test_font_ink(ch, x, y, 9, 12);
                ASSERT_EQ(GrPixel(i * 9 + x, y), ink ? 14 : 1) << static_cast<char>(ch) << " " << x << "," << y;
            }
    }
    GrUnloadFont(font);
}

TEST(Fonts, MissingFontsStillGiveLegibleCells)
{
    TempDir dir;
    std::snprintf(dir_NARVEXE, sizeof dir_NARVEXE, "%s/", dir.path.c_str());
    struct Case {
        const char *what;
        int family, width, height; // asked
        int cell_w, cell_h;        // got
    };
    // The directory holds no fonts. Where something can stand in at the asked size the cell keeps
    // it; for 4x5 nothing does, and the cell grows to 8x14.
    const Case cases[] = {
        {"xm8x10 missing: a system font fits", 2, 8, 10, 8, 10},
        {"cour25 missing", 1, 16, 25, 16, 25},
        {"xm4x5 missing: nothing fits", 2, 4, 5, 8, 14},
        {"family 0 with height 12", 0, 8, 12, 8, 12},
        {"family 5", 5, 8, 14, 8, 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open_with(c.family, c.width, c.height);
        EXPECT_EQ(_gr_size_y, c.cell_w);
        EXPECT_EQ(_gr_size_x, c.cell_h);
        EXPECT_EQ(GrScreenX(), 80 * c.cell_w);
        ASSERT_NE(textopt_c.txo_font, nullptr);
        EXPECT_EQ(textopt_c.txo_font->width, c.cell_w);
        EXPECT_EQ(textopt_c.txo_font->height, c.cell_h);
        _settextwindow(1, 1, 34, 80);
        _settextposition(2, 2);
        _outtext("Wq");
        EXPECT_TRUE(cell_drawn(1, 1, 15, 0));
        EXPECT_TRUE(cell_drawn(1, 2, 15, 0));
        EXPECT_EQ(dump_row("text", 2).substr(0, 4), " Wq ");
    }
}

TEST(Fonts, PcFontsHaveDistinctGlyphsInTheirCells)
{
    struct Case {
        GrFont *font;
        int width, height;
    };
    for (const Case &c : {Case{&GrFont_PC6x8, 6, 8}, Case{&GrFont_PC8x8, 8, 8}, Case{&GrFont_PC8x14, 8, 14},
                          Case{&GrFont_PC8x16, 8, 16}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        open_with(0, c.width, c.height);
        ASSERT_EQ(textopt_c.txo_font, c.font);
        _settextwindow(1, 1, 34, 80);
        std::string all;
        for (int ch = 33; ch < 127; ++ch)
            all += static_cast<char>(ch);
        // The 94 characters 33 to 126 don't fit one row of 80, so they are split into two rows of
        // 47: glyph 50 is in the second row at column 3, counted from 0.
        _settextposition(1, 1);
        _outtext(all.substr(0, 47).c_str());
        _settextposition(2, 1);
        _outtext(all.substr(47).c_str());
        std::vector<std::string> shapes;
        for (int i = 0; i < 94; ++i) {
            std::string shape;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    shape += GrPixel(i % 47 * c.width + x, i / 47 * c.height + y) == 15 ? '#' : '.';
            EXPECT_NE(shape.find('#'), std::string::npos) << all[i];
            for (size_t j = 0; j < shapes.size(); ++j)
                EXPECT_NE(shape, shapes[j]) << all[i] << " looks like " << all[j];
            shapes.push_back(shape);
        }
    }
}

TEST(Clear, WholeScreenOrTextWindow)
{
    open_with(0, 8, 14);
    _settextwindow(1, 1, 34, 80);
    _setbgcolor(egacolors[2]);
    for (int r = 1; r <= 34; ++r) {
        _settextposition(r, 1);
        _outtext(std::string(80, 'o').c_str());
    }
    _settextwindow(3, 5, 4, 8);
    // Argument 1 clears the text window, here 2 rows by 4 columns, and argument 0 the whole screen
    // whatever the window. Clearing resets the background to black as well as the text.
    _clearscreen(1);
    EXPECT_EQ(dump_row("text", 3), "oooo    " + std::string(72, 'o'));
    EXPECT_EQ(dump_row("bg", 4), "2222" + std::string(4, '0') + std::string(72, '2'));
    EXPECT_EQ(dump_row("text", 5), std::string(80, 'o'));
    EXPECT_EQ(GrPixel(32, 28), 0);
    EXPECT_EQ(GrPixel(63, 55), 0);
    _clearscreen(0);
    for (int r = 1; r <= 34; ++r)
        ASSERT_EQ(dump_row("text", r), std::string(80, ' '));
    EXPECT_EQ(GrPixel(639, 475), 0);
}

TEST(FatalError, ClearsTheOpenWindow)
{
    open_with(0, 8, 14);
    _settextwindow(1, 1, 34, 80);
    _settextposition(1, 1);
    _outtext("visible");
    // The check runs in an exit handler because erreur_fatale ends the process; it is registered
    // first so that it sees the screen as the function left it. The search starts at 6 to skip the
    // heading, and the word it prints ends the expected error output.
    auto fatal = [] {
        std::atexit([] {
            std::string dump = grx_dump_text();
            std::string text = dump.substr(dump.find("\ntext\n"), dump.find("\nfg\n") - dump.find("\ntext\n"));
            std::fputs(text.find_first_not_of(" \n", 6) == std::string::npos ? "cleared\n" : "not cleared\n",
                       stderr);
        });
        erreur_fatale("Something broke");
    };
    EXPECT_EXIT(fatal(), ::testing::ExitedWithCode(1), "FATAL ERROR :\n\nSomething broke\n\n\ncleared\n$");
}

namespace {

// One drawing of a scene, asked of the text screen. Rows and columns are
// 1-based cells; g and s take pixels.
struct Step {
    char kind;      // f every row filled with text[0], t text at (a, b), p panel (a, b)-(c, d),
                    // r rule at row a, c clear of (a, b)-(c, d), g text at pixel (a, b) in the
                    // 8 x 16 PC font, s slanted line (a, b)-(c, d), u text at (a, b) in a copy of
                    // the screen's font released once drawn
    int a, b, c, d;
    // Plain numbers: the painter uses them as pixel values while the screen mostly takes them
    // through egacolors, which works because entry i is i.
    int colour, bg; // text or line colour, and the text's background
    const char *text;
};

// The pixels as GRX draws them, each drawing straight into pixels.
struct Painter {
    int width, height;
    std::vector<GrColor> pix;

    Painter(int w, int h) : width(w), height(h), pix(static_cast<size_t>(w) * h, 0) {}
    void dot(int x, int y, GrColor c)
    {
        // Clipping matters for a clear that reaches the screen's edge: its far corner is one pixel
        // outside, for example x 640 on a screen 640 wide.
        if (x >= 0 && y >= 0 && x < width && y < height)
            pix[static_cast<size_t>(y) * width + x] = c;
    }
    // The rectangle with both corners, as a sub-context takes them.
    void clear(int x1, int y1, int x2, int y2)
    {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                dot(x, y, 0);
    }
    void line(int x1, int y1, int x2, int y2, GrColor c)
    {
        // Bresenham's line with both ends, for any direction. err weighs the distance from the
        // ideal line; e2 is taken before either step so that one round can move in x and y. From
        // (100, 100) to (110, 104) err starts at 10 - 4 = 6, the first round moves x alone and the
        // second moves both.
        int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1, dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            dot(x1, y1, c);
            if (x1 == x2 && y1 == y2)
                return;
            int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x1 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y1 += sy;
            }
        }
    }
    void glyphs(const GrFont *f, int x, int y, const std::string &text, GrColor fg, GrColor bg)
    {
        for (size_t i = 0; i < text.size(); ++i) {
            // A character outside the font gives a code below 0 or not below numchars, and the
            // test on it must come before bits is read. bits holds one entry per pixel: in a 7x12
            // font starting at 32, # has code 3 and starts at 3 * 12 * 7 = 252. Pixels without ink
            // are painted too, in the background.
            int code = static_cast<unsigned char>(text[i]) - f->minchar;
            for (int r = 0; r < f->height; ++r)
                for (int c = 0; c < f->width; ++c) {
                    bool ink = code >= 0 && code < f->numchars &&
                               f->bits[(static_cast<size_t>(code) * f->height + r) * f->width + c];
                    dot(x + static_cast<int>(i) * f->width + c, y + r, ink ? fg : bg);
                }
        }
    }
};

// Draws one step on the screen and on the painter.
void draw_step(const Step &s, Painter &p)
{
    const int w = _gr_size_y, h = _gr_size_x;
    switch (s.kind) {
    case 'f':
        // Each row is drawn as a step of kind t. The temporary string lives until the call
        // returns, so the pointer in the step stays valid.
        for (int r = 1; r <= _nb_line; ++r)
            draw_step({'t', r, 1, 0, 0, s.colour, s.bg, std::string(_nb_col, s.text[0]).c_str()}, p);
        break;
    case 't':
        _settextwindow(1, 1, _nb_line, _nb_col);
        _settextposition(s.a, s.b);
        _settextcolor(egacolors[s.colour]);
        _setbgcolor(egacolors[s.bg]);
        _outtext(s.text);
        p.glyphs(textopt_c.txo_font, (s.b - 1) * w, (s.a - 1) * h, s.text, s.colour, s.bg);
        break;
    case 'p':
        window_hp(s.a, s.b, s.c, s.d, egacolors[s.colour]);
        // The far corner is d * w, c * h without - 1, since the clear includes it: it cuts one
        // pixel into the next column and row. The outline is drawn after, or the clear would wipe
        // it.
        p.clear((s.b - 1) * w, (s.a - 1) * h, s.d * w, s.c * h);
        p.line(s.b * w - w / 2, s.a * h - h / 2, s.d * w - w / 2, s.a * h - h / 2, s.colour);
        p.line(s.d * w - w / 2, s.a * h - h / 2, s.d * w - w / 2, s.c * h - h / 2, s.colour);
        p.line(s.d * w - w / 2, s.c * h - h / 2, s.b * w - w / 2, s.c * h - h / 2, s.colour);
        p.line(s.b * w - w / 2, s.c * h - h / 2, s.b * w - w / 2, s.a * h - h / 2, s.colour);
        break;
    case 'r':
        _settextcolor(egacolors[s.colour]);
        affich_rule(s.a);
        // The rule starts at w / 2 and a frame side at w - w / 2. Equal for even widths, they
        // differ for 7: 3 against 4, so there the rule begins one pixel left of the frame.
        p.line(w / 2, s.a * h - h / 2, _nb_col * w - w / 2, s.a * h - h / 2, s.colour);
        break;
    case 'c':
        _settextwindow(s.a, s.b, s.c, s.d);
        _clearscreen(1);
        p.clear((s.b - 1) * w, (s.a - 1) * h, s.d * w, s.c * h);
        break;
    case 'g': {
        GrTextOption opt;
        opt.txo_font = &GrFont_PC8x16;
        opt.txo_fgcolor = s.colour;
        opt.txo_bgcolor = s.bg;
        GrDrawString(s.text, static_cast<int>(std::strlen(s.text)), s.a, s.b, &opt);
        p.glyphs(&GrFont_PC8x16, s.a, s.b, s.text, s.colour, s.bg);
        break;
    }
    case 's':
        GrLine(s.a, s.b, s.c, s.d, s.colour);
        p.line(s.a, s.b, s.c, s.d, s.colour);
        break;
    case 'u': {
        GrTextOption opt;
        // The font is unloaded as soon as it has drawn. The painter must read it before that, and
        // the screen must not depend on it at a later read.
        opt.txo_font = grx_cell_font(textopt_c.txo_font, w, h);
        opt.txo_fgcolor = s.colour;
        opt.txo_bgcolor = s.bg;
        GrDrawString(s.text, static_cast<int>(std::strlen(s.text)), (s.b - 1) * w, (s.a - 1) * h, &opt);
        p.glyphs(opt.txo_font, (s.b - 1) * w, (s.a - 1) * h, s.text, s.colour, s.bg);
        GrUnloadFont(opt.txo_font);
        break;
    }
    }
}

// The first pixel where the screen and the painter differ, "" when none.
std::string first_difference(const Painter &p)
{
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            GrColor got = GrPixel(x, y), want = p.pix[static_cast<size_t>(y) * p.width + x];
            if (got != want)
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(got) +
                       ", drawn " + std::to_string(want);
        }
    return "";
}

} // namespace

// The screen keeps its cells as records and draws their pixels only when
// they are read; what cannot be a record (a clear that cuts cells, glyphs
// off the grid, slanted lines, rules that start inside a cell) is drawn as
// pixels. Either way the pixels are the ones GRX draws, whether they are
// read after every drawing or only at the end.
TEST(Cells, PixelsAsDrawnStraightIntoTheFramebuffer)
{
    TempDir dir;
    std::snprintf(dir_NARVEXE, sizeof dir_NARVEXE, "%s/", dir.path.c_str());
    write_test_font(dir / "xm7x12.fnt", 7, 12, 32, 126);
    write_test_font(dir / "cour25.fnt", 16, 25, 32, 126);
    struct Scene {
        const char *what;
        int family, width, height;
        std::vector<Step> steps;
    };
    const Scene scenes[] = {
        {"a panel over text, a rule through both",
         0, 8, 14,
         {{'f', 0, 0, 0, 0, 15, 4, "#"},
          {'p', 7, 10, 10, 70, 11, 0, nullptr},
          {'t', 8, 12, 0, 0, 14, 0, "inside"},
          {'r', 9, 0, 0, 0, 2, 0, nullptr},
          {'t', 9, 20, 0, 0, 10, 1, "over the rule"}}},
        {"frames and rules of other colours crossing, text on their ends",
         0, 8, 14,
         {{'p', 1, 1, 34, 80, 3, 0, nullptr},
          {'r', 6, 0, 0, 0, 2, 0, nullptr},
          {'p', 10, 5, 20, 40, 12, 0, nullptr},
          {'r', 15, 0, 0, 0, 14, 0, nullptr},
          {'t', 6, 1, 0, 0, 15, 0, "X"},
          {'p', 12, 30, 25, 60, 9, 0, nullptr},
          {'t', 25, 45, 0, 0, 15, 4, "on the frame"}}},
        {"cells of odd width: the rule starts inside its first cell",
         2, 7, 12,
         {{'p', 1, 1, 34, 80, 3, 0, nullptr},
          {'r', 5, 0, 0, 0, 2, 0, nullptr},
          {'t', 3, 3, 0, 0, 14, 1, "Az~ text"},
          {'c', 10, 10, 12, 20, 0, 0, nullptr},
          {'p', 15, 8, 20, 50, 13, 0, nullptr},
          {'t', 5, 1, 0, 0, 15, 0, " "}}},
        {"glyphs off the grid and a slanted line, then text over them",
         0, 8, 14,
         {{'f', 0, 0, 0, 0, 7, 0, "."},
          {'g', 3, 5, 0, 0, 14, 1, "Off grid"},
          {'s', 100, 100, 140, 130, 12, 0, nullptr},
          {'t', 8, 13, 0, 0, 15, 2, "cover"},
          {'t', 1, 1, 0, 0, 15, 2, "ab"},
          {'r', 20, 0, 0, 0, 5, 0, nullptr}}},
        {"large cells, and glyphs of a font released once drawn",
         1, 16, 25,
         {{'p', 1, 1, 34, 80, 3, 0, nullptr},
          {'u', 2, 2, 0, 0, 14, 1, "Gone"},
          {'r', 4, 0, 0, 0, 6, 0, nullptr},
          {'t', 2, 4, 0, 0, 15, 0, "kept"}}},
    };
    for (const Scene &scene : scenes)
        for (bool each : {true, false}) {
            SCOPED_TRACE(std::string(scene.what) + (each ? ", read after each drawing" : ", read at the end"));
            open_with(scene.family, scene.width, scene.height);
            ASSERT_EQ(_gr_size_y, scene.width);
            ASSERT_EQ(_gr_size_x, scene.height);
            Painter p(GrScreenX(), GrScreenY());
            for (size_t i = 0; i < scene.steps.size(); ++i) {
                draw_step(scene.steps[i], p);
                if (each || i + 1 == scene.steps.size()) {
                    ASSERT_EQ(first_difference(p), "") << "after drawing " << i + 1;
                }
            }
        }
}
