// kestrovane.cpp: the readers of kestrovane under the fuzz harness (see harness.h).
#include "harness.h"

#include "kestrovane.h"

using namespace narv;

// Writes each name in both its forms, the PHYLIP one first; the text in out is then dropped.
static void read_species_list(std::string_view data)
{
    put_file(work + "t.nbs", data);
    // Stops at the dot, though the file just written is t.nbs.
    file_nb = work + "t.";
    if (read_file_nb() != 0)
        return;
    std::string out;
    for (int i = 0; i < nb_spec; i++) {
        // write_ident is passed no name, so buffer must be set before each call.
        buffer = ident_phylip[size_t(i)];
        write_ident(out);
        buffer = ident[size_t(i)];
        write_ident(out);
    }
}

// One input supplies both files, which must be written before the analysis starts.
static void read_tree(std::string_view data)
{
    std::string_view list, rest;
    split_input(data, &list, &rest);
    put_file(work + "t.nbs", list);
    put_file(work + "t.tre", rest);
    file_PHYLIP = work + "t.tre";
    analyse_file_tre();
}

static void read_consensus(std::string_view data)
{
    std::string_view list, rest;
    split_input(data, &list, &rest);
    put_file(work + "t.nbs", list);
    put_file(work + "t.out", rest);
    file_PHYLIP = work + "t.out";
    analyse_file_out();
}

// The flag is true in tarnovek.cpp only for readers that queue keys; none here does.
const fuzz_reader fuzz_readers[] = {
    {"species", read_species_list, false},
    {"tree", read_tree, false},
    {"consensus", read_consensus, false},
};
const size_t nb_fuzz_readers = sizeof fuzz_readers / sizeof fuzz_readers[0];
