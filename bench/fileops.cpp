// fileops.cpp: the file work that a conversion cannot avoid, timed alone:
// reading the tree file twice (counting, then converting) and writing the
// output files with the content kestrovane gave them.
//
//   fileops TREEFILE OUTPUT...
//
// The outputs are read into memory first (not timed), then the tree file is
// read twice and every output is written again; prints the seconds taken.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

static std::string slurp(const char *path)
{
    std::string text;
    FILE *f = std::fopen(path, "rb");
    char block[1 << 16];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        text.append(block, n);
    std::fclose(f);
    return text;
}

int main(int argc, char **argv)
{
    std::vector<std::string> contents;
    for (int i = 2; i < argc; i++)
        contents.push_back(slurp(argv[i]));
    auto start = std::chrono::steady_clock::now();
    size_t total = 0;
    for (int pass = 0; pass < 2; pass++)
        total += slurp(argv[1]).size();
    for (int i = 2; i < argc; i++) {
        FILE *f = std::fopen(argv[i], "w");
        const std::string &c = contents[size_t(i - 2)];
        std::fwrite(c.data(), 1, c.size(), f);
        std::fclose(f);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.4f\n", s);
    return total == 0;
}
