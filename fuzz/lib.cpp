// lib.cpp: the readers of the library under the fuzz harness: the window
// settings, help files, fonts and key scripts (see harness.h).
#include "harness.h"

#include "narv.h"

#include "grx_private.h"

#include <vector>

using namespace narv;

void read_qor(std::string_view data)
{
    put_file(work + "qor.sys", data);
    read_config_qor();
}

// A help file paged forward, back and left, on the memory screen.
void read_help(std::string_view data)
{
    put_file(work + "T.HLP", data);
    grx_queue_keys({KEY_F8, KEY_F8, KEY_F7, KEY_F8, KEY_F8, KEY_F8, KEY_ESC});
    _aide("T", 5, 5, 30, 75);
}

void read_fnt(std::string_view data)
{
    std::string path = work + "f.fnt";
    put_file(path, data);
    if (GrFont *font = GrLoadFont(path.c_str())) {
        GrFont *cell = grx_cell_font(font, 8, 14);
        GrUnloadFont(cell);
        GrUnloadFont(font);
    }
}

// A console font in the place of the 8 x 14 PC font.
void read_console_font(std::string_view data)
{
    put_file(work + "Uni2-VGA14.psf.gz", data);
    GrFont font;
    font.builtin = 3;
    grx::load_builtin(&font);
}

void read_keys(std::string_view data)
{
    std::vector<int> codes;
    std::string error;
    grx_parse_keys(std::string(data), &codes, &error);
}

