// groups_bench: times tarnovek's start-up reading of frame and species-group
// file and the assignment of the groups after an alignment read, in the data
// tree of NARV and NARVEXE (written by gen_groups), and, for scale, the same
// assignment done by scanning the identifiers for every line of the file.
//
//   groups_bench ALI [rounds]    ALI: a file of dir_SEQ
#include "tarnovek.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace narv;

static double now_ms()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The assignment by a scan of the identifiers and the groups for every line
// (what a 10,000 x lines loop costs); returns the species placed.
static int scan_assignment()
{
    std::vector<int> g(size_t(nb_spec), -1);
    FILE *f = ffopen(file_NOM.c_str(), "r");
    char line[1000];
    int placed = 0;
    while (std::fgets(line, sizeof line, f)) {
        std::string text = line;
        size_t comma = text.find(',');
        std::string species = text.substr(0, comma);
        species.erase(species.find_last_not_of(' ') + 1);
        std::string name = text.substr(text.find_first_not_of(' ', comma + 1));
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        name = name.substr(0, GROUPE_NAME);
        for (int i = 0; i < nb_spec; i++)
            if (ident[i] == species) {
                int k = 0;
                while (k < nb_groupe - 1 && groupe[k] != name)
                    k++;
                g[i] = k;
                placed++;
                break;
            }
    }
    std::fclose(f);
    return placed;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: groups_bench ALI [rounds]\n", stderr);
        return 2;
    }
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    init_dir();
    double t0 = now_ms();
    read_FRA_NOM();
    double t_start = now_ms() - t0;
    file_ALI = std::string(dir_SEQ) + argv[1];
    t0 = now_ms();
    read_File_ALI(-1);
    double t_read = now_ms() - t0;

    double best = 1e30;
    for (int r = 0; r < rounds; r++) {
        t0 = now_ms();
        read_file_nom_groupe();
        best = std::min(best, now_ms() - t0);
    }
    int placed = 0;
    for (int g : no_groupe)
        placed += g != nb_groupe - 1;
    t0 = now_ms();
    int scanned = scan_assignment();
    double t_scan = now_ms() - t0;

    std::printf("%d sequences, %d groups, %d placed: start-up (frame read) %.2f ms, alignment read %.2f ms, "
                "assignment %.2f ms (best of %d), identifier scan %.1f ms (%d placed)\n",
                nb_spec, nb_groupe, placed, t_start, t_read, best, rounds, t_scan, scanned);
    return 0;
}
