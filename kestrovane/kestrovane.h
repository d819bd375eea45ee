// kestrovane.h: the global tables of kestrovane and the procedures of its files.
#ifndef KESTROVANE_H
#define KESTROVANE_H

#include "narv.h"

#endif
