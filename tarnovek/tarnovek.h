// tarnovek.h: the global tables of tarnovek and the procedures of its files.
#ifndef TARNOVEK_H
#define TARNOVEK_H

#include "narv.h"

#endif
