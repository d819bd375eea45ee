// groups_standin.cpp: the group table and the species-to-group index, for
// the test programs of the search screen, which set them directly instead of
// reading a systematic frame and a species-group file.
#include "tarnovek.h"

std::vector<std::string> groupe;
int nb_groupe;
std::vector<int> no_groupe;
