// end.cpp: the one way out of the procedures of both programs when they
// stop on an error, in a file of its own: a harness that runs the readers
// over and over links its own version in its place and carries on.
#include "narv.h"

#include <cstdlib>

namespace narv {

void end_program(int status)
{
    std::exit(status);
}

} // namespace narv
