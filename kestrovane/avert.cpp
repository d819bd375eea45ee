// avert.cpp: the run mode, the input name and the one route of warnings.
#include "kestrovane.h"

using namespace narv;

const char banner[] =
    "kestrovane      Version 2.00     25 August 2004    (phylogeny program outputs for the suite)";
unsigned char drap_interact;
std::string file_PHYLIP;

void avertir(const std::string &message)
{
    if (drap_interact) {
        affich_avert(message.c_str(), 10);
    } else {
        std::fputs(message.c_str(), stderr);
        std::fputc('\n', stderr);
    }
}
