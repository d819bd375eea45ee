// screen_bench: times redraws of the text screen and their present.
// Usage: screen_bench FAMILY WIDTH HEIGHT ROWS COLS ROUNDS [MODE]
// MODE says what each round draws, one _outtext call per row:
//   new    every cell, with a new character and colour pair each round (default)
//   same   every cell, the same characters and colours each round
//   panel  a block of 60 columns by 20 rows in the middle, new each round
// The screen is drawn and shown once before the timed rounds. Prints the mean
// milliseconds of drawing, of showing, and of both, and the fastest round
// (the least disturbed by other programs on the machine).
#include "narv.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace narv;

// Writes rows r1..r2 from column c1 on, n cells each, in the pattern of round k.
static void draw_block(int r1, int r2, int c1, int n, int k)
{
    std::string row(static_cast<size_t>(n), ' ');
    for (int r = r1; r <= r2; ++r) {
        for (int c = 0; c < n; ++c)
            row[c] = static_cast<char>(33 + (r + c + k) % 94);
        _settextcolor(egacolors[1 + (r + k) % 15]);
        _setbgcolor(egacolors[(r + k) % 2 ? 0 : 1]);
        _settextposition(r, c1);
        _outtext(row.c_str());
    }
}

int main(int argc, char **argv)
{
    if (argc != 7 && argc != 8) {
        std::fputs("usage: screen_bench FAMILY WIDTH HEIGHT ROWS COLS ROUNDS [new|same|panel]\n", stderr);
        return 2;
    }
    _type_font = std::atoi(argv[1]);
    _gr_size_y = std::atoi(argv[2]);
    _gr_size_x = std::atoi(argv[3]);
    _nb_line = std::atoi(argv[4]);
    _nb_col = std::atoi(argv[5]);
    int rounds = std::atoi(argv[6]);
    const char *mode = argc == 8 ? argv[7] : "new";
    if (std::strcmp(mode, "new") != 0 && std::strcmp(mode, "same") != 0 && std::strcmp(mode, "panel") != 0) {
        std::fprintf(stderr, "screen_bench: unknown mode %s\n", mode);
        return 2;
    }
    open_window("screen_bench");
    _settextwindow(1, 1, _nb_line, _nb_col);
    draw_block(1, _nb_line, 1, _nb_col, 0);
    grx_flush();
    int prows = std::min(20, _nb_line), pcols = std::min(60, _nb_col);
    int pr = (_nb_line - prows) / 2 + 1, pc = (_nb_col - pcols) / 2 + 1;
    using clock = std::chrono::steady_clock;
    double draw_ms = 0, show_ms = 0, best_ms = 0;
    for (int k = 1; k <= rounds; ++k) {
        auto t0 = clock::now();
        if (std::strcmp(mode, "panel") == 0)
            draw_block(pr, pr + prows - 1, pc, pcols, k);
        else
            draw_block(1, _nb_line, 1, _nb_col, std::strcmp(mode, "same") == 0 ? 0 : k);
        auto t1 = clock::now();
        grx_flush();
        auto t2 = clock::now();
        draw_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        show_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
        double ms = std::chrono::duration<double, std::milli>(t2 - t0).count();
        if (k == 1 || ms < best_ms)
            best_ms = ms;
    }
    const char *scale = std::getenv("GRX_SCALE");
    std::printf("%s %dx%d cells of %dx%d (%dx%d pixels%s%s), %s: draw %.2f ms, show %.2f ms, total %.2f ms, best %.2f ms\n",
                grx_driver_name(), _nb_col, _nb_line, _gr_size_y, _gr_size_x, GrScreenX(), GrScreenY(),
                scale && *scale ? ", zoom " : "", scale && *scale ? scale : "", mode, draw_ms / rounds,
                show_ms / rounds, (draw_ms + show_ms) / rounds, best_ms);
    return 0;
}
