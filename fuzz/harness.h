// harness.h: the libFuzzer harness of the readers of both programs. Each
// program has its own harness binary (their global tables share names):
// fuzz_tarnovek (alignments, and the library's readers: settings, help
// files, fonts, key scripts) and fuzz_kestrovane (species lists, tree files,
// consensus listings). The reader is chosen by NARV_FUZZ_READER.
//
// Each input is written to a file of a scratch folder and read by the
// program's own procedures, in batch mode where the program has one, on the
// memory screen where the reader draws. A reader that stops the program (a
// refused file, a fatal error) reaches end_program, which the harness
// replaces by an exception, so the next input is read in the same process
// with every file closed on the way.
//
// Adding a reader: a function taking the input, and one entry in the table
// of its program's file (tarnovek.cpp or kestrovane.cpp).
#ifndef NARV_FUZZ_HARNESS_H
#define NARV_FUZZ_HARNESS_H

#include <cstddef>
#include <string>
#include <string_view>

struct program_ended {
    int status;
};

struct fuzz_reader {
    const char *name;
    void (*read)(std::string_view data);
    bool window; // the reader draws: the memory screen is opened first
};

// The table of the binary (defined by tarnovek.cpp or kestrovane.cpp).
extern const fuzz_reader fuzz_readers[];
extern const size_t nb_fuzz_readers;

// The scratch folder, ending with "/"; emptied after every input.
extern std::string work;
void put_file(const std::string &path, std::string_view data);

// Inputs of two files (a tree file or a consensus listing with its species
// list): the species list, a line "=====", the other file. Without that
// line, a fixed list of four species.
void split_input(std::string_view data, std::string_view *list, std::string_view *rest);

// The library's readers (lib.cpp).
void read_qor(std::string_view data);
void read_help(std::string_view data);
void read_fnt(std::string_view data);
void read_console_font(std::string_view data);
void read_keys(std::string_view data);

#endif
