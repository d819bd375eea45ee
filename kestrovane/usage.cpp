// usage.cpp: what the command line asks before anything else runs: -h or
// --help prints the usage, --version the version (both end with status 0,
// before the environment is read or a window opened); any other argument
// that begins with "-" is refused with status 2, as early. A batch argument that
// names nothing to convert fails with one line and status 1.
#include "kestrovane.h"

#include <cstdlib>
#include <string>

using namespace narv;

// The usage up to its lines on the program's own variables; the library adds
// the rest.
static const char usage[] =
    "Usage: kestrovane FILE...  convert the trees or the consensus listing of FILE\n"
    "       kestrovane          open the window on the files it converts\n"
    "       kestrovane -h | --help | --version\n"
    "\n"
    "kestrovane converts the outputs of PHYLIP, TREE-PUZZLE and PhyML for the suite,\n"
    "replacing their 10-character identifiers by the full species names of the\n"
    "species list beside the input (data.nbs or data.nbm for data.tre). Trees of\n"
    "IQ-TREE, FastTree, RAxML, MrBayes or BEAST, which keep the full names, keep\n"
    "them. Branch supports are dropped.\n"
    "\n"
    "The name decides the conversion: a name containing .tre or ending in .t, .nwk,\n"
    ".newick, or in those of RAxML-NG (.raxml.bestTree, .raxml.support,\n"
    ".raxml.bootstraps, .raxml.mlTrees) and IQ-TREE (.treefile, .contree, .ufboot)\n"
    "is a tree file (Newick, or NEXUS when it begins with #NEXUS), whose trees\n"
    "become data.arb (one tree) or data_0.arb, data_1.arb, ... (several); the\n"
    "stem is the name up to its first full stop (x for x.raxml.bestTree), and the\n"
    "files beside a program's best tree add their kind (x_support.arb,\n"
    "x_bootstraps_0.arb, x_contree.arb, ...). A name containing .out is a listing\n"
    "of PHYLIP's consensus program, which becomes the group file data.grp. Other\n"
    "names convert nothing. Each FILE is converted in turn, as a run on it alone\n"
    "would; a last line names those that gave a warning or failed.\n"
    "\n"
    "Messages go to standard error. Exit status: 0 when every file converted\n"
    "cleanly, 1 after a warning (no species list, no tree, an identifier not\n"
    "found, ...), an error, or a name that converts nothing, in any file.\n"
    "\n"
    "Environment:\n"
    "  NARVEXE     folder whose narvexe/ holds the help files and fonts (required)\n"
    "  NARV        folder of the data: window settings in narv/data/ (required)\n";

bool name_converts(const char *name)
{
    if (converts(name))
        return true;
    std::fprintf(stderr,
                 "kestrovane: %s: nothing to convert: a name containing .tre, or ending in .t, .nwk, "
                 ".newick, .raxml.bestTree, .raxml.support, .raxml.bootstraps, .raxml.mlTrees, .contree or "
                 ".ufboot, is converted as a tree file, one containing .out as a consensus listing\n",
                 shown_text(name).c_str());
    return false;
}

void command_line(int argc, char **argv)
{
    answer_help_or_version(argc, argv, "kestrovane", banner, usage);
    refuse_unknown_option(argc, argv, "kestrovane");
    // One name that converts nothing ends the run before the environment is
    // read; among several, it fails alone.
    if (argc == 2 && !name_converts(argv[1]))
        std::exit(1);
}
