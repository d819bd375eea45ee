// walk_bench: times the steps of the search for putative shared gaps on one
// alignment, in the memory driver (GRX_DRIVER=memory, no dumps):
//   - recherche_consensus alone (the site's sides, counts and consensus, drawn);
//   - whole steps of the walk: parcour_possible over N sites, each left by
//     Enter (the keys come from GRX_KEYS, which bench/walk.sh fills with N
//     Enter keys and Escape), so a step is the site's drawing, the print
//     choice and the key;
//   - imprimer of the same sites into a report file.
// The sites are the gap-rich ones of the file, and N columns spread evenly
// over the whole width (the first and the last among them).
//
//   walk_bench FILE.ali N
// FILE.ali is read from the current folder, as the batch mode does.
#include "tarnovek.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace narv;


static double now_ms()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Figures {
    double median = 0, mean = 0, worst = 0;
};

static Figures figures(std::vector<double> t)
{
    Figures f;
    std::sort(t.begin(), t.end());
    for (double x : t)
        f.mean += x;
    f.mean /= double(t.size());
    f.median = t[t.size() / 2];
    f.worst = t.back();
    return f;
}

static Figures time_consensus(const std::vector<int> &sites)
{
    std::vector<double> t;
    for (int s : sites) {
        double t0 = now_ms();
        recherche_consensus(s);
        t.push_back(now_ms() - t0);
    }
    return figures(t);
}

static Figures time_imprimer(const std::vector<int> &sites, size_t *bytes)
{
    std::vector<double> t;
    for (int s : sites) {
        recherche_consensus(s);
        long before = std::ftell(sortie);
        double t0 = now_ms();
        imprimer(s);
        t.push_back(now_ms() - t0);
        *bytes = std::max(*bytes, size_t(std::ftell(sortie) - before));
    }
    return figures(t);
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: walk_bench FILE.ali N\n", stderr);
        return 2;
    }
    const int n = std::atoi(argv[2]);
    init_dir();
    read_config_qor();
    sortie = ffopen("walk_bench.out", "w");
    file_ALI = argv[1];
    double t0 = now_ms();
    read_File_ALI(-1);
    compute_stat_position(-1);
    std::printf("read and classified in %.0f ms: %d sequences, %d columns, %d gap-rich sites\n", now_ms() - t0,
                nb_spec, nb_nuc, nb_delrich);

    // The largest group table, species spread over it.
    groupe.clear();
    for (int g = 0; g + 1 < MAX_GROUPE; g++)
        groupe.push_back("Group" + std::to_string(g));
    groupe.push_back("Cupboard");
    nb_groupe = MAX_GROUPE;
    no_groupe.resize(size_t(nb_spec));
    for (int j = 0; j < nb_spec; j++)
        no_groupe[size_t(j)] = int((unsigned(j) * 2654435761u) % unsigned(MAX_GROUPE));

    open_window("walk bench");
    affich_menu_possible();
    std::vector<int> rich(delrich.begin(), delrich.begin() + std::min(n, nb_delrich));
    std::vector<int> spread;
    for (int i = 0; i < n; i++)
        spread.push_back(n > 1 ? int(long(i) * (nb_nuc - 1) / (n - 1)) : 0);

    for (const auto &set : {std::make_pair("gap-rich sites", &rich), std::make_pair("spread columns", &spread)}) {
        if (set.second->empty())
            continue;
        Figures c = time_consensus(*set.second);
        size_t bytes = 0;
        Figures p = time_imprimer(*set.second, &bytes);
        std::printf("%-15s %5zu sites: recherche_consensus median %.3f ms, mean %.3f, worst %.3f; "
                    "imprimer median %.3f ms, mean %.3f, worst %.3f (largest entry %zu bytes)\n",
                    set.first, set.second->size(), c.median, c.mean, c.worst, p.median, p.mean, p.worst, bytes);
    }

    // Whole steps: the walk over min(n, nb_delrich) sites, each left by Enter.
    if (nb_delrich > 0) {
        int steps = std::min(n, nb_delrich);
        t0 = now_ms();
        parcour_possible();
        double t = now_ms() - t0;
        std::printf("walk            %5d steps (site drawn, choice drawn, Enter): %.3f ms a step\n", steps,
                    t / steps);
    }
    std::fclose(sortie);
    return 0;
}
