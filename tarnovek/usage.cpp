// usage.cpp: what the command line asks before anything else runs: -h or
// --help prints the usage, --version the version (both end with status 0,
// before the environment is read, the report file made or a window opened);
// any other argument that begins with "-" is refused with status 2, as early.
// Every other argument keeps its meaning: each is an alignment of the batch
// job; none opens the window.
#include "tarnovek.h"

#include <cstdlib>
#include <string>

using namespace narv;

// The usage up to its lines on the program's own variables; the library adds
// the rest.
static const char usage[] =
    "Usage: tarnovek FILE...  remove the columns that are a gap in every sequence\n"
    "       tarnovek          open the window (shared-gap search)\n"
    "       tarnovek --indels [--frame F] [--groups G] [--format table|nexus|phylip]\n"
    "                FILE...\n"
    "       tarnovek --sites [--frame F] [--groups G] FILE...\n"
    "       tarnovek --to-ali FILE.fasta...\n"
    "       tarnovek --figure FILE START-END [--frame F] [--groups G]\n"
    "                [--context N]\n"
    "       tarnovek -h | --help | --version\n"
    "\n"
    "tarnovek works on alignments of the ALI format (.ali).\n"
    "\n"
    "Batch mode, each FILE in turn: its extension is made .ali (abc and abc.seq\n"
    "both read abc.ali, relative to the current folder; a line says so when the\n"
    "name given is another file's); the columns that are a gap (-, * or blank) in\n"
    "every sequence are removed and the file rewritten, its previous version kept\n"
    "with the extension .bak. Messages go to standard error, those of each file as\n"
    "a run on it alone gives them; a file that fails stops only itself, and a last\n"
    "line names the files that failed. Exit status 0 when all succeeded, 1\n"
    "otherwise. No window is opened, and the report file tarnovek.out is neither\n"
    "made nor emptied. A FASTA file is converted by --to-ali first.\n"
    "\n"
    "Analysis (no window, no report file; FILE read as named, ALI or aligned\n"
    "FASTA, nothing written beside it): --indels writes a tab-separated table of\n"
    "the indel characters of each alignment (simple indel coding: each distinct\n"
    "run of gap columns of a sequence, terminal gaps excepted; scores 1 this\n"
    "run, - a longer run over it, ? missing (terminal gap, ? or X) in its range,\n"
    "0 otherwise), each matched against the groups of the frame; with --format\n"
    "nexus or phylip, the 0/1/-/? matrix of one alignment. --sites writes the\n"
    "walk's gap-rich sites as a table. --to-ali makes FILE.ali beside an aligned\n"
    "FASTA file. --figure writes an SVG figure of columns START-END (from 1) with\n"
    "N columns on each side (20), the rows grouped by frame group, on the\n"
    "standard output. --frame: a frame name of $NARVEXE/narvexe or a .fra file;\n"
    "--groups: a .nom file or a name in $NARV/narv/data; by default those of\n"
    "korda.ref. Exit status 0, 1 when a file failed, 2 for a usage error.\n"
    "\n"
    "Interactive mode, no argument: a window lists the alignments of $NARV/seq/;\n"
    "it removes the all-gap columns or walks through the putative shared gaps,\n"
    "with species groups from a systematic frame. F1 shows the help. The sites\n"
    "printed go to the report tarnovek.out of the current folder; a report that\n"
    "holds entries is kept (the new ones added) unless the start's question is\n"
    "answered Yes.\n"
    "\n"
    "Environment:\n"
    "  NARVEXE     folder whose narvexe/ holds the help files, fonts and frames\n"
    "              (required)\n"
    "  NARV        folder of the data: alignments in seq/, settings and species\n"
    "              groups in narv/data/ (required)\n";

void command_line(int argc, char **argv)
{
    answer_help_or_version(argc, argv, "tarnovek", banner, usage);
    // The analysis commands read their files and end here.
    if (argc > 1 && analysis_command(argv[1]))
        std::exit(run_analysis(argc, argv));
    refuse_unknown_option(argc, argv, "tarnovek");
}
