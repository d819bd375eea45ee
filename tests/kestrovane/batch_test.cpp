// kestrovane run in batch mode in scratch folders: the real outputs of
// PHYLIP, PhyML and TREE-PUZZLE, and of today's IQ-TREE 2, FastTree, RAxML,
// PhyML and MrBayes, against conversions made independently with Bio.Phylo
// (fixtures/expected, fixtures/today/expected), and the faults of the inputs.
#include "need_tool.h"
#include "proc.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <map>
#include <regex>

using namespace testsupport;

namespace {

// The name may carry folders, as in "today/expected/" plus an output's name. The file is read from
// the source tree, so a run in a scratch folder cannot alter what it is compared with.
std::string fixture(const std::string &name)
{
    return read_file(source("tests/kestrovane/fixtures/" + name));
}

// Runs the program with the scratch folder as its working directory, so the arguments and the
// names in its messages are relative to that folder. The program's path goes in as argv[0], ahead
// of args. The environment is the one make_narv_tree gives for the same folder. A fsize_limit of
// -1 sets no cap; otherwise it is the largest file, in bytes, the run may write.
RunResult kestrovane(const TempDir &dir, const std::vector<std::string> &args, long fsize_limit = -1)
{
    std::vector<std::string> argv = {bin("kestrovane")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(bin("kestrovane"), argv, make_narv_tree(dir.path), dir.path, "", 60, fsize_limit);
}

// The mask can be read only by setting it, so 022 is set for a moment and the earlier value put
// back at once. A file created by another thread between the two calls would take the 022 mask.
mode_t test_umask()
{
    mode_t m = ::umask(022);
    ::umask(m);
    return m;
}

// The first comment line is carried to the head of each output, the second, which announces the
// species, is not. The three names are longer than 10 characters, so a tree can give either the
// whole name or its first 10: Homo_sapie, Pan_troglo, Gorilla_go.
const char *const LIST = "#list comment\n#Here is the list of the 3 species used:\n"
                         "Homo_sapiens\nPan_troglodytes\nGorilla_gorilla\n";

} // namespace

// Converts the fixture folder + file beside the list (as stem.nbs) and finds
// its trees, and only they, as folder/expected/ holds them.
static void expect_real_outputs(const std::string &folder, const std::string &file, const std::string &list, int trees)
{
    SCOPED_TRACE(file);
    TempDir dir;
    // The stem ends at the first full stop, not the last: mrbayes.con.tre gives mrbayes, and its
    // list must therefore be written as mrbayes.nbs to be found.
    std::string stem = file.substr(0, file.find('.'));
    write_file(dir / file, fixture(folder + file));
    write_file(dir / (stem + ".nbs"), fixture(folder + list));
    RunResult r = kestrovane(dir, {file});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> made = files_ending(dir.path, ".arb");
    // The count catches an output that is missing, which the loop below would not, since it goes
    // through the names that were made. A failed ASSERT leaves this helper alone, so the caller
    // goes on with its next file.
    ASSERT_EQ(int(made.size()), trees);
    for (const std::string &name : made)
        EXPECT_EQ(read_file(dir / name), fixture(folder + "expected/" + name)) << name;
}

TEST(BatchTrees, RealOutputsOfTheOutsidePrograms)
{
    // Each number is how many trees the file holds and so how many outputs must appear. Seven
    // programs' files share one species list, copied beside each under the file's own stem.
    for (auto [file, trees] : std::vector<std::pair<const char *, int>>{
             {"dnapars.tre", 1}, {"dnapars_ties.tre", 46}, {"neighbor.tre", 1}, {"protpars.tre", 1},
             {"phyml.tre", 1}, {"puzzle.tre", 1}, {"consense.tre", 1}})
        expect_real_outputs("", file, "taxa.nbs", trees);
}

// The programs of today keep the full names, here of the 18S example, where
// Drosophila_melanogaster and Drosophila_simulans share their first 10
// characters; MrBayes writes NEXUS (a consensus tree, and the sampled trees).
TEST(BatchTrees, RealOutputsOfTodaysPrograms)
{
    // mrbayes_run.t is recognised by its ending .t and gives 11 outputs, one for each sampled
    // tree, while the consensus file gives a single one without a number.
    for (auto [file, trees] : std::vector<std::pair<const char *, int>>{
             {"iqtree.tre", 1}, {"fasttree.tre", 1}, {"raxml.tre", 1}, {"raxml_labels.tre", 1},
             {"phyml.tre", 1}, {"mrbayes.con.tre", 1}, {"mrbayes_run.t", 11}})
        expect_real_outputs("today/", file, "rrn18s.nbs", trees);
}

TEST(BatchTrees, ManyTreesAreNumberedFromZero)
{
    TempDir dir;
    write_file(dir / "data.tre", fixture("dnapars_ties.tre"));
    write_file(dir / "data.nbs", fixture("taxa.nbs"));
    ASSERT_EQ(kestrovane(dir, {"data.tre"}).status, 0);
    // The places checked below rest on the names being sorted. A number below 10 is padded with an
    // underscore, and digits sort before the underscore, so data10 to data45 take places 0 to 35
    // and data_0 to data_9 places 36 to 45.
    std::vector<std::string> made = files_ending(dir.path, ".arb");
    ASSERT_EQ(made.size(), 46u);
    EXPECT_EQ(made[0], "data10.arb");
    EXPECT_EQ(made[35], "data45.arb");
    EXPECT_EQ(made[36], "data_0.arb");
    EXPECT_EQ(made[45], "data_9.arb");
}

// Allowed fewer open files than it has outputs, a run puts them in place a
// part at a time (the outputs of each part flushed together) and loses
// nothing, onto new outputs and over earlier ones (each held open until its
// replacement has its name: two descriptors a file, which the parts leave
// room for). Allowed 40 files, a group holds 16 at most; allowed 200, 136.
TEST(BatchTrees, MoreOutputsThanOpenFiles)
{
    // Each case has more outputs than one group can hold: 46 in groups of at most 16 need three
    // groups or more, and so do 300 in groups of at most 136. A case added here must keep outputs
    // above open_files to test anything.
    struct Case {
        const char *what;
        int open_files;
        std::string tree, list;
        size_t outputs;
    };
    std::string many;
    // Neighbouring trees differ in shape, odd numbers grouping Homo with Pan and even ones Pan
    // with Gorilla. An output written under the name of the tree next to it would therefore show
    // up when the contents are compared.
    for (int i = 0; i < 300; i++)
        many += i % 2 ? "((Homo_sapie,Pan_troglo),Gorilla_go);\n" : "((Pan_troglo,Gorilla_go),Homo_sapie);\n";
    const Case cases[] = {
        {"46 ties of dnapars, 40 open files", 40, fixture("dnapars_ties.tre"), fixture("taxa.nbs"), 46},
        {"300 trees, 200 open files", 200, many, LIST, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The run in whole has no limit set by the test and serves as the reference; the runs in
        // parts start from the same two files and must end with the same outputs.
        TempDir whole, parts;
        for (const TempDir *dir : {&whole, &parts}) {
            write_file(*dir / "data.tre", c.tree);
            write_file(*dir / "data.nbs", c.list);
        }
        ASSERT_EQ(kestrovane(whole, {"data.tre"}).status, 0);
        // The shell lowers its own limit and then becomes the program through exec, so the program
        // inherits it. Without -S, ulimit lowers the hard limit too, so an ordinary process cannot
        // raise it again. $0 is the first argument after the command text, here the program's
        // path, quoted in case it holds spaces.
        const std::string limited = "ulimit -n " + std::to_string(c.open_files) + " && exec \"$0\" data.tre";
        // Both passes use the same folder: the first creates the outputs, the second finds them
        // there and has to replace them, which needs the second descriptor for each file.
        for (const char *outputs : {"new outputs", "earlier outputs"}) {
            SCOPED_TRACE(outputs);
            RunResult r = run("/bin/sh", {"sh", "-c", limited, bin("kestrovane")}, make_narv_tree(parts.path),
                              parts.path);
            ASSERT_EQ(r.status, 0) << r.err;
        }
        std::vector<std::string> made = files_ending(parts.path, ".arb");
        // The lists of names are compared before the contents, since the loop below reads in whole
        // each name found in parts.
        ASSERT_EQ(made, files_ending(whole.path, ".arb"));
        ASSERT_EQ(made.size(), c.outputs);
        for (const std::string &name : made)
            EXPECT_EQ(read_file(parts / name), read_file(whole / name)) << name;
        for (const std::string &name : names_in(parts.path))
            EXPECT_NE(name[0], '.') << "a temporary file is left: " << name;
    }
}

TEST(BatchConsensus, RealListingOfConsense)
{
    TempDir dir;
    write_file(dir / "boot.out", fixture("consense.out"));
    write_file(dir / "boot.nbs", fixture("taxa.nbs"));
    RunResult r = kestrovane(dir, {"boot.out"});
    EXPECT_EQ(r.status, 0);
    // A listing that converts well still says this line on the error output, so an empty r.err is
    // not the sign of success here as it is for tree files.
    EXPECT_EQ(r.err, "There is one list of grouping of species in the file boot.out\n");
    EXPECT_EQ(read_file(dir / "boot.grp"), fixture("expected/consense.grp"));
}

namespace {

// One run in a scratch folder of its own. Of the outputs, run_cases looks just at the names listed
// in made, so an output whose absence matters has to be listed there with "-".
struct BatchCase {
    const char *what;
    std::map<std::string, std::string> files; // written before the run
    std::vector<std::string> args;
    // A run that merely warned ends with 1 as well as one that stopped: a tree with an unknown
    // name has its output written and still expects 1.
    int status;
    std::string err; // regular expression when it begins with "~"
    std::map<std::string, std::string> made; // expected content; "-" for a file that must not exist
};

// Runs each case in a new folder: writes its files, runs the program once on args, then compares
// the status, the messages and the listed outputs. The checks are EXPECTs, so one failing case
// does not hide the next, and SCOPED_TRACE puts the case's what in the failure text.
void run_cases(const std::vector<BatchCase> &cases)
{
    for (const BatchCase &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto &[name, content] : c.files) {
            // A name may lie in a folder, which must exist before the file is written:
            // "v1.2/data.tre" makes v1.2 first. Cutting at the last slash keeps a longer chain of
            // folders whole.
            size_t slash = name.rfind('/');
            if (slash != std::string::npos)
                make_dirs(dir / name.substr(0, slash));
            write_file(dir / name, content);
        }
        RunResult r = kestrovane(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        // The "~" is cut off before the rest is taken as a regular expression. The search accepts
        // a match anywhere in the text, so a case that means the beginning has to say ^ itself.
        // Without the mark the whole text must be equal.
        if (!c.err.empty() && c.err[0] == '~')
            EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err.substr(1)))) << r.err;
        else
            EXPECT_EQ(r.err, c.err);
        // An absent file is compared as the text "(missing)", so the failure shows which content
        // was expected instead of depending on what reading an absent file does.
        for (const auto &[name, content] : c.made) {
            if (content == "-")
                EXPECT_FALSE(exists(dir / name)) << name;
            else
                EXPECT_EQ(exists(dir / name) ? read_file(dir / name) : "(missing)", content) << name;
        }
    }
}

} // namespace

TEST(BatchTrees, InputsAndTheirFaults)
{
    // What ((Homo_sapie,Pan_troglo),Gorilla_go) becomes: full names, and 1.0 on each branch
    // because the input gives no lengths. Where a tree does give lengths they are written with
    // five decimals, 0.5 as 0.50000.
    const std::string tree = "((Homo_sapiens:1.0,Pan_troglodytes:1.0):1.0,Gorilla_gorilla:1.0);\n";
    // With its # the comment line is 201 characters long. Cut at 160 it keeps the # and 159 of the
    // letters, hence the substr(0, 159) in the expected output.
    std::string c200(200, 'c');
    // The output names depend on the number of trees: one tree gives x.arb, several give x_0.arb,
    // x_1.arb and so on. This holds when the run stops early too: with an unclosed bracket in the
    // second tree, the first is still expected as x_0.arb. In the fatal cases the outputs that
    // must not exist are listed with "-".
    run_cases({
        {"comments of the list and of each tree, in order",
         {{"x.tre", "[first](Homo_sapie,Pan_troglo);\n[ second ]\n(Pan_troglo,\nGorilla_go)[0.5];\n"},
          {"x.nbs", LIST}},
         {"x.tre"}, 0, "",
         {{"x_0.arb", "#list comment\n#first\n(Homo_sapiens:1.0,Pan_troglodytes:1.0);\n"},
          {"x_1.arb", "#list comment\n# second \n(Pan_troglodytes:1.0,Gorilla_gorilla:1.0);\n"}}},
        // Enough trees to be converted after their reading: those on a line
        // of their own are taken where they lie in the file read, the
        // others once put together.
        {"trees on one line and over several, both line breaks, the last tree without one",
         {{"x.tre", "(Homo_sapie,Pan_troglo);\n(Pan_troglo,\nGorilla_go);\n[c](Gorilla_go,Homo_sapie);\r\n"
                    "(Homo_sapie,(Pan_troglo,\r\nGorilla_go));\r\n(Pan_troglo:0.5,Homo_sapie:1);"},
          {"x.nbs", LIST}},
         {"x.tre"}, 0, "",
         {{"x_0.arb", "#list comment\n(Homo_sapiens:1.0,Pan_troglodytes:1.0);\n"},
          {"x_1.arb", "#list comment\n(Pan_troglodytes:1.0,Gorilla_gorilla:1.0);\n"},
          {"x_2.arb", "#list comment\n#c\n(Gorilla_gorilla:1.0,Homo_sapiens:1.0);\n"},
          {"x_3.arb", "#list comment\n(Homo_sapiens:1.0,(Pan_troglodytes:1.0,Gorilla_gorilla:1.0):1.0);\n"},
          {"x_4.arb", "#list comment\n(Pan_troglodytes:0.50000,Homo_sapiens:1.00000);\n"}}},
        {"a comment line cut at 160 characters keeps its line break",
         {{"x.tre", "((Homo_sapie,Pan_troglo),Gorilla_go);\n"},
          {"x.nbs", "#" + c200 + "\n#Here is the list of the 3 species used:\nHomo_sapiens Pan_troglodytes Gorilla_gorilla\n"}},
         {"x.tre"}, 0, "", {{"x.arb", "#" + c200.substr(0, 159) + "\n" + tree}}},
        {"line breaks of another system", {{"x.tre", "((Homo_sapie,\r\nPan_troglo),Gorilla_go);\r\n"}, {"x.nbs", LIST}},
         {"x.tre"}, 0, "", {{"x.arb", "#list comment\n" + tree}}},
        {"the nbm list", {{"x.tre", "((Homo_sapie,Pan_troglo),Gorilla_go);\n"}, {"x.nbm", LIST}}, {"x.tre"}, 0, "",
         {{"x.arb", "#list comment\n" + tree}}},
        {"no species list", {{"x.tre", "(A,B);\n"}}, {"x.tre"}, 1, "The file x.nbm (or nbs) does not exist\n",
         {{"x.arb", "-"}}},
        {"no tree", {{"x.tre", "nothing here\n"}, {"x.nbs", LIST}}, {"x.tre"}, 1, "There is no trees in file x.tre\n",
         {{"x.arb", "-"}}},
        {"a bracket that does not close: the trees before it stay",
         {{"x.tre", "(Homo_sapie,Pan_troglo)[0.5];\n(Homo_sapie,[Pan_troglo);\n"}, {"x.nbs", LIST}}, {"x.tre"}, 1,
         "Not able to interpret [ at line: (Homo_sapie,[Pan_troglo);\n\n\n",
         {{"x_0.arb", "#list comment\n(Homo_sapiens:1.0,Pan_troglodytes:1.0);\n"}, {"x_1.arb", "-"}}},
        {"a bracket that does not close after trees whose conversion was put off: they stay",
         {{"x.tre", "(Homo_sapie,Pan_troglo);\n(Pan_troglo,Gorilla_go);\n(Gorilla_go,\nHomo_sapie);\n"
                    "(Homo_sapie,Gorilla_go);\n(Homo_sapie,[Pan_troglo);\n(Pan_troglo,Homo_sapie);\n"},
          {"x.nbs", LIST}},
         {"x.tre"}, 1, "Not able to interpret [ at line: (Homo_sapie,[Pan_troglo);\n\n\n",
         {{"x_0.arb", "#list comment\n(Homo_sapiens:1.0,Pan_troglodytes:1.0);\n"},
          {"x_1.arb", "#list comment\n(Pan_troglodytes:1.0,Gorilla_gorilla:1.0);\n"},
          {"x_2.arb", "#list comment\n(Gorilla_gorilla:1.0,Homo_sapiens:1.0);\n"},
          {"x_3.arb", "#list comment\n(Homo_sapiens:1.0,Gorilla_gorilla:1.0);\n"},
          {"x_4.arb", "-"}, {"x_5.arb", "-"}}},
        {"trees that end with the outermost label or length, after a count line",
         {{"x.tre", "2\n(Homo_sapie:0.1,Pan_troglo:0.2):0.0;\n(Pan_troglo,Gorilla_go)root;\n"}, {"x.nbs", LIST}},
         {"x.tre"}, 0, "",
         {{"x_0.arb", "#list comment\n(Homo_sapiens:0.10000,Pan_troglodytes:0.20000);\n"},
          {"x_1.arb", "#list comment\n(Pan_troglodytes:1.0,Gorilla_gorilla:1.0);\n"}}},
        {"an identifier missing from the list is named",
         {{"x.tre", "(Homo_sapie,Strangerxy);\n"}, {"x.nbs", LIST}}, {"x.tre"}, 1,
         "Problem with the authentification of ident_phylip (Strangerxy)\nNo species of x.nbs has the identifier "
         "or the name Strangerxy: the tree keeps Strangerxy (add the species to x.nbs, or give the tree the name of "
         "the list)\n",
         {{"x.arb", "#list comment\n(Homo_sapiens:1.0,Strangerxy:1.0);\n"}}},
        {"brackets inside a tree are dropped, a weight after it ends it",
         {{"x.tre", "(Homo_sapie:0.1[&a=1],(Pan_troglo:0.2[90],Gorilla_go:0.3)[95]:0.05)[0.5];\n"}, {"x.nbs", LIST}},
         {"x.tre"}, 0, "",
         {{"x.arb", "#list comment\n(Homo_sapiens:0.10000,(Pan_troglodytes:0.20000,Gorilla_gorilla:0.30000):0.05000);\n"}}},
        {"full names and short identifiers in one tree",
         {{"x.tre", "((Homo_sapiens:0.1,Pan_troglo:0.2):0.05,Gorilla_gorilla:0.3);\n"}, {"x.nbs", LIST}}, {"x.tre"}, 0,
         "", {{"x.arb", "#list comment\n((Homo_sapiens:0.10000,Pan_troglodytes:0.20000):0.05000,Gorilla_gorilla:0.30000);\n"}}},
        {"lengths beyond the float range or not a number",
         {{"x.tre", "((Homo_sapiens:1e39,Pan_troglodytes:-1e39):nan,Gorilla_gorilla:0.3);\n"}, {"x.nbs", LIST}},
         {"x.tre"}, 1,
         "The branch length \"1e39\" is not a number: 0.00000 is written\n"
         "The branch length \"-1e39\" is not a number: 0.00000 is written\n"
         "The branch length \"nan\" is not a number: 0.00000 is written\n",
         {{"x.arb", "#list comment\n((Homo_sapiens:0.00000,Pan_troglodytes:0.00000):0.00000,Gorilla_gorilla:0.30000);\n"}}},
        {"a counted tree that never closes", {{"x.tre", "[ ); ]\n(Homo_sapie,Pan_troglo\n"}, {"x.nbs", LIST}},
         {"x.tre"}, 1, "The file x.tre ends before the end of tree #1\n", {{"x.arb", "-"}}},
        {"an input that does not exist", {{"y.nbs", LIST}}, {"y.tre"}, 1, "The file y.tre does not exist\n",
         {{"y.arb", "-"}}},
        {"an input that does not exist, without a list", {}, {"nothere.tre"}, 1,
         "The file nothere.tre does not exist\n", {}},
        {"a listing that does not exist", {}, {"nothere.out"}, 1, "The file nothere.out does not exist\n",
         {{"nothere.grp", "-"}}},
        {"a name with neither extension converts nothing and says so",
         {{"notes.txt", "(A,B);\n"}, {"notes.nbs", LIST}}, {"notes.txt"}, 1,
         "kestrovane: notes.txt: nothing to convert: a name containing .tre, or ending in .t, .nwk, .newick, "
         ".raxml.bestTree, .raxml.support, .raxml.bootstraps, .raxml.mlTrees, .contree or .ufboot, is converted as "
         "a tree file, one containing .out as a consensus listing\n",
         {{"notes.arb", "-"}, {"notes.grp", "-"}}},
        {"a name of control characters is shown in caret notation", {}, {"a\rb\x1b"}, 1,
         "~^kestrovane: a\\^Mb\\^\\[: nothing to convert", {}},
        {"both conversions, trees first", {{"r.out.tre", "(Homo_sapie,Pan_troglo);\n"}, {"r.nbs", LIST}},
         {"r.out.tre"}, 1, "This file, r.out.tre, does not contain consensus tree\n",
         {{"r.arb", "#list comment\n(Homo_sapiens:1.0,Pan_troglodytes:1.0);\n"}, {"r.grp", "-"}}},
        {"a full stop in a folder name", {{"v1.2/data.tre", "(Homo_sapie,Pan_troglo);\n"}, {"v1.2/data.nbs", LIST}},
         {"v1.2/data.tre"}, 0, "", {{"v1.2/data.arb", "#list comment\n(Homo_sapiens:1.0,Pan_troglodytes:1.0);\n"}}},
        {"a file name longer than 19 characters",
         {{"a_rather_long_name_of_trees.tre", "(Homo_sapie,Pan_troglo);\n"}, {"a_rather_long_name_of_trees.nbs", LIST}},
         {"a_rather_long_name_of_trees.tre"}, 0, "",
         {{"a_rather_long_name_of_trees.arb", "#list comment\n(Homo_sapiens:1.0,Pan_troglodytes:1.0);\n"}}},
    });
}

// Several files: each converted in turn with the messages and outputs of a
// run on it alone, whatever the files before it did (a warning, a name that
// converts nothing, a fatal error); a line names each file that gave a
// warning or failed, and the end of the run all of them, with status 1.
TEST(BatchTrees, SeveralFilesEachAsIfAlone)
{
    // Each stem has its own list, so no file's conversion touches another's outputs. b.tre has a
    // name unknown to the list and gives a warning; c.tre has an unclosed bracket in its second
    // tree and is fatal after one good tree. notes.txt and nothere.tre, used as arguments below,
    // are left out on purpose.
    const std::map<std::string, std::string> files = {
        {"a.tre", "(Homo_sapie,Pan_troglo);\n"},
        {"a.nbs", LIST},
        {"b.tre", "(Homo_sapie,Strangerxy);\n"},
        {"b.nbs", LIST},
        {"c.tre", "(Homo_sapie,Pan_troglo);\n(Homo_sapie,[Pan_troglo);\n"},
        {"c.nbs", LIST},
        {"d.nwk", "((Homo_sapie:0.1,Pan_troglo:0.2):0.05,Gorilla_go:0.3);\n"},
        {"d.nbs", LIST},
    };
    struct Case {
        const char *what;
        std::vector<std::string> args;
        // In the order of args, because the closing line of the run names the files in that order.
        std::vector<std::string> failed;
    };
    const Case cases[] = {
        {"all good", {"a.tre", "d.nwk"}, {}},
        {"a warning, a fatal error and a name that converts nothing between good ones",
         {"b.tre", "a.tre", "c.tre", "notes.txt", "nothere.tre", "d.nwk"},
         {"b.tre", "c.tre", "notes.txt", "nothere.tre"}},
    };
    // Gives both folders the same beginning, so that a difference at the end comes from running
    // the files together and not from what lay there before.
    auto fill = [&](const TempDir &dir) {
        for (const auto &[name, content] : files)
            write_file(dir / name, content);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir alone;
        fill(alone);
        std::string expected;
        // The expected messages are collected by running the program on each argument alone. The
        // text of a fault is thus not repeated here, and a change of wording in the program needs
        // no change in this test.
        for (const std::string &arg : c.args) {
            RunResult r = kestrovane(alone, {arg});
            expected += r.err;
            // A run on one file does not say this line, so it is added after that file's own
            // messages, where the run on several files puts it.
            if (r.status != 0)
                expected += "kestrovane: " + arg + " gave a warning or failed\n";
        }
        // The closing line appears only if some file warned or failed. For the second case it
        // reads "kestrovane: 4 of 6 files gave a warning or failed: b.tre, c.tre, notes.txt,
        // nothere.tre".
        if (!c.failed.empty()) {
            expected += "kestrovane: " + std::to_string(c.failed.size()) + " of " + std::to_string(c.args.size()) +
                        " files gave a warning or failed: ";
            for (size_t k = 0; k < c.failed.size(); k++)
                expected += (k ? ", " : "") + c.failed[k];
            expected += "\n";
        }
        TempDir dir;
        fill(dir);
        RunResult r = kestrovane(dir, c.args);
        EXPECT_EQ(r.status, c.failed.empty() ? 0 : 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, expected);
        // Comparing the names first catches an output that the joint run made and the single runs
        // did not; the loop after it reads just the names from the single runs.
        EXPECT_EQ(files_ending(dir.path, ".arb"), files_ending(alone.path, ".arb"));
        for (const std::string &name : files_ending(alone.path, ".arb"))
            EXPECT_EQ(read_file(dir / name), read_file(alone / name)) << name;
    }
}

// The Newick files of today's programs, known by their names: the species
// list is that of the stem (before the first full stop), the outputs take
// the stem, and those of the trees beside a program's best tree the kind of
// trees too, so that the files of one run of RAxML-NG or IQ-TREE make
// outputs of their own.
TEST(BatchTrees, NewickFilesOfTodaysProgramsByTheirNames)
{
    const std::string one = "((Homo_sapiens:0.1,Pan_troglodytes:0.2):0.05,Gorilla_gorilla:0.3);\n";
    // The first tree is the same as in one, so arb1 is the expected text both of a single output
    // and of the output numbered 0. The second tree swaps Gorilla and Pan, which tells arb2 from
    // arb1.
    const std::string two = one + "((Homo_sapiens:0.1,Gorilla_gorilla:0.2):0.05,Pan_troglodytes:0.3);\n";
    const std::string arb1 =
        "#list comment\n((Homo_sapiens:0.10000,Pan_troglodytes:0.20000):0.05000,Gorilla_gorilla:0.30000);\n";
    const std::string arb2 =
        "#list comment\n((Homo_sapiens:0.10000,Gorilla_gorilla:0.20000):0.05000,Pan_troglodytes:0.30000);\n";
    struct Case {
        std::string input, content;
        std::vector<std::pair<std::string, std::string>> outputs;
    };
    // The number of trees and the kind act separately on the name. x.raxml.support holds one tree
    // and gives x_support.arb; x.raxml.bootstraps holds two and gives x_bootstraps_0.arb and
    // x_bootstraps_1.arb. A best tree, a .treefile and the plain .nwk and .newick add no kind. The
    // .phy in the middle changes nothing, since the stem ends at the first full stop.
    const Case cases[] = {
        {"x.nwk", one, {{"x.arb", arb1}}},
        {"x.newick", two, {{"x_0.arb", arb1}, {"x_1.arb", arb2}}},
        {"x.raxml.bestTree", one, {{"x.arb", arb1}}},
        {"x.phy.raxml.bestTree", one, {{"x.arb", arb1}}},
        {"x.raxml.support", one, {{"x_support.arb", arb1}}},
        {"x.raxml.bootstraps", two, {{"x_bootstraps_0.arb", arb1}, {"x_bootstraps_1.arb", arb2}}},
        {"x.raxml.mlTrees", two, {{"x_mlTrees_0.arb", arb1}, {"x_mlTrees_1.arb", arb2}}},
        {"x.phy.treefile", one, {{"x.arb", arb1}}},
        {"x.phy.contree", one, {{"x_contree.arb", arb1}}},
        {"x.phy.ufboot", two, {{"x_ufboot_0.arb", arb1}, {"x_ufboot_1.arb", arb2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        TempDir dir;
        write_file(dir / c.input, c.content);
        write_file(dir / "x.nbs", LIST);
        RunResult r = kestrovane(dir, {c.input});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        std::vector<std::string> names;
        for (const auto &[name, text] : c.outputs) {
            names.push_back(name);
            EXPECT_EQ(exists(dir / name) ? read_file(dir / name) : "(missing)", text) << name;
        }
        std::sort(names.begin(), names.end());
        // The whole list is compared, so an output under a name not foreseen fails the case even
        // when the expected ones are right.
        EXPECT_EQ(files_ending(dir.path, ".arb"), names);
    }
    // A whole run of RAxML-NG at once: every file its own outputs.
    TempDir dir;
    write_file(dir / "x.nbs", LIST);
    std::vector<std::string> args;
    // The four files share the stem x and the list x.nbs. Without the kind in the output names,
    // bootstraps and mlTrees, with two trees each, would both write x_0.arb and x_1.arb.
    for (const std::string kind : {"bestTree", "support", "bootstraps", "mlTrees"}) {
        args.push_back("x.raxml." + kind);
        write_file(dir / args.back(), kind == "bestTree" || kind == "support" ? one : two);
    }
    RunResult r = kestrovane(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Four files give six outputs: one each for bestTree and support, two each for bootstraps and
    // mlTrees. The list is in sorted order, where the full stop of x.arb comes before the
    // underscore of the others.
    EXPECT_EQ(files_ending(dir.path, ".arb"),
              (std::vector<std::string>{"x.arb", "x_bootstraps_0.arb", "x_bootstraps_1.arb", "x_mlTrees_0.arb",
                                        "x_mlTrees_1.arb", "x_support.arb"}));
}

// An identifier that no species of the list has: the warning of old, then
// a line that says what the list lacks and what the output holds instead.
TEST(BatchTrees, AnIdentifierNotFoundIsExplained)
{
    // The list has no comment besides the line that announces the species, so the expected outputs
    // begin directly with the tree.
    const std::string list = "#Here is the list of the 3 species used:\nHomo_sapiens\nTribolium_castaneum\n"
                             "Drosophila_melanogaster\n";
    struct Case {
        const char *what;
        std::string tree, err, arb;
    };
    // Tribolium has 9 characters, so it is neither the full name nor its first 10, Tribolium_; it
    // is still a beginning of a listed name, and that name is written. Apis begins none, so it
    // stays in the tree, filled with underscores to 10 characters: Apis and six of them.
    const Case cases[] = {
        {"a name that begins one of the list", "(Homo_sapie,Tribolium);\n",
         "Problem with the authentification of ident_phylip (Tribolium)\nNo species of insects.nbs has the "
         "identifier or the name Tribolium: it is taken for Tribolium_castaneum, whose name begins the same way\n",
         "(Homo_sapiens:1.0,Tribolium_castaneum:1.0);\n"},
        {"a name of no species", "(Homo_sapie,Apis);\n",
         "Problem with the authentification of ident_phylip (Apis)\nNo species of insects.nbs has the identifier "
         "or the name Apis: the tree keeps Apis______ (add the species to insects.nbs, or give the tree the name of "
         "the list)\n",
         "(Homo_sapiens:1.0,Apis______:1.0);\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "insects.tre", c.tree);
        write_file(dir / "insects.nbs", list);
        RunResult r = kestrovane(dir, {"insects.tre"});
        // The output is complete and is checked below, yet the status is 1: a replaced or kept
        // name counts as a warning the caller must be able to notice.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir / "insects.arb"), c.arb);
    }
}

// NEXUS tree files: the trees of the TREES block, their tokens through the
// translate table, annotations, comments and other blocks left out.
TEST(BatchTrees, NexusFiles)
{
    // The second tree gives its leaves in the order 3, 2, 1, so names taken by position instead of
    // through the translate table would come out wrong. Its lengths 3e-1 and 2E-1 must be read as
    // 0.3 and 0.2, and the quoted 'Homo sapiens' with a blank must meet Homo_sapiens of the list.
    const std::string beast = "#NEXUS\n\nBegin taxa;\n\tDimensions ntax=3;\n\tTaxlabels\n\t\t'Homo sapiens'\n"
                              "\t\tPan_troglodytes\n\t\tGorilla_gorilla\n\t\t;\nEnd;\n\nBegin trees;\n\tTranslate\n"
                              "\t\t1 'Homo sapiens',\n\t\t2 Pan_troglodytes,\n\t\t3 Gorilla_gorilla\n\t\t;\n"
                              "tree STATE_0 [&lnP=-1234.5,posterior=-1200.1] = [&R] ((1[&rate=1.0]:0.1,2[&rate=0.5]:0.2)"
                              "[&rate=0.9]:0.05,3[&rate=1.1]:0.3);\n"
                              "tree STATE_1000 [&lnP=-1230.0] = [&R] ((3:3e-1,2:2E-1):0.05,1:0.1);\nEnd;\n";
    // Gathers what could mislead a reader of tokens: a comment within a comment, with a semicolon
    // in it, a tree name in quotes that holds an equals sign, and a tree statement in a block that
    // is not TREES. One tree must remain, which is why the output is x.arb without a number. The
    // 0.95 after the inner group is a label, not a length, and is dropped.
    const std::string plain = "#nexus\n[a comment [nested; with a semicolon] still a comment]\n"
                              "begin data;\n  dimensions ntax=3 nchar=2;\n  format datatype=dna;\n  matrix\n"
                              "  Homo_sapiens AC\n  Pan_troglodytes AG\n  Gorilla_gorilla AT\n  ;\nend;\n"
                              "begin trees;\n  utree * 'tree = one' = [&U] (Homo_sapie,(Pan_troglodytes,\n"
                              "  Gorilla_gorilla)0.95);\nend;\nbegin mrbayes;\n  tree no = (A,B);\nend;\n";
    // The file stops in the middle of the second tree. The first is kept and named x_0.arb, the
    // name of a tree among several, although it is the only whole one.
    const std::string cut = "#NEXUS\nbegin trees;\n  tree a = (Homo_sapiens,Pan_troglodytes);\n"
                            "  tree b = (Homo_sapiens,(Pan";
    run_cases({
        {"BEAST: translate table, quoted names, annotations", {{"x.trees", beast}, {"x.nbs", LIST}}, {"x.trees"}, 0,
         "",
         {{"x_0.arb", "#list comment\n((Homo_sapiens:0.10000,Pan_troglodytes:0.20000):0.05000,Gorilla_gorilla:0.30000);\n"},
          {"x_1.arb", "#list comment\n((Gorilla_gorilla:0.30000,Pan_troglodytes:0.20000):0.05000,Homo_sapiens:0.10000);\n"}}},
        {"no translate table, other blocks skipped, a tree over two lines", {{"x.run1.t", plain}, {"x.nbs", LIST}},
         {"x.run1.t"}, 0, "",
         {{"x.arb", "#list comment\n(Homo_sapiens:1.0,(Pan_troglodytes:1.0,Gorilla_gorilla:1.0):1.0);\n"}}},
        {"a file that ends inside a tree", {{"x.t", cut}, {"x.nbs", LIST}}, {"x.t"}, 1,
         "The file x.t ends before the end of tree #2\n",
         {{"x_0.arb", "#list comment\n(Homo_sapiens:1.0,Pan_troglodytes:1.0);\n"}, {"x_1.arb", "-"}}},
        {"no TREES block", {{"x.tre", "#NEXUS\nbegin data;\n  dimensions ntax=1;\nend;\n"}, {"x.nbs", LIST}},
         {"x.tre"}, 1, "There is no trees in file x.tre\n", {{"x.arb", "-"}}},
    });
}

TEST(BatchTrees, TenThousandSpeciesOnALineOfMillionsOfCharacters)
{
    TempDir dir;
    // Thirty times ten digits make a length of 300 decimals, 0.1234567890 and so on, which rounds
    // to 0.12346 with the five decimals written.
    std::string digits;
    for (int i = 0; i < 30; i++)
        digits += "1234567890";
    std::string list = "#Here is the list of the 10000 species used:\n", tree = "(", expected = "(";
    for (int i = 0; i < 10000; i++) {
        // Sp, five digits and _ab make exactly 10 characters, 11 with the closing zero, so 16 is
        // enough. These are also the first 10 characters of the full name built from it, and the
        // five digits keep the 10000 identifiers distinct.
        char id[16];
        std::snprintf(id, sizeof id, "Sp%05d_ab", i);
        std::string name = std::string(id) + "cdefghijklmnopqrstuvwxyz_" + std::to_string(i);
        list += name + "\n";
        tree += std::string(i ? "," : "") + id + ":0." + digits; // a length of 300 digits
        expected += std::string(i ? "," : "") + name + ":0.12346";
    }
    write_file(dir / "big.nbs", list);
    write_file(dir / "big.tre", tree + ");\n");
    // Makes sure the line is as long as the test's name says: 10000 leaves of 313 characters with
    // 9999 commas and the opening parenthesis come to 3140000.
    ASSERT_GT(tree.size(), 3000000u);
    RunResult r = kestrovane(dir, {"big.tre"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of hundreds of
    // thousands of characters.
    EXPECT_TRUE(read_file(dir / "big.arb") == expected + ");\n");
}

TEST(BatchTrees, AFullDiskIsFatalAndLeavesNoHalfFile)
{
    TempDir dir;
    write_file(dir / "data.tre", fixture("dnapars_ties.tre"));
    write_file(dir / "data.nbs", fixture("taxa.nbs"));
    // The disk is not really full: a cap of 200 bytes on file sizes makes the write of the first
    // output fail part of the way, which is enough to see that no cut file is left under its name.
    RunResult r = kestrovane(dir, {"data.tre"}, 200);
    EXPECT_EQ(r.status, 1);
    // The parenthesis is escaped and the pattern ends there, so the system's reason for the
    // failure is not part of the check.
    EXPECT_TRUE(std::regex_search(r.err, std::regex("FATAL ERROR :\n\nProblem in writing file data_0.arb \\(")))
        << r.err;
    EXPECT_FALSE(exists(dir / "data_0.arb"));
}

// A read that fails in the middle of a tree file (a file of /proc that
// gives EIO from its first byte) is fatal with the system's reason, never
// taken for its end ("There is no trees").
TEST(BatchTrees, AFailedReadIsFatal)
{
    TempDir dir;
    write_file(dir / "data.nbs", fixture("taxa.nbs"));
    // The link is resolved by the process that opens it, so the program reads its own memory from
    // address 0, where nothing is mapped, and the first read fails with EIO although the opening
    // succeeded.
    ASSERT_EQ(::symlink("/proc/self/mem", (dir / "data.tre").c_str()), 0);
    RunResult r = kestrovane(dir, {"data.tre"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Problem in reading file data.tre (Input/output error)"), std::string::npos) << r.err;
}

namespace {

// A small tmpfs of its own mounted on a folder while it lives (root, or the
// permission to mount, is needed: mounted is false without it).
struct SmallDisk {
    std::string path;
    // Set by the constructor alone. The destructor goes by it, so a folder that could not be
    // mounted is not unmounted.
    bool mounted = false;
    // The folder is made first because a mount needs an existing one. size is a tmpfs size such as
    // "256k". A refused mount is not an error here: it leaves mounted false, and the test decides
    // what to do.
    SmallDisk(const std::string &where, const char *size) : path(where)
    {
        make_dirs(path);
        mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    // MNT_DETACH takes the mount out of the folder tree at once, even if something still holds a
    // file on it open, so that the scratch folder around it can be removed afterwards.
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(path.c_str(), MNT_DETACH);
    }
    // Copying is forbidden because each copy would unmount the same folder when it ends.
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    // Fills what is left of it with a file of zeros: no more bytes can be written.
    void fill() const
    {
        // The file is named filler; the test counts on that name, both in the list of what the
        // disk holds and when it removes the file to make room again.
        int fd = ::open((path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::string block(4096, '\0');
        // Writes whole blocks until one is refused. A write may also take part of a block, which
        // counts as progress, and the next one then fails. If the file could not be opened, fd is
        // negative and neither loop runs.
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        // Goes on byte by byte, in case a remainder smaller than a block is left that a small
        // output could still use.
        while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// A group file rewritten on a disk that is full: the fatal error gives the
// system's reason, the earlier group file stays whole and no temporary file
// is left; once there is room again the same run succeeds.
TEST(BatchConsensus, AFullDiskKeepsTheEarlierGroupFile)
{
    TempDir dir;
    // Declared after dir so that it is destroyed before it: the disk is unmounted first, then the
    // folder holding it goes.
    SmallDisk disk(dir / "disk", "256k");
    if (!need(disk.mounted, "a tmpfs of the test's own (permission to mount)"))
        return;
    write_file(disk.path + "/boot.out", fixture("consense.out"));
    write_file(disk.path + "/boot.nbs", fixture("taxa.nbs"));
    // Written before fill(), since nothing more fits afterwards. Its text differs from a real
    // group file, so the check below can tell the old content from a new one.
    write_file(disk.path + "/boot.grp", "an earlier group file\n");
    disk.fill();
    std::vector<std::string> argv = {bin("kestrovane"), "boot.out"};
    // The program runs on the small disk, but the tree of its environment is made beside it in
    // dir/env, so it takes no room on the disk and does not appear in the list of names checked
    // below.
    RunResult r = run(bin("kestrovane"), argv, make_narv_tree(dir / "env"), disk.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The program has encountered the following FATAL ERROR :\n\n"
                     "Problem in writing file boot.grp (No space left on device); boot.grp is left unchanged\n\n\n");
    EXPECT_EQ(read_file(disk.path + "/boot.grp"), "an earlier group file\n");
    // The exact list shows that the failed write left no temporary file, under whatever name it
    // may have had.
    EXPECT_EQ(names_in(disk.path), (std::vector<std::string>{"boot.grp", "boot.nbs", "boot.out", "filler"}));

    // Removing the filler frees its pages. The same command then has to succeed over the earlier
    // group file, which shows that the failed run left nothing in its way.
    ASSERT_EQ(::unlink((disk.path + "/filler").c_str()), 0);
    r = run(bin("kestrovane"), argv, make_narv_tree(dir / "env"), disk.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(disk.path + "/boot.grp"), fixture("expected/consense.grp"));
}

TEST(BatchConsensus, ListingsAndTheirFaults)
{
    // The listing numbers the species Pan, Homo, Gorilla, while the list below has Homo, Gorilla,
    // Pan, so each mark has to move. Row **. means Pan and Homo and becomes *.*; row .** means
    // Homo and Gorilla and becomes **. in the order of the list.
    const std::string listing = "\nConsensus tree program, version 3.697\n\nSpecies in order: \n\n"
                                "  1. Pan troglo\n  2. Homo sapie\n  3. Gorilla go\n\n"
                                "Sets included in the consensus tree\n\n"
                                "Set (species in order)     How many times out of  100.00\n\n"
                                "**.                         100.00\n.**     51.25\n\n";
    const std::string list = "#c\n#Here is the list of the 3 species used:\nHomo_sapiens\nGorilla_gorilla\nPan_troglodytes\n";
    const std::string done = "There is one list of grouping of species in the file x.out\n";
    // The least a listing needs before its names: the version line, which makes it a consensus
    // listing, and the header of the species. The cases that use it put their set rows directly
    // after the names.
    const std::string head = "Consensus tree program, version 3.697\nSpecies in order:\n\n";
    // Two cases warn and still write the group file: their status is 1, and the usual closing line
    // follows the warning. In the unmatched case .** stands for Xenopus and Gorilla; Xenopus has
    // no place in the list, so only the mark of Gorilla is left, .*. in the order of the list. The
    // cases that stop expect no x.grp at all.
    run_cases({
        {"rows put in the order of the list, tails kept", {{"x.out", listing}, {"x.nbs", list}}, {"x.out"}, 0, done,
         {{"x.grp", "*.*                         100.00\n**.     51.25\n"}}},
        {"short names: padded, or as they are",
         {{"x.out", head + "  1. Pan\n  2. Mus a\n  3. Bos\n**. 9\n"},
          {"x.nbs", "#Here is the list of the 3 species used:\nBos Mus_a_____ Pan\n"}},
         {"x.out"}, 0, done, {{"x.grp", ".** 9\n"}}},
        {"a name that matches nothing",
         {{"x.out", head + "  1. Pan troglo\n  2. Xenopus la\n  3. Gorilla go\n.** 9\n"}, {"x.nbs", list}},
         {"x.out"}, 1,
         "Problem with the authentification of ident_phylip (Xenopus_la)\nNo species of x.nbs has the identifier "
         "Xenopus_la: its marks are left out of the groups\n" + done,
         {{"x.grp", ".*. 9\n"}}},
        {"a set row shorter than the list",
         {{"x.out", head + "  1. Pan troglo\n  2. Homo sapie\n  3. Gorilla go\n.* 9\n**. 5\n"}, {"x.nbs", list}},
         {"x.out"}, 1,
         "This file, x.out, has sets of fewer than 3 species: the missing places are written as '.'\n" + done,
         {{"x.grp", "*..\n*.* 5\n"}}},
        {"no version line", {{"x.out", "Species in order:\n"}, {"x.nbs", list}}, {"x.out"}, 1,
         "This file, x.out, does not contain consensus tree\n", {{"x.grp", "-"}}},
        {"the report of tarnovek: said before any species list is looked for",
         {{"tarnovek.out", "Alignment small.ali\nSite 12: 3 species with a gap\n"}}, {"tarnovek.out"}, 1,
         "This file, tarnovek.out, does not contain consensus tree\n", {{"tarnovek.grp", "-"}}},
        {"a listing cut before its sets", {{"x.out", fixture("consense.out").substr(0, 400)}, {"x.nbs", fixture("taxa.nbs")}},
         {"x.out"}, 1, "This file, x.out, lists no set of species (is it cut short?): no group file is written\n",
         {{"x.grp", "-"}}},
        {"no species header", {{"x.out", "Consensus tree program, version 3.697\n.*.\n"}, {"x.nbs", list}},
         {"x.out"}, 1, "This file, x.out, does not contain the list of its species (\"Species in order:\")\n",
         {{"x.grp", "-"}}},
        {"fewer species than the list", {{"x.out", head + "  1. Pan troglo\n  2. Homo sapie\n"}, {"x.nbs", list}},
         {"x.out"}, 1, "This file, x.out, names 2 species instead of the 3 of x.nbs\n", {{"x.grp", "-"}}},
        {"no species list", {{"x.out", listing}}, {"x.out"}, 1, "The file x.nbm (or nbs) does not exist\n",
         {{"x.grp", "-"}}},
    });
}

// Every output is written beside its name and renamed into place: a link of
// that name is replaced (the file it leads to stays as it was), a failed
// write keeps the previous output whole and leaves no other file, the
// permission bits of a previous output carry over, names have any length.
TEST(BatchTrees, OutputsReplacedWhole)
{
    const std::string tree = "((Homo_sapie,Pan_troglo),Gorilla_go);\n";
    const std::string arb = "#list comment\n((Homo_sapiens:1.0,Pan_troglodytes:1.0):1.0,Gorilla_gorilla:1.0);\n";
    // With .arb the name has 204 characters, within the 255 that common Linux file systems allow
    // for one name, and with room for the additions of a temporary name.
    const std::string long_stem(200, 'k');
    struct Case {
        const char *what;
        std::string stem;
        bool link;   // stem.arb is a link to keep.txt
        mode_t mode; // of an earlier stem.arb, 0 for none
        // The largest file in bytes the run may write, -1 for no cap. The expected output has 80
        // bytes, so a cap of 40 stops it halfway.
        long cap;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"a link of the output's name", "data", true, 0, -1, 0, ""},
        {"an earlier output, group-readable", "data", false, 0640, -1, 0, ""},
        {"a name of 200 characters", long_stem, false, 0, -1, 0, ""},
        {"a cap on file sizes", "data", false, 0644, 40, 1,
         "The program has encountered the following FATAL ERROR :\n\n"
         "Problem in writing file data.arb (File too large); data.arb is left unchanged\n\n\n"},
        {"a cap, no earlier output", "data", false, 0, 40, 1,
         "The program has encountered the following FATAL ERROR :\n\n"
         "Problem in writing file data.arb (File too large); data.arb has not been written\n\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / (c.stem + ".tre"), tree);
        write_file(dir / (c.stem + ".nbs"), LIST);
        write_file(dir / "keep.txt", "kept\n");
        if (c.link) {
            // The target is relative and is therefore looked for in the link's own folder, where
            // keep.txt lies.
            ASSERT_EQ(::symlink("keep.txt", (dir / (c.stem + ".arb")).c_str()), 0);
        }
        if (c.mode) {
            write_file(dir / (c.stem + ".arb"), "an earlier output\n");
            // The bits are set after the writing, by chmod, which the umask does not touch, so the
            // file has exactly the mode of the case.
            ASSERT_EQ(::chmod((dir / (c.stem + ".arb")).c_str(), c.mode), 0);
        }
        RunResult r = kestrovane(dir, {c.stem + ".tre"}, c.cap);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        // Had the output been written through the link, this text would have been replaced.
        EXPECT_EQ(read_file(dir / "keep.txt"), "kept\n");
        struct stat st;
        // lstat looks at the name itself and not at what a link leads to. Together with S_ISREG
        // below it shows that the link gave way to a regular file.
        bool there = ::lstat((dir / (c.stem + ".arb")).c_str(), &st) == 0;
        if (c.status == 0) {
            ASSERT_TRUE(there);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(read_file(dir / (c.stem + ".arb")), arb);
            if (c.mode) {
                EXPECT_EQ(st.st_mode & 0777, c.mode);
            }
        } else if (c.mode) {
            // With an earlier output the failed run must leave its old text; without one, the
            // branch below, the name must not exist at all, not even as an empty file.
            EXPECT_EQ(read_file(dir / (c.stem + ".arb")), "an earlier output\n");
        } else {
            EXPECT_FALSE(there);
        }
        // An empty ending matches each name, the entries . and .. included. These are the two
        // hidden names expected; a third would be a temporary file left behind.
        std::vector<std::string> names = files_ending(dir.path, "");
        EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string &n) { return n[0] == '.'; }), 2)
            << "only . and .. may be hidden";
    }
}

// Six trees, so that the run reads its folder once for all its outputs:
// what each name holds beforehand (an earlier output and its bits, a link, a
// folder, a write-protected file, temporary files left by killed runs) is
// dealt with as a look at that name alone deals with it.
TEST(BatchTrees, ManyOutputsOverWhatTheFolderHolds)
{
    std::string trees;
    for (int i = 0; i < 6; i++)
        trees += "((Homo_sapie,Pan_troglo),Gorilla_go);\n";
    const std::string arb = "#list comment\n((Homo_sapiens:1.0,Pan_troglodytes:1.0):1.0,Gorilla_gorilla:1.0);\n";
    enum Kind { NONE, EARLIER, LINK, FOLDER };
    struct Case {
        const char *what;
        Kind kind;     // what d_2.arb is beforehand
        mode_t mode;   // of an earlier d_2.arb
        bool leftover; // temporary files of d_2.arb left by killed runs (unlocked)
        int status;
        std::string err;
    };
    const std::string fatal = "The program has encountered the following FATAL ERROR :\n\n";
    // The outputs of the first cases are replaced, the last two must be refused before anything is
    // renamed. A rename over a file needs no write permission on that file, so the refusal of the
    // 0444 output has to come from a check made beforehand.
    const Case cases[] = {
        {"no earlier output", NONE, 0, false, 0, ""},
        {"an earlier output, private", EARLIER, 0600, false, 0, ""},
        {"an earlier output, writable by all (bits the umask takes away)", EARLIER, 0666, false, 0, ""},
        {"temporary files left over", EARLIER, 0644, true, 0, ""},
        {"temporary files left over, no earlier output", NONE, 0, true, 0, ""},
        {"a link of the output's name", LINK, 0, false, 0, ""},
        {"a folder of the output's name", FOLDER, 0, false, 1,
         fatal + "Problem in opening file d_2.arb for writing (Is a directory); d_2.arb is left unchanged; "
                 "no other file of this run has been changed\n\n\n"},
        {"a write-protected output", EARLIER, 0444, false, 1,
         fatal + "Problem in opening file d_2.arb for writing (Permission denied: the file is write-protected); "
                 "d_2.arb is left unchanged; no other file of this run has been changed\n\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "d.tre", trees);
        write_file(dir / "d.nbs", LIST);
        write_file(dir / "keep.txt", "kept\n");
        // This output comes before d_2.arb in the order of the trees. When d_2.arb is refused it
        // must still hold its old text, which shows that no output is put in place until all can
        // be.
        write_file(dir / "d_0.arb", "an earlier output\n");
        const std::string out = dir / "d_2.arb";
        if (c.kind == EARLIER) {
            write_file(out, "an earlier output\n");
            ASSERT_EQ(::chmod(out.c_str(), c.mode), 0);
        } else if (c.kind == LINK) {
            ASSERT_EQ(::symlink("keep.txt", out.c_str()), 0);
        } else if (c.kind == FOLDER) {
            ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
        }
        // The names are those of temporary files of d_2.arb: a full stop, the output's name, then
        // .~ and a number. One holds part of a tree, the other is empty. No process holds them, so
        // the run must clear both; the loop at the end looks for them.
        if (c.leftover) {
            write_file(dir / ".d_2.arb.~0", "half a tr");
            write_file(dir / ".d_2.arb.~1", "");
        }
        RunResult r = kestrovane(dir, {"d.tre"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir / "keep.txt"), "kept\n");
        struct stat st;
        if (c.status == 0) {
            for (int i = 0; i < 6; i++)
                EXPECT_EQ(read_file(dir / ("d_" + std::to_string(i) + ".arb")), arb) << i;
            ASSERT_EQ(::lstat(out.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            // An earlier output passes its bits on as they are: 0666 stays 0666 even under a umask
            // of 022. In the other cases, the replaced link among them, the file gets the bits of
            // a new one, 0644 under that umask.
            EXPECT_EQ(st.st_mode & 0777, c.kind == EARLIER ? c.mode : 0666 & ~test_umask());
        } else {
            EXPECT_EQ(read_file(dir / "d_0.arb"), "an earlier output\n");
            // The refused name must still be there, be it the folder or the protected file; for
            // the file, its text and its bits are checked as well.
            ASSERT_EQ(::lstat(out.c_str(), &st), 0);
            if (c.kind == EARLIER) {
                EXPECT_EQ(read_file(out), "an earlier output\n");
                EXPECT_EQ(st.st_mode & 0777, c.mode);
            }
        }
        for (const std::string &name : names_in(dir.path))
            EXPECT_NE(name[0], '.') << "a temporary file is left: " << name;
    }
}

// A file large enough, of trees large enough, to be converted on several
// threads: the warnings come in the trees' order, each before its tree's
// output is written, and a failed output ends the run before anything of the
// trees after it is said.
TEST(BatchTrees, ALargeFileSaysItsWarningsInTheTreesOrder)
{
    const int trees = 200, big = 100;
    // Two of these lie before the big tree, number 100, and one after it. That is what lets the
    // failing case tell warnings that are due from one that must not be given.
    const std::vector<int> unknown = {7, 50, 120}; // trees with a leaf of no species of the list
    std::string input;
    std::vector<std::string> expected;
    for (int i = 0; i < trees; i++) {
        std::string in = "(", out = "#list comment\n(";
        // The big tree has twice the leaves of the others, so that a cap on file sizes can stop
        // its output and let the rest through.
        int leaves = i == big ? 3000 : 1500;
        for (int k = 0; k < leaves; k++) {
            static const char *const shortened[] = {"Homo_sapie", "Pan_troglo", "Gorilla_go"};
            static const char *const full[] = {"Homo_sapiens", "Pan_troglodytes", "Gorilla_gorilla"};
            in += std::string(k ? "," : "") + shortened[k % 3] + ":0.5";
            out += std::string(k ? "," : "") + full[k % 3] + ":0.50000";
        }
        if (std::count(unknown.begin(), unknown.end(), i)) {
            std::string id = "Xeno_" + std::to_string(i);
            in += "," + id + ":0.25";
            // The unknown name is kept and filled to 10 characters: Xeno_7 gets four underscores,
            // Xeno_120 two.
            out += "," + id + std::string(10 - id.size(), '_') + ":0.25000";
        }
        input += in + ");\n";
        expected.push_back(out + ");\n");
    }
    // Guards the size the test depends on: 199 trees of about 22500 characters and one of about
    // 45000 make some 4.5 million, above the 4194304 asked for here.
    ASSERT_GT(input.size(), size_t(4) << 20);
    auto warning = [](int i) {
        std::string id = "Xeno_" + std::to_string(i), kept = id + std::string(10 - id.size(), '_');
        return "Problem with the authentification of ident_phylip (" + id + ")\nNo species of d.nbs has the "
               "identifier or the name " + id + ": the tree keeps " + kept +
               " (add the species to d.nbs, or give the tree the name of the list)\n";
    };
    // The number is filled to two places with an underscore, and longer ones stay as they are:
    // d_7.arb, d50.arb, d100.arb.
    auto name = [](int i) { return (i < 10 ? "d_" : "d") + std::to_string(i) + ".arb"; };
    struct Case {
        const char *what;
        // An ordinary output has about 34500 bytes and the big one about 69000, so 48000 stops the
        // big one alone. Changing the leaf counts or the names means working this number out
        // again.
        long cap; // on file sizes, bytes: between the size of the outputs and that of the big tree's
        int status;
        std::string err;
    };
    // In the second case the warning of tree 120 must be missing, although another thread may have
    // converted that tree already: messages are given in the order of the trees, and the run ends
    // at tree 100.
    const Case cases[] = {
        {"every output written", -1, 1, warning(7) + warning(50) + warning(120)},
        {"the big tree's output fails", 48000, 1,
         warning(7) + warning(50) +
             "The program has encountered the following FATAL ERROR :\n\nProblem in writing file " + name(big) +
             " (File too large); " + name(big) + " has not been written; no other file of this run has been "
             "changed\n\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "d.tre", input);
        write_file(dir / "d.nbs", LIST);
        RunResult r = kestrovane(dir, {"d.tre"}, c.cap);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        std::vector<std::string> made = files_ending(dir.path, ".arb");
        if (c.cap < 0) {
            ASSERT_EQ(int(made.size()), trees);
            for (int i = 0; i < trees; i++)
                EXPECT_EQ(read_file(dir / name(i)), expected[size_t(i)]) << i;
        } else {
            // Not even the outputs of trees 0 to 99 may be there, since nothing gets its final
            // name when one output of the run has failed.
            EXPECT_TRUE(made.empty());
        }
        for (const std::string &n : names_in(dir.path))
            EXPECT_NE(n[0], '.') << "a temporary file is left: " << n;
    }
}

// More outputs than are written at one time: the files written first are
// flushed to the disk while the next ones are written, and that flush fails
// the run as the one before the renames does, nothing renamed.
TEST(BatchTrees, AFailedFlushOfTheFirstOutputsIsFatal)
{
    std::string trees; // three parts written in turn: the first flushed while the third is written
    for (int i = 0; i < 2100; i++)
        trees += "((Homo_sapie,Pan_troglo),Gorilla_go);\n";
    // The same message is expected for both faults. It names d_0.arb, the first output, and says
    // that no other file has changed, which the check for .arb files below confirms.
    const std::string said = "The program has encountered the following FATAL ERROR :\n\nProblem in writing file "
                             "d_0.arb (Input/output error); d_0.arb has not been written; no other file of this "
                             "run has been changed\n\n\n";
    for (const char *fault : {"fsync:1:5", "fsync:2:5"}) { // the early flush, the last one
        SCOPED_TRACE(fault);
        TempDir dir;
        write_file(dir / "d.tre", trees);
        write_file(dir / "d.nbs", LIST);
        // The program is started through run() and not through the helper at the top, because the
        // variables below have to be added to the usual environment.
        std::map<std::string, std::string> env = make_narv_tree(dir.path);
        env["NARV_FAULT"] = fault;
        // The loader takes the functions of a preloaded library before those of the C library, so
        // the fault can be placed in the program as built, without a change to it.
        env["LD_PRELOAD"] = NARV_FAULT_LIB;
        // In a build with AddressSanitizer its runtime expects to be loaded first and stops the
        // program when another library precedes it, as the preloaded one does. This turns that
        // check off; other builds ignore the variable.
        env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
        RunResult r = run(bin("kestrovane"), {bin("kestrovane"), "d.tre"}, env, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, said);
        EXPECT_TRUE(files_ending(dir.path, ".arb").empty());
        for (const std::string &n : names_in(dir.path))
            EXPECT_NE(n[0], '.') << "a temporary file is left: " << n;
    }
}
