// chooser.cpp: the input file chooser of the interactive mode. Until the
// chooser screen is written, the window waits for one key and the program
// ends normally.
#include "kestrovane.h"

#include <cstdlib>

using namespace narv;

void choice_file_PHYLIP()
{
    GrKeyRead();
    std::exit(0);
}
