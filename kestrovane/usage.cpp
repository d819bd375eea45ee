// usage.cpp: what the command line asks before anything else runs: -h or
// --help prints the usage, --version the version (both end with status 0,
// before the environment is read or a window opened); any other argument
// that begins with "-" is refused with status 2, as early. A batch argument that
// names nothing to convert ends the run with one line and status 1; further
// arguments are ignored, which a line on standard error says.
#include "kestrovane.h"

#include <cstdlib>
#include <string>

using namespace narv;

// The usage up to its lines on the program's own variables; the library adds
// the rest.
static const char usage[] =
    "Usage: kestrovane FILE   convert the trees or the consensus listing of FILE\n"
    "       kestrovane        open the window on the .tre, .trees, .t and .out files\n"
    "       kestrovane -h | --help | --version\n"
    "\n"
    "kestrovane converts the outputs of PHYLIP, TREE-PUZZLE and PhyML for the suite,\n"
    "replacing their 10-character identifiers by the full species names of the\n"
    "species list beside the input (data.nbs or data.nbm for data.tre). Trees of\n"
    "IQ-TREE, FastTree, RAxML, MrBayes or BEAST, which keep the full names, keep\n"
    "them. Branch supports are dropped.\n"
    "\n"
    "The name decides the conversion: a name containing .tre or ending in .t is a\n"
    "tree file (Newick, or NEXUS when it begins with #NEXUS), whose trees become\n"
    "data.arb (one tree) or data_0.arb, data_1.arb, ... (several); a name\n"
    "containing .out is a listing of PHYLIP's consensus program, which becomes\n"
    "the group file data.grp. Other names convert nothing. Arguments after the\n"
    "first are ignored.\n"
    "\n"
    "Messages go to standard error. Exit status: 0 when everything converted\n"
    "cleanly, 1 after a warning (no species list, no tree, an identifier not\n"
    "found, ...), an error, or a name that converts nothing.\n"
    "\n"
    "Environment:\n"
    "  NARVEXE     folder whose narvexe/ holds the help files and fonts (required)\n"
    "  NARV        folder of the data: window settings in narv/data/ (required)\n";

void command_line(int argc, char **argv)
{
    answer_help_or_version(argc, argv, "kestrovane", banner, usage);
    refuse_unknown_option(argc, argv, "kestrovane");
    if (argc < 2)
        return;
    const char *name = argv[1];
    if (!converts(name)) {
        std::fprintf(stderr,
                     "kestrovane: %s: nothing to convert: a name containing .tre or ending in .t is "
                     "converted as a tree file, one containing .out as a consensus listing\n",
                     shown_text(name).c_str());
        std::exit(1);
    }
    if (argc > 2) {
        std::string ignored;
        for (int i = 2; i < argc; i++)
            ignored += std::string(" ") + argv[i];
        std::fprintf(stderr, "kestrovane: only %s is converted; ignored:%s\n", shown_text(name).c_str(),
                     shown_text(ignored).c_str());
    }
}
