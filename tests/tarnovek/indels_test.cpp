// The analysis commands of tarnovek (--indels, --sites, --to-ali): the indel
// characters and their scores on small cases, the group match, the tables
// checked against a plain count (indel_count.py) on the examples and on
// random alignments, the matrices read by a NEXUS reader and IQ-TREE, the
// aligned FASTA input, the messages and exit statuses.
#include "need_tool.h"
#include "proc.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

// Runs tarnovek with args in dir (no NARV, NARVEXE unless env says).
testsupport::RunResult tarnovek(const testsupport::TempDir &dir, const std::vector<std::string> &args,
                                std::map<std::string, std::string> env = {})
{
    // emplace leaves a key that is already in env alone, so the values a test passes, those of
    // examples_env() for instance, win over these two defaults. Assigning with [] would overwrite
    // them.
    env.emplace("NARV", "\x01unset");
    env.emplace("NARVEXE", "\x01unset");
    // The program's path is both the file to run and argv[0]. The run gets dir.path as well, which
    // is why the tests can name their files simply as x.ali or f.fra.
    std::vector<std::string> argv = {testsupport::bin("tarnovek")};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv[0], argv, env, dir.path);
}

// The environment of the examples' data tree (frame eukarya, eukarya.nom).
std::map<std::string, std::string> examples_env()
{
    return {{"NARV", testsupport::source("examples")}, {"NARVEXE", testsupport::source("examples")}};
}

// getline drops the newline and makes no element after a final one, so "a\n" gives one line and an
// empty text gives none. The tests count on this: a table of size 1 is a header alone, and size 0
// means nothing was printed.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Columns start..species_with of the rows of a table (the file column dropped).
std::vector<std::string> rows_of(const std::string &table)
{
    // The header is cut at its first tab like the rows and then erased, so an empty output and a
    // header alone both give an empty vector. Dropping the file column lets the tables of two
    // files with different names be compared.
    std::vector<std::string> rows;
    for (const std::string &line : lines_of(table)) {
        size_t tab = line.find('\t');
        rows.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    if (!rows.empty())
        rows.erase(rows.begin());
    return rows;
}

// A frame of four leaves, ((A,B)AB,(C,D)CD)R, and the groups of s1..s6.
const char frame4[] = "v\n((A:1,B:1)AB:1,(C:1,D:1)CD:1)R:0;\n";
// AB thus holds s1 to s3 and CD holds s4 to s6, while A and D have two species each, B and C one.
// The expected group names and misfits of the small cases are worked out from this.
const char nom6[] = "s1,A\ns2,A\ns3,B\ns4,C\ns5,D\ns6,D\n";

// The names count from s1, to match the groups files. Rows are written as given, unpadded, so a
// caller can pass one shorter than the others to get terminal gaps.
std::string ali(const std::vector<std::string> &rows)
{
    std::string text = "#m\n#d\n";
    for (size_t i = 0; i < rows.size(); i++)
        text += ">s" + std::to_string(i + 1) + "\n" + rows[i] + "\n";
    return text;
}

} // namespace

// A misfit is a species on the wrong side of a group: one with the score but outside the group, or
// inside it with the other score. In the first case the gap is in s1 and s2, which is A exactly, 0
// misfits. The species without it are s3 to s6: CD lacks s3, 1 misfit, while R would take in s1
// and s2, 2 misfits, so CD is expected.
TEST(Indels, CharactersAndScores)
{
    // Rows: start end length with without unknown group_with misfits_with
    // group_without misfits_without species_with.
    struct Case {
        const char *what;
        std::vector<std::string> rows;
        std::vector<std::string> table;
    };
    // In the longer-run case, the character at 3 counts s1 as unknown, since its run 2 to 4 hides
    // that column. A then fits s2 with 0 misfits, as s1 is left out. In the all-gap case, columns
    // 3 and 5 are gaps in the six rows; what remains of the run 2 to 6 of s1 is columns 2, 4 and
    // 6, hence length 3, while start and end still count the file's columns.
    const Case cases[] = {
        {"one run shared by A's two species",
         {"AC--GT", "AC--GT", "ACGTGT", "ACGTGT", "ACGTGT", "ACGTGT"},
         {"3\t4\t2\t2\t4\t0\tA\t0\tCD\t1\ts1,s2"}},
        {"terminal gaps are missing, never characters",
         {"--CAGT", "ACGTGT", "A-GTGT", "ACGTGT", "ACG---", "ACGTGT"},
         {"2\t2\t1\t1\t4\t1\tB\t0\tCD\t1\ts3"}},
        {"a longer run covers the shorter one: -",
         {"A---GT", "AC-TGT", "ACGTGT", "ACGTGT", "ACGTGT", "ACGTGT"},
         {"2\t4\t3\t1\t5\t0\tA\t1\tR\t1\ts1", "3\t3\t1\t1\t4\t1\tA\t0\tCD\t1\ts2"}},
        {"? or X in the range: ?; outside it: 0",
         {"AC--GT", "A?GTGT", "ACX?GT", "ACGTG?", "ACGTGT", "ACGTGT"},
         {"3\t4\t2\t1\t4\t1\tA\t1\tCD\t1\ts1"}},
        {"all-gap columns left out: one run across them, positions of the file",
         {"A-----T", "A--C--T", "AG-C-AT", "AG-C-AT", "AG-C-AT", "AG-C-AT"},
         {"2\t2\t1\t1\t4\t1\tA\t0\tCD\t1\ts2", "2\t6\t3\t1\t5\t0\tA\t1\tR\t1\ts1",
          "6\t6\t1\t1\t4\t1\tA\t0\tCD\t1\ts2"}},
        {"the group of the species without the gap, ties to the smaller node",
         {"ACGTGT", "ACGTGT", "ACGTGT", "AC--GT", "AC--GT", "AC--GT"},
         {"3\t4\t2\t3\t3\t0\tCD\t0\tAB\t0\ts4,s5,s6"}},
        {"no character without an inner gap", {"ACGT", "-CGT", "ACG-", "ACGT", "ACGT", "ACGT"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so the same three file names can be used again without
        // anything left from the case before.
        testsupport::TempDir dir;
        testsupport::write_file(dir / "x.ali", ali(c.rows));
        testsupport::write_file(dir / "f.fra", frame4);
        testsupport::write_file(dir / "g.nom", nom6);
        testsupport::RunResult r = tarnovek(dir, {"--indels", "--frame", "f.fra", "--groups", "g.nom", "x.ali"});
        EXPECT_EQ(r.status, 0) << r.err;
        // With a frame and groups given there must be no note on standard error; the note about
        // empty group columns belongs to runs without them.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(rows_of(r.out), c.table);
        // at(0) throws if nothing was printed, which fails the test, where [0] on an empty vector
        // would be undefined behaviour.
        EXPECT_EQ(lines_of(r.out).at(0), "file\tstart\tend\tlength\twith\twithout\tunknown\tgroup_with\t"
                                         "misfits_with\tgroup_without\tmisfits_without\tspecies_with");
    }
}

TEST(Indels, SpeciesOutsideTheFrameAndNoGroups)
{
    testsupport::TempDir dir;
    // s6 is in no group of the frame (Cupboard): it counts, but not in the match.
    testsupport::write_file(dir / "x.ali", ali({"AC--GT", "AC--GT", "ACGTGT", "ACGTGT", "ACGTGT", "AC--GT"}));
    // Elsewhere is no node of this frame. So s6 still counts in with (3) and is listed among the
    // species, but A fits s1 and s2 with 0 misfits, as though s6 were not there.
    testsupport::write_file(dir / "f.fra", frame4);
    testsupport::write_file(dir / "g.nom", "s1,A\ns2,A\ns3,B\ns4,C\ns5,D\ns6,Elsewhere\n");
    testsupport::RunResult r = tarnovek(dir, {"--indels", "--frame", "f.fra", "--groups", "g.nom", "x.ali"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rows_of(r.out), std::vector<std::string>{"3\t4\t2\t3\t3\t0\tA\t0\tCD\t1\ts1,s2,s6"});
    // Without a frame: the group columns empty, and a note.
    r = tarnovek(dir, {"--indels", "x.ali"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rows_of(r.out), std::vector<std::string>{"3\t4\t2\t3\t3\t0\t\t\t\t\ts1,s2,s6"});
    EXPECT_NE(r.err.find("the group columns are empty"), std::string::npos) << r.err;
    // The note must be the only line on standard error.
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
}

TEST(Indels, ExampleEf1aFiveExactGroups)
{
    testsupport::TempDir dir;
    testsupport::RunResult r = tarnovek(dir, {"--indels", testsupport::source("examples/seq/ef1a.ali")}, examples_env());
    ASSERT_EQ(r.status, 0) << r.err;
    // start end -> group_with, misfits_with
    const std::map<std::string, std::string> exact = {
        {"22\t23", "Fungi\t0"}, {"62\t63", "Insecta\t0"}, {"103\t109", "Fungi\t0"},
        {"143\t145", "Viridiplantae\t0"}, {"177\t178", "Mammalia\t0"}};
    // Counts the expected characters met in the table. Without it a table lacking them would pass,
    // because rows that are not in the map are skipped.
    int found = 0;
    for (const std::string &row : rows_of(r.out)) {
        std::vector<std::string> f;
        std::istringstream in(row);
        for (std::string x; std::getline(in, x, '\t');)
            f.push_back(x);
        // With the file column dropped, fields 0 and 1 are start and end, and 6 and 7 are
        // group_with and misfits_with. Joined by a tab they have the form of the map's keys and
        // values, such as 22, 23 and Fungi, 0.
        auto e = exact.find(f[0] + "\t" + f[1]);
        if (e == exact.end())
            continue;
        found++;
        EXPECT_EQ(f[6] + "\t" + f[7], e->second) << row;
    }
    EXPECT_EQ(found, 5) << r.out;
}

// The tables of the examples and of random alignments (runs nested and
// side by side, terminal gaps, ? and X, all-gap columns, species outside the
// frame) are those of the plain count.
TEST(Indels, TablesAgreeWithAPlainCount)
{
    if (!testsupport::need_tool({"python3"}))
        return;
    testsupport::TempDir dir;
    const std::string script = testsupport::source("tests/tarnovek/indel_count.py");
    std::vector<std::string> files;
    for (const char *name : {"ef1a.ali", "rrn18s.ali", "small.ali"})
        files.push_back(testsupport::source(std::string("examples/seq/") + name));
    std::vector<std::string> args = {"--indels", "--frame", testsupport::source("examples/narvexe/eukarya.fra"),
                                     "--groups", testsupport::source("examples/narv/data/eukarya.nom")};
    // The fixed seed gives the same files on every run, so a difference can be reproduced. The
    // draws use the generator with % and no standard distribution, whose results may differ
    // between libraries.
    std::mt19937 rng(27);
    const std::string leaves = "ABCD";
    std::string nom;
    // Groups go round A, B, C, D: s1 and s5 are in A, s11 in C. Only s12 gets a group that is not
    // in the frame, so that case arises in the files of 12 sequences. Smaller files leave the
    // later names of the list unused.
    for (int i = 0; i < 12; i++)
        nom += "s" + std::to_string(i + 1) + "," + (i == 11 ? std::string("Nowhere") : leaves.substr(size_t(i % 4), 1)) +
               "\n";
    testsupport::write_file(dir / "f.fra", frame4);
    testsupport::write_file(dir / "g.nom", nom);
    std::vector<std::string> random_files;
    for (int k = 0; k < 40; k++) {
        // This gives 3 to 12 sequences of 5 to 44 columns, small enough for runs to overlap, nest
        // and reach the ends of rows often.
        const int nseq = 3 + int(rng() % 10), width = 5 + int(rng() % 40);
        std::vector<std::string> rows(size_t(nseq), std::string(size_t(width), 'A'));
        for (auto &row : rows) {
            for (char &c : row)
                c = "ACGT"[rng() % 4];
            // Gaps in runs, some shared by copying from the row before.
            int runs = int(rng() % 5);
            for (int j = 0; j < runs; j++) {
                int at = int(rng() % unsigned(width)), len = 1 + int(rng() % 6);
                // The run is cut at the row's end. One that touches the first or last column is a
                // terminal gap, not a character, so both kinds arise. About one gap sign in eight
                // is * instead of -, and the two must count alike.
                for (int q = at; q < std::min(width, at + len); q++)
                    row[size_t(q)] = rng() % 8 ? '-' : '*';
            }
            if (rng() % 4 == 0)
                row[rng() % unsigned(width)] = rng() % 2 ? '?' : 'X';
            if (rng() % 5 == 0)
                row.resize(size_t(width) - rng() % 4); // blank-filled: terminal gaps
        }
        // Going upwards, a row may copy one that is itself a copy, so a run can pass to several
        // sequences in succession and give characters shared by more than two species. A copy also
        // takes over a shortened length.
        for (size_t i = 1; i < rows.size(); i++)
            if (rng() % 3 == 0)
                rows[i] = rows[i - 1];
        // This comes after the copying and shortening, so that no later step puts a residue back
        // into the column. Rows that end before the column are skipped, since they are blank there
        // already.
        int all_gap = int(rng() % unsigned(width));
        for (auto &row : rows)
            if (size_t(all_gap) < row.size())
                row[size_t(all_gap)] = '-';
        std::string name = dir / ("r" + std::to_string(k) + ".ali");
        testsupport::write_file(name, ali(rows));
        random_files.push_back(name);
    }
    // The frame and groups files are held twice: within options for tarnovek, which takes them
    // after --frame and --groups, and alone for the script, which takes them by position.
    struct Set {
        std::vector<std::string> options;
        std::string frame, nom;
        std::vector<std::string> files;
    };
    const Set sets[] = {
        {args, testsupport::source("examples/narvexe/eukarya.fra"),
         testsupport::source("examples/narv/data/eukarya.nom"), files},
        {{"--indels", "--frame", dir / "f.fra", "--groups", dir / "g.nom"}, dir / "f.fra", dir / "g.nom", random_files},
    };
    for (const Set &s : sets) {
        std::vector<std::string> a = s.options;
        // One run takes the whole list, and the script gets the same paths in the same order. The
        // lines can then be compared whole, with the header and the file column.
        a.insert(a.end(), s.files.begin(), s.files.end());
        testsupport::RunResult ours = tarnovek(dir, a);
        ASSERT_EQ(ours.status, 0) << ours.err;
        std::vector<std::string> pa = {"/usr/bin/env", "python3", script, s.frame, s.nom};
        pa.insert(pa.end(), s.files.begin(), s.files.end());
        testsupport::RunResult plain = testsupport::run(pa[0], pa, {}, dir.path);
        ASSERT_EQ(plain.status, 0) << plain.err;
        std::vector<std::string> want = lines_of(plain.out), got = lines_of(ours.out);
        // Two empty tables would agree as well, so this asks for real content: with the header
        // counted, more lines than files means at least as many characters as files, 40 for the
        // random set.
        EXPECT_GT(got.size(), s.files.size());
        EXPECT_EQ(got.size(), want.size());
        // Stops at the shorter of the two, so when the sizes differ the first differing row is
        // still reported, without reading past the end.
        for (size_t i = 0; i < std::min(got.size(), want.size()); i++)
            EXPECT_EQ(got[i], want[i]) << "row " << i;
    }
}

// The matrices of real alignments: the NEXUS one read by Bio.Nexus (Debian's
// python3-biopython) with the taxa, the labels and the scores of the plain
// count; both read by IQ-TREE as binary data, which finds a tree of all taxa.
TEST(Indels, MatricesReadByNexusReaderAndIqTree)
{
    // The module is looked for in the interpreter that later runs read.py, by its full path. The
    // python3 found through env, which runs the plain count, may be another one without Biopython.
    const bool bio = testsupport::run("/usr/bin/python3", {"/usr/bin/python3", "-c", "import Bio.Nexus"}, {}, "/")
                         .status == 0;
    if (!testsupport::need(bio, "Bio.Nexus of /usr/bin/python3 (Debian's python3-biopython)") ||
        !testsupport::need_tool({"iqtree2"}))
        return;
    testsupport::TempDir dir;
    const std::string script = testsupport::source("tests/tarnovek/indel_count.py");
    // Prints the numbers of taxa and characters with the data type, then the character labels in
    // index order on one line, then a line per taxon: name, tab, scores. The last part has the
    // form of the plain count's --matrix output, so the two compare line by line.
    const std::string reader = "import sys\n"
                               "from Bio.Nexus import Nexus\n"
                               "n = Nexus.Nexus(sys.argv[1])\n"
                               "print(n.ntax, n.nchar, n.datatype)\n"
                               "print(' '.join(n.charlabels[i] for i in range(n.nchar)))\n"
                               "for t in n.taxlabels:\n"
                               "    print(t + '\\t' + str(n.matrix[t]))\n";
    testsupport::write_file(dir / "read.py", reader);
    for (const char *name : {"ef1a", "rrn18s"}) {
        SCOPED_TRACE(name);
        const std::string ali = testsupport::source(std::string("examples/seq/") + name + ".ali");
        testsupport::RunResult nexus = tarnovek(dir, {"--indels", "--format", "nexus", ali});
        testsupport::RunResult phylip = tarnovek(dir, {"--indels", "--format", "phylip", ali});
        testsupport::RunResult table = tarnovek(dir, {"--indels", ali});
        ASSERT_EQ(nexus.status, 0) << nexus.err;
        ASSERT_EQ(phylip.status, 0) << phylip.err;
        testsupport::write_file(dir / (std::string(name) + ".nex"), nexus.out);
        testsupport::write_file(dir / (std::string(name) + ".phy"), phylip.out);

        testsupport::RunResult read =
            testsupport::run("/usr/bin/python3", {"/usr/bin/python3", dir / "read.py", dir / (std::string(name) + ".nex")},
                             {}, dir.path);
        ASSERT_EQ(read.status, 0) << read.err;
        testsupport::RunResult plain =
            testsupport::run("/usr/bin/env", {"/usr/bin/env", "python3", script, "--matrix", ali}, {}, dir.path);
        ASSERT_EQ(plain.status, 0) << plain.err;
        std::vector<std::string> got = lines_of(read.out), want = lines_of(plain.out);
        const std::vector<std::string> rows = rows_of(table.out);
        // The reader prints two lines ahead of the taxa, the dimensions and the labels, hence the
        // + 2 here and in got[i + 2] below.
        ASSERT_EQ(got.size(), want.size() + 2);
        EXPECT_EQ(got[0], std::to_string(want.size()) + " " + std::to_string(rows.size()) + " standard");
        std::string labels;
        // Builds the expected labels from the table's start and end: a row that begins 22, 23
        // gives cols_22_23. This ties the order of the matrix's characters to the order of the
        // table's rows.
        for (const std::string &row : rows) {
            std::string start = row.substr(0, row.find('\t')), rest = row.substr(row.find('\t') + 1);
            labels += (labels.empty() ? "cols_" : " cols_") + start + "_" + rest.substr(0, rest.find('\t'));
        }
        EXPECT_EQ(got[1], labels);
        for (size_t i = 0; i < want.size(); i++)
            EXPECT_EQ(got[i + 2], want[i]);
        // The relaxed PHYLIP matrix: the same rows.
        std::vector<std::string> phy = lines_of(phylip.out);
        // The first line holds the dimensions, so sequence i is on line i + 1.
        ASSERT_EQ(phy.size(), want.size() + 1);
        for (size_t i = 0; i < want.size(); i++) {
            // Only the beginning and the end of the PHYLIP line are compared, the name and the
            // scores, which leaves the padding between them free.
            std::string w = want[i].substr(0, want[i].find('\t')), scores = want[i].substr(want[i].find('\t') + 1);
            EXPECT_EQ(phy[i + 1].substr(0, w.size()), w);
            EXPECT_EQ(phy[i + 1].substr(phy[i + 1].size() - scores.size()), scores);
        }

        for (const char *ext : {".nex", ".phy"}) {
            // This path is also the prefix of IQ-TREE's output files (-pre), so the .nex and .phy
            // runs write different ones and the tree is found at in + ".treefile". One thread and
            // a fixed seed keep the run repeatable.
            const std::string in = dir / (std::string(name) + ext);
            testsupport::RunResult iq = testsupport::run(
                "/usr/bin/env", {"/usr/bin/env", "iqtree2", "-s", in, "-st", "BIN", "-m", "JC2", "-fast", "-redo", "-quiet", "-nt", "1",
                            "-seed", "1", "-pre", in}, {}, dir.path, "", 120);
            EXPECT_EQ(iq.status, 0) << ext << iq.out << iq.err;
            // A missing tree file becomes an empty string, so the failure shows as taxa not found,
            // after the status check has printed what IQ-TREE said.
            std::string tree = testsupport::exists(in + ".treefile") ? testsupport::read_file(in + ".treefile") : "";
            for (const std::string &row : want)
                EXPECT_NE(tree.find(row.substr(0, row.find('\t'))), std::string::npos) << ext << " " << row << "\n" << tree;
        }
    }
}

// The walk's sites in a table: the counts and consensus strings of the
// report (walk_report.out holds those of sites 3 and 7) and the group match
// of both sides, the undetermined species left out.
TEST(Indels, SitesOfTheWalk)
{
    testsupport::TempDir dir;
    // At position 3 the two mammals have G and the other three a gap. At position 4 only
    // Caenorhabditis has a residue. Position 7 has no residue at all: four gaps and the ? of
    // Drosophila.
    testsupport::write_file(dir / "v4.ali", "#RNA 18S\n#Eukaryota, V4\n"
                                            ">Homo sapiens\nACG-TA-\n"
                                            ">Mus musculus\nACG-TA-\n"
                                            ">Drosophila melanogaster\nAC--?A?\n"
                                            ">Apis mellifera\nAT--CA-\n"
                                            ">Caenorhabditis elegans\nGC-GC--\n");
    testsupport::write_file(dir / "v.fra", "v4 frame\n((Mammalia:1,Insecta:1)Animals:1,Nematoda:1)R:0;\n");
    testsupport::write_file(dir / "v.nom", "Homo sapiens,Mammalia\nMus musculus,Mammalia\n"
                                           "Drosophila melanogaster,Insecta\nApis mellifera,Insecta\n"
                                           "Caenorhabditis elegans,Nematoda\n");
    testsupport::RunResult r = tarnovek(dir, {"--sites", "--frame", "v.fra", "--groups", "v.nom", "v4.ali"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).at(0), "file\tposition\tresidues\tgaps\tresidue_groups\tgap_groups\tgroup_residues\t"
                                     "misfits_residues\tgroup_gaps\tmisfits_gaps\tconsensus_residues\tconsensus_gaps\t"
                                     "species_residues");
    // At position 3 the gap side is both insects and Caenorhabditis: Insecta lacks the last, 1
    // misfit, where R would take in the two mammals, 2 misfits. The consensus is that of each
    // side's own species: at column 5 the mammals' T is written U, while the gap side has ?, C and
    // C and gives C. At position 7 the residue side is empty, so its group, misfits, consensus and
    // species are empty fields.
    const std::vector<std::string> want = {
        "3\t2\t3\t1\t2\tMammalia\t0\tInsecta\t1\tACG*UA*\tAC**CA*\tHomo sapiens,Mus musculus",
        "4\t1\t4\t1\t2\tNematoda\t0\tAnimals\t0\tGC*GC**\tAC**UA*\tCaenorhabditis elegans",
        "7\t0\t5\t0\t3\t\t\tR\t0\t\tAC**UA*\t",
    };
    EXPECT_EQ(rows_of(r.out), want);
}

// Aligned FASTA (several lines a sequence, lower case) is read as its ALI
// twin, directly or through --to-ali; sequences of unequal length refused.
TEST(Indels, AlignedFastaReadAndConverted)
{
    testsupport::TempDir dir;
    const std::vector<std::string> rows = {"AC--GTTA", "AC--GTTA", "ACGTG-TA", "ACGTG-TA", "A?GTGTTA", "ACG--TTA"};
    std::string fasta;
    // The break after three characters falls inside the gap of the first two rows: ac- on one
    // line, -gtta on the next. The reader has to join the lines before it looks for runs. The cast
    // is needed because tolower is undefined for negative char values.
    for (size_t i = 0; i < rows.size(); i++) {
        std::string low = rows[i];
        for (char &c : low)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        fasta += ">s" + std::to_string(i + 1) + "\n" + low.substr(0, 3) + "\n" + low.substr(3) + "\n";
    }
    testsupport::write_file(dir / "x.fasta", fasta);
    testsupport::write_file(dir / "twin.ali", ali(rows));
    testsupport::write_file(dir / "f.fra", frame4);
    testsupport::write_file(dir / "g.nom", nom6);
    const std::vector<std::string> groups = {"--frame", "f.fra", "--groups", "g.nom"};
    // Returns rows without the file column, so the tables of x.fasta, twin.ali and x.ali can be
    // compared directly.
    auto table = [&](const std::string &file) {
        std::vector<std::string> a = {"--indels"};
        a.insert(a.end(), groups.begin(), groups.end());
        a.push_back(file);
        testsupport::RunResult r = tarnovek(dir, a);
        EXPECT_EQ(r.status, 0) << file << r.err;
        return rows_of(r.out);
    };
    const std::vector<std::string> twin = table("twin.ali");
    // The three are 3 to 4 (s1, s2), 4 to 5 (s6) and 6 (s3, s4). Checking the number first keeps
    // the comparisons below from passing on empty tables.
    EXPECT_EQ(twin.size(), 3u);
    EXPECT_EQ(table("x.fasta"), twin);

    testsupport::RunResult r = tarnovek(dir, {"--to-ali", "x.fasta"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(testsupport::exists(dir / "x.ali"));
    std::vector<std::string> made = lines_of(testsupport::read_file(dir / "x.ali"));
    // Two # lines, then a name line and a single sequence line for each of the six sequences: 14
    // lines. The sequence is back in upper case and on one line.
    ASSERT_EQ(made.size(), 2 + 2 * rows.size());
    EXPECT_EQ(made[0], "#nucleotide alignment of 6 sequences, 8 columns");
    EXPECT_EQ(made[1], "#converted by tarnovek --to-ali from the aligned FASTA file x.fasta");
    EXPECT_EQ(made[2], ">s1");
    EXPECT_EQ(made[3], "AC--GTTA");
    EXPECT_EQ(table("x.ali"), twin);
    // The window's batch run takes it as an ALI file.
    EXPECT_EQ(tarnovek(dir, {"x.ali"}, {{"NARV", dir.path}, {"NARVEXE", dir.path}}).status, 0);

    // Refusals: the .ali there already, unequal lengths; each names its file.
    struct Case {
        const char *what;
        std::string file, content, message;
    };
    // The first case needs the x.ali made by the conversion above; the loop rewrites x.fasta with
    // the same content, so the existing .ali is the only reason to refuse. In the second, b is
    // compared with the first sequence, and the message gives both lengths, 3 and 4.
    const Case cases[] = {
        {"the .ali exists", "x.fasta", fasta, "tarnovek: x.fasta: x.ali exists already; it is left as it is\n"},
        {"unequal lengths", "u.fasta", ">a\nACGT\n>b\nACG\n",
         "tarnovek: u.fasta: The sequence of b has 3 characters, that of a 4: the sequences of an aligned FASTA "
         "file must have the same length\n"},
        {"a character of no alphabet", "j.fasta", ">a\nACGT\n>b\nAC!T\n",
         "tarnovek: j.fasta: Character ! is not a base (b)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::write_file(dir / c.file, c.content);
        r = tarnovek(dir, {"--to-ali", c.file});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
    }
    // made was read before the refusals, so this shows that the refused conversion did not change
    // the file. The next check shows that unequal lengths leave no .ali behind.
    EXPECT_EQ(made, lines_of(testsupport::read_file(dir / "x.ali"))); // left as it was
    EXPECT_FALSE(testsupport::exists(dir / "u.ali"));
}

// An alignment without any indel character: an empty table, and matrices
// of no character that name every sequence.
TEST(Indels, NoCharacterAnEmptyTableAndMatrix)
{
    testsupport::TempDir dir;
    // Both gaps here touch an end of their row, so they are missing data and make no character.
    testsupport::write_file(dir / "x.ali", ali({"ACGT", "-CGT", "ACG-"}));
    testsupport::RunResult table = tarnovek(dir, {"--indels", "x.ali"});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(lines_of(table.out).size(), 1u) << table.out;
    testsupport::RunResult phylip = tarnovek(dir, {"--indels", "--format", "phylip", "x.ali"});
    EXPECT_EQ(phylip.status, 0) << phylip.err;
    // The dimensions are still given, 3 sequences and 0 characters, and each name keeps its two
    // spaces of padding with no scores after it.
    EXPECT_EQ(phylip.out, "3 0\ns1  \ns2  \ns3  \n");
    testsupport::RunResult nexus = tarnovek(dir, {"--indels", "--format", "nexus", "x.ali"});
    EXPECT_EQ(nexus.status, 0) << nexus.err;
    EXPECT_NE(nexus.out.find("DIMENSIONS NCHAR=0;\n"), std::string::npos) << nexus.out;
    EXPECT_NE(nexus.out.find("  MATRIX\ns1  \ns2  \ns3  \n  ;\nEND;\n"), std::string::npos) << nexus.out;
}

TEST(Indels, ExitStatusesAndMessages)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir / "a.ali", ali({"AC--GT", "ACGTGT"}));
    testsupport::write_file(dir / "bad.ali", "no header\n");
    testsupport::write_file(dir / "u.fasta", ">a\nACGT\n>b\nACG\n");
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int status;
        std::string err_has; // a part of standard error
        size_t rows;         // table rows, header included
    };
    // a.ali has one character and is given twice, so the first case expects the header and two
    // rows, although three other files fail between and after. Status 1 goes with a file that
    // cannot be read, status 2 with a wrong command line. A failed alignment still leaves the
    // header, 1 line, while a wrong command line or a missing frame prints no table, 0 lines.
    const Case cases[] = {
        {"a failed file, the others still done", {"--indels", "a.ali", "bad.ali", "none.ali", "u.fasta", "a.ali"}, 1,
         "tarnovek: bad.ali: First line does not begin with #\n", 3},
        {"a file that is not there is named", {"--indels", "none.ali"}, 1, "none.ali", 1},
        {"no file", {"--indels"}, 2, "--indels needs at least one file", 0},
        {"an unknown option", {"--indels", "--fast", "a.ali"}, 2, "unknown option --fast", 0},
        {"an unknown format", {"--indels", "--format", "csv", "a.ali"}, 2, "unknown format csv", 0},
        {"one matrix at a time", {"--indels", "--format", "nexus", "a.ali", "a.ali"}, 2, "give one file", 0},
        {"an option without its value", {"--sites", "a.ali", "--frame"}, 2, "--frame needs a value", 0},
        {"--format is for --indels", {"--sites", "--format", "nexus", "a.ali"}, 2, "unknown option --format", 0},
        {"a frame given that is not there", {"--indels", "--frame", "no.fra", "a.ali"}, 1, "no.fra", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::RunResult r = tarnovek(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Only a part of the message is looked for, so other text on standard error, such as the
        // note about empty group columns, does not matter here.
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        EXPECT_EQ(lines_of(r.out).size(), c.rows) << r.out;
    }
    // Nothing is written beside the files, and no report file is made.
    EXPECT_EQ(testsupport::names_in(dir.path), (std::vector<std::string>{"a.ali", "bad.ali", "u.fasta"}));
}
