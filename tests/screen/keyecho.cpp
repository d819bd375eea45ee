// keyecho: a tiny program of the text screen for the tests. It opens the
// window titled by its first argument, writes the other arguments one per row
// from row 2, then prints the code of every key it reads on standard output
// (one per line) and shows the last one on row 2, until Escape. F9 rebuilds
// the window at 40 rows by 100 columns and draws it again.
#include "narv.h"

#include <cstdio>
#include <cstdlib>

using namespace narv;

static void draw(int argc, char **argv)
{
    window_hp(1, 1, _nb_line, _nb_col, egacolors[3]);
    _settextcolor(egacolors[14]);
    for (int i = 2; i < argc; ++i) {
        _settextposition(i + 1, 3);
        _outtext(argv[i]);
    }
}

int main(int argc, char **argv)
{
    read_config_qor();
    open_window(argc > 1 ? argv[1] : "keyecho");
    draw(argc, argv);
    for (;;) {
        _display_cursor(2, 3);
        int key = GrKeyRead();
        _clean_cursor();
        std::printf("%d\n", key);
        std::fflush(stdout);
        char text[40];
        std::snprintf(text, sizeof text, "key %-6d", key);
        _settextcolor(egacolors[15]);
        _settextposition(2, 3);
        _outtext(text);
        if (key == 27)
            return 0;
        if (key == 323) {
            _nb_line = 40;
            _nb_col = 100;
            open_window(argc > 1 ? argv[1] : "keyecho");
            draw(argc, argv);
        }
    }
}
