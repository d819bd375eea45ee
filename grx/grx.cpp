// grx.cpp: placeholder until the SDL2 and memory drivers exist.
#include "grx.h"

#include <cstdio>
#include <cstdlib>

int GrKeyRead(void)
{
    std::fputs("no keyboard: the graphics layer is not built yet\n", stderr);
    std::exit(3);
}
