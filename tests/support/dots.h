// dots.h: the screen of a test driver filled with grey dots before the
// screen under test runs, so that the cells it blanks show as spaces in the
// dumps.
#ifndef TESTS_SUPPORT_DOTS_H
#define TESTS_SUPPORT_DOTS_H

#include "narv.h"

#include <string>

inline void fill_with_dots()
{
    using namespace narv;
    _settextwindow(1, 1, _nb_line, _nb_col);
    _settextcolor(egacolors[7]);
    const std::string dots(static_cast<size_t>(_nb_col), '.');
    for (int r = 1; r <= _nb_line; r++) {
        _settextposition(r, 1);
        _outtext(dots.c_str());
    }
}

#endif
