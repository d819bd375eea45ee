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

// A systematic frame's tree read into the group table, which must end with
// "Cupboard" and hold no more groups than the table's capacity.
static void read_fra(std::string_view data)
{
    put_file(work + "F.fra", data);
    file_frame.assign(1, "F");
    nb_frame = 1;
    no_frame = 0;
    read_frame();
    if (nb_groupe < 1 || nb_groupe > MAX_GROUPE || size_t(nb_groupe) != groupe.size() ||
        groupe.back() != "Cupboard")
        std::abort();
    for (const std::string &g : groupe)
        if (g.size() > size_t(GROUPE_NAME))
            std::abort();
}

// A species-group file assigned to a fixed alignment of four species and a
// fixed frame; every species must end with a group of the table.
static void read_nom(std::string_view data)
{
    nb_spec = 4;
    ident = {"Homo sapiens", "Mus musculus", "Drosophila melanogaster", "Apis mellifera"};
    groupe = {"Mammalia", "Insecta", "Animalia", "Cupboard"};
    nb_groupe = 4;
    put_file(work + "g.nom", data);
    file_NOM = work + "g.nom";
    read_file_nom_groupe();
    if (no_groupe.size() < size_t(nb_spec))
        std::abort();
    for (int i = 0; i < nb_spec; i++)
        if (no_groupe[size_t(i)] < 0 || no_groupe[size_t(i)] >= nb_groupe)
            std::abort();
}

// "korda.ref" at the start of the window, beside a frame and a species-group
// file: a remembered file that cannot be read brings the list of
// species-group files, where Enter takes the first one.
static void read_korda(std::string_view data)
{
    put_file(work + "F.fra", "test frame\n(A:1,B:1)R:0;\n");
    put_file(work + "g.nom", "A,A\n");
    put_file(work + "korda.ref", data);
    grx_queue_keys({KEY_ENTER});
    read_all_frame();
    read_FRA_NOM();
    if (no_frame != 0 || nb_groupe != 4)
        std::abort();
}

// The indel characters of an alignment (ALI or aligned FASTA), found from
// the rows kept and from the rows given to indel_row as they are read (as
// --indels does), on the vector path that the input's size picks: the same
// characters, scores and members, every sequence scored once a character.
static std::string indel_text(bool read_once, int level, bool *read)
{
    const std::string path = work + "i.ali";
    ali_vector_level = level;
    ali_row_hook = read_once ? indel_row : nullptr;
    *read = read_alignment(path, path) == 0;
    ali_row_hook = nullptr;
    std::string text;
    if (*read) {
        stat_position();
        groupe.assign(1, "Cupboard");
        pere_groupe.assign(1, -1);
        nb_groupe = 1;
        no_groupe.assign(size_t(nb_spec), 0);
        calcul_indels(true);
        int before_start = -1, before_end = -1;
        for (const car_indel &ch : indel) {
            if (ch.with < 1 || ch.without < 0 || ch.unknown < 0 || ch.with + ch.without + ch.unknown != nb_spec ||
                ch.start > ch.end || ch.length < 1 || ch.end >= nb_nuc ||
                ch.start < before_start || (ch.start == before_start && ch.end <= before_end))
                std::abort();
            before_start = ch.start;
            before_end = ch.end;
            text += std::to_string(ch.start) + " " + std::to_string(ch.end) + " " + std::to_string(ch.length) + " " +
                    std::to_string(ch.with) + " " + std::to_string(ch.unknown) + ":";
            for (int k = 0; k < ch.with; k++)
                text += " " + std::to_string(membres_indel[ch.membres + size_t(k)]);
            text += "\n";
        }
        text.append(matrice_indel.begin(), matrice_indel.end());
    }
    ali_vector_level = -1;
    return text;
}

static void read_indels(std::string_view data)
{
    put_file(work + "i.ali", data);
    bool kept = false, once = false;
    const std::string want = indel_text(false, 0, &kept);
    const std::string got = indel_text(true, int(data.size() % 3), &once);
    if (kept != once || want != got) {
        std::fprintf(stderr, "the indel characters differ, read once and from the rows kept\n");
        std::abort();
    }
}

const fuzz_reader fuzz_readers[] = {
    {"ali", read_ali, false},
    {"indels", read_indels, false},
    {"qor", read_qor, false},
    {"help", read_help, true},
    {"fnt", read_fnt, false},
    {"psf", read_console_font, false},
    {"keys", read_keys, false},
    {"fra", read_fra, false},
    {"nom", read_nom, false},
    {"korda", read_korda, true},
};
const size_t nb_fuzz_readers = sizeof fuzz_readers / sizeof fuzz_readers[0];
