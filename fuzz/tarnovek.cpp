// tarnovek.cpp: the readers of tarnovek under the fuzz harness, and the
// library's readers (see harness.h).
#include "harness.h"

#include "tarnovek.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace narv;

// An alignment read, its columns classified, the file rewritten; the
// rewritten file must be read again without a refusal, to the same rows.
static void read_ali(std::string_view data)
{
    std::string path = work + "f.ali";
    put_file(path, data);
    file_ALI = path;
    try {
        read_File_ALI(-1);
    } catch (const program_ended &) {
        return; // refused: fine for any input
    }
    compute_stat_position(-1);
    write_file_ALI(-1);
    std::vector<std::string> rows;
    for (int i = 0; i < nb_spec; i++)
        rows.emplace_back(seq[i]);
    unlock_file_ALI();
    try {
        read_File_ALI(-1);
    } catch (const program_ended &) {
        std::fprintf(stderr, "the rewritten alignment is refused\n");
        std::abort();
    }
    // The rewrite keeps every row, without its all-gap columns.
    if (size_t(nb_spec) != rows.size())
        std::abort();
    for (int i = 0; i < nb_spec; i++)
        if (rows[size_t(i)] != std::string(seq[i]).substr(0, rows[size_t(i)].size()))
            std::abort();
    unlock_file_ALI();
}

const fuzz_reader fuzz_readers[] = {
    {"ali", read_ali, false},
    {"qor", read_qor, false},
    {"help", read_help, true},
    {"fnt", read_fnt, false},
    {"psf", read_console_font, false},
    {"keys", read_keys, false},
};
const size_t nb_fuzz_readers = sizeof fuzz_readers / sizeof fuzz_readers[0];
