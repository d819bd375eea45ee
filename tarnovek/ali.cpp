// ali.cpp: the ALI alignment reader (not written yet).
#include "tarnovek.h"

char file_ALI[20];

int read_File_ALI(int) { return 0; }
