// The indel characters of an alignment are the same whether the rows are
// kept and scanned after the read, or given to indel_row one at a time as
// the reader reads them (as --indels does), and the same on every vector
// path of the scans: random alignments whose runs cross the 64-column words
// of the scans, rows whose length is a multiple of 64, shorter rows,
// ? and X stretches, all-gap columns, ALI and aligned FASTA.
#include "proc.h"
#include "tarnovek.h"

#include <gtest/gtest.h>

#include <random>

using testsupport::TempDir;

namespace {

// What calcul_indels(true) leaves, as text.
struct Found {
    std::vector<std::string> characters; // start end length with without unknown: members
    std::string matrix;
    int sequences = 0, columns = 0;
    bool operator==(const Found &o) const
    {
        return characters == o.characters && matrix == o.matrix && sequences == o.sequences &&
               columns == o.columns;
    }
};

std::ostream &operator<<(std::ostream &os, const Found &f)
{
    os << f.sequences << " x " << f.columns << "\n";
    for (const std::string &c : f.characters)
        os << c << "\n";
    return os << f.matrix;
}

// Reads path (rows kept, or given to indel_row when read_once) and finds
// its characters with the scans at vector level.
Found characters_of(const std::string &path, bool read_once, int level)
{
    ali_vector_level = level;
    ali_row_hook = read_once ? indel_row : nullptr;
    Found f;
    const int r = read_alignment(path, path);
    ali_row_hook = nullptr;
    EXPECT_EQ(r, 0) << ligne;
    if (r != 0) {
        ali_vector_level = -1;
        return f;
    }
    EXPECT_EQ(seq.size(), read_once ? size_t(0) : size_t(nb_spec));
    stat_position();
    groupe.assign(1, "Cupboard");
    pere_groupe.assign(1, -1);
    nb_groupe = 1;
    no_groupe.assign(size_t(nb_spec), 0);
    calcul_indels(true);
    ali_vector_level = -1;
    f.sequences = nb_spec;
    f.columns = nb_nuc;
    for (const car_indel &ch : indel) {
        std::string line = std::to_string(ch.start) + " " + std::to_string(ch.end) + " " +
                           std::to_string(ch.length) + " " + std::to_string(ch.with) + " " +
                           std::to_string(ch.without) + " " + std::to_string(ch.unknown) + ":";
        for (int k = 0; k < ch.with; k++)
            line += " " + std::to_string(membres_indel[ch.membres + size_t(k)]);
        f.characters.push_back(line);
    }
    f.matrix.assign(matrice_indel.begin(), matrice_indel.end());
    return f;
}

// A random alignment: runs of every length near the words' edges, ragged
// rows, rows copied from the one before, ? and X, all-gap columns.
std::string random_alignment(std::mt19937 &rng, bool fasta)
{
    const int widths[] = {1, 2, 63, 64, 65, 127, 128, 129, 200, 700};
    const int width = widths[rng() % 10];
    const int nseq = 1 + int(rng() % 30);
    const bool protein = rng() % 4 == 0;
    const std::string residues = protein ? "ACDEFGHIKLMNPQRSTVWY" : "ACGT";
    std::vector<std::string> rows;
    for (int i = 0; i < nseq; i++) {
        std::string row(size_t(width), 'A');
        if (i > 0 && rng() % 3 == 0) {
            row = rows.back();
        } else {
            for (char &c : row)
                c = residues[rng() % residues.size()];
        }
        const int runs = int(rng() % 8);
        for (int j = 0; j < runs; j++) {
            const int lengths[] = {1, 1, 2, 3, 7, 63, 64, 65, 130};
            const int at = int(rng() % unsigned(width)), len = lengths[rng() % 9];
            const char g = "--* "[rng() % 4];
            for (int q = at; q < std::min(width, at + len); q++)
                row[size_t(q)] = g;
        }
        if (rng() % 4 == 0) {
            const int at = int(rng() % unsigned(width)), len = 1 + int(rng() % 70);
            for (int q = at; q < std::min(width, at + len); q++)
                row[size_t(q)] = "?Xx"[rng() % 3];
        }
        if (rng() % 3 == 0)
            for (char &c : row)
                c = char(std::tolower(static_cast<unsigned char>(c)));
        rows.push_back(row);
    }
    if (!fasta)
        for (std::string &row : rows)
            if (rng() % 5 == 0)
                row.resize(size_t(rng() % unsigned(width + 1))); // blank-filled: terminal gaps
    if (protein) { // the first sequence tells the alphabet
        if (rows[0].empty())
            rows[0] = "L";
        rows[0][0] = 'L';
    }
    for (int k = int(rng() % 4); k > 0; k--) {
        const size_t col = rng() % unsigned(width);
        for (std::string &row : rows)
            if (col < row.size())
                row[col] = '-';
    }
    std::string text = fasta ? "" : "#m\n#d\n";
    for (size_t i = 0; i < rows.size(); i++) {
        text += ">s" + std::to_string(i) + "\n";
        if (!fasta) {
            text += rows[i] + "\n";
            continue;
        }
        for (size_t at = 0; at < rows[i].size(); at += 60)
            text += rows[i].substr(at, 60) + "\n";
    }
    return text;
}

} // namespace

TEST(IndelScan, ReadOnceEqualsStoredRowsOnEveryVectorPath)
{
    TempDir dir;
    std::mt19937 rng(2027);
    int with_characters = 0;
    for (int k = 0; k < 150; k++) {
        SCOPED_TRACE("alignment " + std::to_string(k));
        const std::string path = dir / "r.ali";
        const std::string text = random_alignment(rng, k % 4 == 3);
        testsupport::write_file(path, text);
        const Found want = characters_of(path, false, 0);
        if (!want.characters.empty())
            with_characters++;
        for (int level : {0, 1, 2})
            for (bool once : {false, true}) {
                if (level == 0 && !once)
                    continue;
                EXPECT_EQ(characters_of(path, once, level), want)
                    << "level " << level << (once ? ", read once" : ", rows kept") << "\n"
                    << text;
            }
    }
    EXPECT_GT(with_characters, 100);
}

// Files read one after the other, with the rows kept or not: nothing of one
// is left in the next, a refused file included.
TEST(IndelScan, OneAlignmentAfterAnother)
{
    TempDir dir;
    testsupport::write_file(dir / "a.ali", "#m\n#d\n>a\nAC--GTAC\n>b\nACG-GTAC\n>c\nACGTGTAC\n");
    testsupport::write_file(dir / "b.ali", "#m\n#d\n>a\nA-C\n>b\nAGC\n");
    testsupport::write_file(dir / "bad.ali", "#m\n#d\n>a\nA-C\n>b\nA!C\n");
    const Found a = characters_of(dir / "a.ali", false, -1), b = characters_of(dir / "b.ali", false, -1);
    ASSERT_EQ(a.characters.size(), 2u);
    ASSERT_EQ(b.characters.size(), 1u);
    EXPECT_EQ(characters_of(dir / "a.ali", true, -1), a);
    ali_row_hook = indel_row;
    EXPECT_NE(read_alignment(dir / "bad.ali", "bad.ali"), 0);
    ali_row_hook = nullptr;
    EXPECT_EQ(characters_of(dir / "b.ali", true, -1), b);
    EXPECT_EQ(characters_of(dir / "a.ali", true, -1), a);
    EXPECT_EQ(characters_of(dir / "b.ali", false, -1), b);
}
