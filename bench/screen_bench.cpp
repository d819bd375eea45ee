// screen_bench: times full redraws of the text screen and their present.
// Usage: screen_bench FAMILY WIDTH HEIGHT ROWS COLS ROUNDS
// Each round writes every cell (a new character and colour pair each round)
// through _outtext, one call per row, then shows the result; prints the mean
// milliseconds of drawing, of showing, and of both.
#include "narv.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace narv;

int main(int argc, char **argv)
{
    if (argc != 7) {
        std::fputs("usage: screen_bench FAMILY WIDTH HEIGHT ROWS COLS ROUNDS\n", stderr);
        return 2;
    }
    _type_font = std::atoi(argv[1]);
    _gr_size_y = std::atoi(argv[2]);
    _gr_size_x = std::atoi(argv[3]);
    _nb_line = std::atoi(argv[4]);
    _nb_col = std::atoi(argv[5]);
    int rounds = std::atoi(argv[6]);
    open_window("screen_bench");
    grx_flush();
    using clock = std::chrono::steady_clock;
    double draw_ms = 0, show_ms = 0;
    std::string row(static_cast<size_t>(_nb_col), ' ');
    for (int k = 0; k < rounds; ++k) {
        auto t0 = clock::now();
        _settextwindow(1, 1, _nb_line, _nb_col);
        for (int r = 1; r <= _nb_line; ++r) {
            for (int c = 0; c < _nb_col; ++c)
                row[c] = static_cast<char>(33 + (r + c + k) % 94);
            _settextcolor(egacolors[1 + (r + k) % 15]);
            _setbgcolor(egacolors[(r + k) % 2 ? 0 : 1]);
            _settextposition(r, 1);
            _outtext(row.c_str());
        }
        auto t1 = clock::now();
        grx_flush();
        auto t2 = clock::now();
        draw_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        show_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    std::printf("%s %dx%d cells of %dx%d (%dx%d pixels): draw %.2f ms, show %.2f ms, total %.2f ms\n",
                grx_driver_name(), _nb_col, _nb_line, _gr_size_y, _gr_size_x, GrScreenX(), GrScreenY(),
                draw_ms / rounds, show_ms / rounds, (draw_ms + show_ms) / rounds);
    return 0;
}
