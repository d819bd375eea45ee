// gaps.cpp: gap statistics and removal of all-gap columns (not written yet).
#include "tarnovek.h"

void compute_stat_position(int) {}
void write_file_ALI(int) {}
