// gen_trees.cpp: makes a species list and a tree file for the benchmark of
// kestrovane.
//
//   gen_trees SPECIES TREES STEM [DECIMALS]
//
// writes STEM.nbs (full names, in groups of up to 40 that share their first
// 10 characters, so that the identifiers carry one and two digits) and
// STEM.tre (TREES random trees over all species, one per line, in the manner
// of PhyML: lengths with 8 decimals, or DECIMALS, and support values on inner
// nodes).
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

static std::mt19937 gen(2004);
static int decimals = 8;

struct Node {
    int left = -1, right = -1; // children, or -1 for a leaf
    int leaf = -1;             // species of a leaf
};

static std::vector<std::string> identifiers(const std::vector<std::string> &names)
{
    std::unordered_map<std::string, int> seen;
    std::vector<std::string> ids;
    for (const std::string &n : names) {
        std::string base = n.substr(0, 10), id = base;
        int k = seen[base]++;
        if (k >= 1 && k <= 100) {
            std::string digits = std::to_string(k - 1);
            size_t at = 10 - digits.size();
            if (id.size() >= at)
                id = id.substr(0, at) + digits;
        }
        ids.push_back(id);
    }
    return ids;
}

static void put_length(std::string &out)
{
    char text[400];
    std::snprintf(text, sizeof text, ":%.*f", decimals, std::uniform_real_distribution<double>(0.0, 0.2)(gen));
    out += text;
}

static void write_node(std::string &out, const std::vector<Node> &nodes, int i, const std::vector<std::string> &ids)
{
    const Node &n = nodes[size_t(i)];
    if (n.leaf >= 0) {
        out += ids[size_t(n.leaf)];
        return;
    }
    out += '(';
    write_node(out, nodes, n.left, ids);
    put_length(out);
    out += ',';
    write_node(out, nodes, n.right, ids);
    put_length(out);
    out += ')';
    char support[16];
    std::snprintf(support, sizeof support, "0.%06d", int(gen() % 1000000));
    out += support;
}

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: gen_trees SPECIES TREES STEM [DECIMALS]\n");
        return 2;
    }
    if (argc == 5)
        decimals = std::atoi(argv[4]);
    int species = std::atoi(argv[1]), trees = std::atoi(argv[2]);
    std::string stem = argv[3];
    std::vector<std::string> names;
    for (int i = 0; i < species; i++) {
        char genus[16];
        std::snprintf(genus, sizeof genus, "Gen%06d_", i / 40); // 10 characters shared by 40 names
        names.push_back(std::string(genus) + "species_" + std::to_string(i));
    }
    std::vector<std::string> ids = identifiers(names);
    FILE *f = std::fopen((stem + ".nbs").c_str(), "w");
    std::fprintf(f, "#Benchmark list\n#Here is the list of the %d species used:\n", species);
    for (const std::string &n : names)
        std::fprintf(f, "%s\n", n.c_str());
    std::fclose(f);

    f = std::fopen((stem + ".tre").c_str(), "w");
    std::string line;
    for (int t = 0; t < trees; t++) {
        // random joining of subtrees down to three, joined at the top
        std::vector<Node> nodes(static_cast<size_t>(species));
        std::vector<int> open(static_cast<size_t>(species));
        for (int i = 0; i < species; i++) {
            nodes[size_t(i)].leaf = i;
            open[size_t(i)] = i;
        }
        while (open.size() > 3) {
            size_t a = gen() % open.size();
            int left = open[a];
            open[a] = open.back();
            open.pop_back();
            size_t b = gen() % open.size();
            Node n;
            n.left = left;
            n.right = open[b];
            nodes.push_back(n);
            open[b] = int(nodes.size() - 1);
        }
        line = "(";
        for (size_t k = 0; k < open.size(); k++) {
            if (k)
                line += ',';
            write_node(line, nodes, open[k], ids);
            put_length(line);
        }
        line += ");\n";
        std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
    return 0;
}
