// gen_groups: writes a data tree for the timing of the group assignment at
// the format's limits: an alignment of N sequences (identifiers of genus,
// species and strain, as long as real ones), the largest frame the group
// table holds (299 leaves, 597 nodes, in a random binary tree), and a
// species-group file that names every species once, in shuffled order,
// each in a random node of the frame, with some lines for species that are
// not in the alignment; "korda.ref" names the frame and the file.
//
//   gen_groups N DIR [seed]      DIR gets narvexe/limit.fra, seq/groups.ali,
//                                narv/data/limit.nom and narv/data/korda.ref
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

static std::mt19937_64 rng;
static std::vector<std::string> node_names;

// The subtree over leaves [from, to): its text, its node names appended in post-order.
static std::string subtree(int from, int to)
{
    if (to - from == 1) {
        node_names.push_back("Taxon_" + std::to_string(from));
        return node_names.back() + ":0.1";
    }
    int cut = from + 1 + int(rng() % unsigned(to - from - 1));
    std::string left = subtree(from, cut);
    std::string right = subtree(cut, to);
    node_names.push_back("Clade_" + std::to_string(node_names.size()));
    return "(" + left + "," + right + ")" + node_names.back() + ":0.1";
}

static FILE *open_or_die(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return f;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_groups N DIR [seed]\n");
        return 2;
    }
    int n = std::atoi(argv[1]);
    std::string dir = argv[2];
    rng.seed(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 2005);

    std::string tree = subtree(0, 299);
    tree.resize(tree.rfind(':'));
    FILE *fra = open_or_die(dir + "/narvexe/limit.fra");
    std::fprintf(fra, "limit frame: 299 leaves, %zu nodes\n%s:0;\n", node_names.size(), tree.c_str());
    std::fclose(fra);

    static const char *genera[] = {"Drosophila", "Caenorhabditis", "Saccharomyces", "Arabidopsis", "Homo",
                                   "Mus", "Danio", "Anopheles", "Oryza", "Neurospora"};
    std::vector<std::string> ids;
    FILE *ali = open_or_die(dir + "/seq/groups.ali");
    std::fprintf(ali, "#DNA\n#%d species for the group assignment\n", n);
    const char bases[] = "ACGT-";
    for (int i = 0; i < n; i++) {
        ids.push_back(std::string(genera[rng() % 10]) + "_species" + std::to_string(rng() % 100000) + "_strain" +
                      std::to_string(i));
        std::string s(100, 'A');
        for (char &c : s)
            c = bases[rng() % 5];
        std::fprintf(ali, ">%s\n%s\n", ids.back().c_str(), s.c_str());
    }
    std::fclose(ali);

    std::vector<std::string> lines;
    for (const std::string &id : ids)
        lines.push_back(id + "  ,  " + node_names[rng() % node_names.size()]);
    for (int i = 0; i < n / 10; i++)
        lines.push_back("Absent_species_" + std::to_string(i) + "," + node_names[rng() % node_names.size()]);
    std::shuffle(lines.begin(), lines.end(), rng);
    FILE *nom = open_or_die(dir + "/narv/data/limit.nom");
    for (const std::string &l : lines)
        std::fprintf(nom, "%s\n", l.c_str());
    std::fclose(nom);

    FILE *ref = open_or_die(dir + "/narv/data/korda.ref");
    std::fprintf(ref, "limit\n%s/narv/data/limit.nom\n\n", dir.c_str());
    std::fclose(ref);
    return 0;
}
