// tarnovek.h: the global tables of tarnovek and the procedures of its files.
#ifndef TARNOVEK_H
#define TARNOVEK_H

#include <cstdio>

#include "narv.h"

// ---- main.cpp: program entry and report channel ----

extern const char banner[];  // window title and options dialog title
extern FILE *sortie;         // report stream: "tarnovek.out" or standard output
void choice_redirection();   // F5 menu: switches sortie between printer and file

// ---- ali.cpp: ALI alignment reader ----

extern char file_ALI[20]; // current ALI file, at most 19 characters
// Reads file_ALI; mode -1 batch (exits on refusal), 0 interactive.
// Returns 0 when read (and confirmed), -1 when refused or cancelled.
int read_File_ALI(int mode);

// ---- gaps.cpp: gap statistics and removal of all-gap columns ----

// Classifies the columns (all-gap, gap-rich) and reports the counts.
void compute_stat_position(int mode);
// Removes the all-gap columns and rewrites the file with a ".bak" backup.
void write_file_ALI(int mode);

#endif
