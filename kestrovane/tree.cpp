// tree.cpp: conversion of the tree files of the outside phylogeny programs
// (Newick, one or more trees) into the suite's tree files, one per tree.
//
// A NEXUS file (MrBayes, BEAST) is read by nexus.cpp, which hands each of
// its trees on as plain Newick; the rest is the same for both notations.
//
// Every leaf gets its full species name (nblist.cpp) and every branch one
// length notation: the input's lengths with "%.5f" when the tree has any,
// "1.0" otherwise. A label after a closing bracket (a support value of PhyML
// or TREE-PUZZLE) has no place in the suite's files and is skipped, as is a
// length of the outermost bracket. Each output file is composed in memory and
// written once complete.
#include "kestrovane.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using namespace narv;

std::string file_tre;
std::string file_arb;
std::string debut_file;
std::string arbre;
int nb_diff_arbre;
unsigned char pres_dist;
unsigned char nexus_tre;
const char texte1[2][30] = {"Reformatting all the trees", "Reformatting a single tree"};
// The outputs of the conversion of all the trees, written as it goes and
// flushed to the disk together (one flush for all) once the file is read.
static new_file_group outputs;

// Characters that end a leaf name or a label, and those that end a length.
struct Stops {
    bool name[256];
    bool length[256];
};
static constexpr Stops make_stops()
{
    Stops s{};
    for (const char *c = ":,)(;"; *c; c++)
        s.name[(unsigned char)*c] = true;
    for (const char *c = ",);"; *c; c++)
        s.length[(unsigned char)*c] = true;
    return s;
}
static constexpr Stops stops = make_stops();
static constexpr const bool *ends_name = stops.name;
static constexpr const bool *ends_length = stops.length;

// Whether text holds "];" (the end of a tree statement with a comment):
// each ']' found by memchr, the text scanned once.
static bool holds_bracket_end(std::string_view text)
{
    const char *p = text.data(), *end = p + text.size();
    while (const char *b = static_cast<const char *>(std::memchr(p, ']', size_t(end - p)))) {
        if (b + 1 < end && b[1] == ';')
            return true;
        p = b + 1;
    }
    return false;
}

// Whether text holds the end of a tree at or after position from: a ';'
// that follows a closing bracket, directly (");") or after the label and the
// length of the outermost branch ("):0.0;", ")root;").
static bool holds_tree_end(std::string_view text, size_t from)
{
    for (size_t semi = text.find(';', from); semi != std::string_view::npos; semi = text.find(';', semi + 1)) {
        size_t i = semi;
        while (i > 0 && text[i - 1] != ')' && text[i - 1] != '(' && text[i - 1] != ',' && text[i - 1] != ';')
            i--;
        if (i > 0 && text[i - 1] == ')')
            return true;
    }
    return false;
}

void first_read_tre()
{
    nexus_tre = is_nexus_file(file_tre);
    if (nexus_tre) {
        // A tree that the end of the file cuts counts: its reading says so.
        NexusFile in(file_tre);
        nb_diff_arbre = 0;
        while (next_nexus_tree(in, false) != 0) // counted, not built
            nb_diff_arbre++;
        return;
    }
    // The lines looked at where they lie in the blocks read, without a copy
    // (only a line that runs over the end of a block is put together).
    LineFile in(file_tre);
    nb_diff_arbre = 0;
    auto count = [](std::string_view line) {
        if (holds_tree_end(line, 0) || holds_bracket_end(line))
            nb_diff_arbre++;
    };
    byte_block block(1 << 20);
    std::string begun; // a line begun in an earlier block
    for (;;) {
        size_t n = std::fread(block.data(), 1, block.size(), in.f);
        if (n == 0) {
            int err = errno;
            if (std::ferror(in.f))
                erreur_fatale("Problem in reading file " + file_tre + " (" + std::strerror(err) + ")");
            break;
        }
        const char *p = block.data(), *end = p + n;
        while (p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl) {
                begun.append(p, end);
                break;
            }
            if (begun.empty()) {
                count(std::string_view(p, size_t(nl + 1 - p)));
            } else {
                begun.append(p, nl + 1);
                count(begun);
                begun.clear();
            }
            p = nl + 1;
        }
    }
    if (!begun.empty())
        count(begun);
}

// Brackets of a tree opened, less those closed, in text.
static int depth_change(std::string_view text)
{
    int d = 0;
    for (char c : text)
        d += c == '(' ? 1 : c == ')' ? -1 : 0;
    return d;
}

// The text of the tree being converted: arbre, or the line of the input
// itself when that line holds the whole tree (most files: a tree per line).
static std::string_view tree_text;

// Reads the text of the next tree into tree_text: lines are joined without
// their breaks (in arbre) until the text holds the end of a tree, then a line
// break ends it. A bracket inside the tree, its closing one on the same line
// (a support or an annotation, as RAxML writes them after lengths:
// ":0.031[100]"), is dropped. Otherwise the first bracket of a line is
// treated so: a bracket comment that opens a line is dropped from the text
// (and, when comments is given, kept there as "#text\n"); a later bracket (a
// weight after the tree) ends the line with ";". In the all-trees reading
// (comments given) a bracket without its closing one on the line ends the
// program. Returns false at the end of the file before the tree is complete.
static void write_what_was_read();

static bool read_tree_text(LineFile &in, std::string *comments)
{
    arbre.clear();
    int depth = 0; // of the brackets in arbre
    std::string_view line;
    while (next_line(in, &line)) {
        std::string_view rest = sans_break(line);
        if (arbre.empty() && rest.find('[') == std::string_view::npos && holds_tree_end(rest, 0)) {
            tree_text = rest;
            return true;
        }
        size_t from = arbre.size();
        bool line_start = true, treated = false;
        for (;;) {
            size_t open = treated ? std::string_view::npos : rest.find('[');
            if (open == std::string_view::npos) {
                arbre.append(rest);
                depth += depth_change(rest);
                break;
            }
            size_t close = rest.find(']', open + 1);
            std::string_view before = rest.substr(0, open);
            int inside = depth + depth_change(before);
            if (inside > 0 && close != std::string_view::npos) {
                arbre.append(before);
                depth = inside;
                rest.remove_prefix(close + 1);
                line_start = false;
                continue;
            }
            treated = true;
            if (close == std::string_view::npos && comments) {
                std::string_view bare = sans_break(line);
                write_what_was_read();
                std::fprintf(stderr, "Not able to interpret [ at line: %s%s\n\n", shown_text(bare).c_str(),
                             bare.size() < line.size() ? "\n" : "");
                new_file_group_commit(outputs); // the trees before this one are kept
                end_program(1);
            }
            if (line_start && open == 0 && close != std::string_view::npos) {
                if (comments) {
                    *comments += '#';
                    comments->append(rest.substr(1, close - 1));
                    *comments += '\n';
                }
                rest.remove_prefix(close + 1);
                continue; // the rest of the line as it stands
            }
            arbre.append(before);
            depth = inside;
            arbre += ';';
            break;
        }
        if (holds_tree_end(arbre, from)) {
            arbre += '\n';
            tree_text = arbre;
            return true;
        }
    }
    return false;
}

// The trees of file_tre in their order, from either notation.
struct TreeInput {
    std::optional<LineFile> lines;
    std::optional<NexusFile> nexus;
    TreeInput()
    {
        if (nexus_tre)
            nexus.emplace(file_tre);
        else
            lines.emplace(file_tre);
    }
};

// The next tree into tree_text (comments as read_tree_text says); false when the
// file ends before it is complete.
static bool next_tree(TreeInput &in, std::string *comments)
{
    if (in.nexus) {
        bool read = next_nexus_tree(*in.nexus) == 1;
        tree_text = arbre;
        return read;
    }
    return read_tree_text(*in.lines, comments);
}

// The length text from position i up to the next ',', ')' or ';', written
// with "%.5f"; i is left on the character that ended it.
static void copy_length(std::string &out, std::string_view t, size_t &i)
{
    size_t start = i, before = out.size();
    // Most lengths are plain decimals, copied as they are read.
    if (size_t n = copy_plain_length_at(t.data() + i, t.data() + t.size(), out)) {
        if (i + n == t.size() || ends_length[(unsigned char)t[i + n]]) {
            i += n;
            return;
        }
        out.resize(before);
    }
    while (i < t.size() && !ends_length[(unsigned char)t[i]])
        i++;
    std::string_view text(t.data() + start, i - start);
    float value;
    if (!read_length(text, &value)) {
        warn("The branch length \"" + std::string(text) + "\" is not a number: 0.00000 is written");
        value = 0.0f;
    }
    write_length(out, value);
}

static bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The suite's notation of the tree text t, added to out; whether the tree
// carries lengths (as pres_dist tells).
static bool convert_tree_text(std::string &out, std::string_view t)
{
    const bool dist = t.find(':') != std::string_view::npos;
    // The tree begins at its first bracket: a line before it (a count of
    // trees, the ';' left of a comment) is not a species.
    size_t i = t.find('(');
    if (i == std::string_view::npos)
        i = 0;
    int depth = 0;
    while (i < t.size()) {
        char c = t[i];
        switch (c) {
        case ';':
            out += ";\n";
            return dist;
        case '(':
        case ',':
            depth += c == '(';
            out += c;
            i++;
            break;
        case ')':
            out += ')';
            i++;
            while (i < t.size() && !ends_name[(unsigned char)t[i]])
                i++; // a label of the inner node: not a species
            if (--depth <= 0) {
                // The outermost bracket: the suite's files give it no
                // length, so one that the input gives it is passed over.
                if (i < t.size() && t[i] == ':')
                    while (i < t.size() && !ends_length[(unsigned char)t[i]])
                        i++;
            } else if (!dist && i < t.size() && t[i] != ';') {
                out += ":1.0";
            }
            break;
        case ':':
            out += ':';
            i++;
            copy_length(out, t, i);
            break;
        default: {
            if (is_blank(c)) { // blanks between the parts of the text
                i++;
                break;
            }
            size_t start = i;
            while (i < t.size() && !ends_name[(unsigned char)t[i]])
                i++;
            size_t end = i;
            while (is_blank(t[end - 1]))
                end--;
            write_ident(out, t.substr(start, end - start));
            if (i < t.size() && t[i] == ':') {
                i++;
                copy_length(out, t, i);
            } else if (dist) {
                out += "0.00000"; // a leaf without its length in a tree with lengths
            } else {
                out += "1.0";
            }
        }
        }
    }
    out += ";\n"; // not reached: reading stops only on a text holding the end of a tree
    return dist;
}

static void convert_tree(std::string &out, std::string_view t)
{
    pres_dist = convert_tree_text(out, t);
}

void write_arbre(std::string &out)
{
    convert_tree(out, arbre);
}

// The comment lines of the species list, each on its own line.
static void put_comments(std::string &out)
{
    for (const std::string &line : comment) {
        out += line;
        out += '\n';
    }
}

// Output name of tree number i (from 0) of several: stem_0 ... stem_9, stem10 ...
static std::string numbered(int i)
{
    return debut_file + (i < 10 ? "_" : "") + std::to_string(i);
}

static void warn_unfinished(int n)
{
    avertir("The file " + file_tre + " ends before the end of tree #" + std::to_string(n));
}

// A tree of many whose conversion and writing are put off: converted on one
// of the group's threads as its output is written, its warnings then said in
// turn, just before what the writing of its output brings.
struct LaterTree {
    std::string text;  // the tree as read
    std::string out;   // the comments, then the converted tree
    kept_warnings warnings;
    bool dist = false; // the tree carries lengths
};

static void write_later(const std::string &path, std::string comments)
{
    auto tree = std::make_shared<LaterTree>();
    tree->text.assign(tree_text);
    tree->out = std::move(comments);
    const size_t size = tree->text.size() + tree->out.size();
    new_file_group_write_later(
        outputs, path,
        [tree](std::string &text) {
            // The full names are most often longer than the identifiers.
            tree->out.reserve(tree->out.size() + tree->text.size() + tree->text.size() / 2);
            warnings_kept = &tree->warnings;
            tree->dist = convert_tree_text(tree->out, tree->text);
            warnings_kept = nullptr;
            text = std::move(tree->out);
            tree->text = std::string();
        },
        size,
        [tree] {
            for (const auto &[message, detail] : tree->warnings)
                avertir(message, detail);
            pres_dist = tree->dist;
        });
}

// What was read is converted and written before the run ends while reading.
static void write_what_was_read()
{
    new_file_group_settle(outputs);
}

void analyse_file_all()
{
    if (drap_interact)
        progress_panel("WORK IN PROGRESS");
    TreeInput in;
    std::string out;
    // A new run of outputs (the chooser converts one file after another).
    outputs.renamed = 0;
    outputs.last_renamed.clear();
    outputs.expected = size_t(nb_diff_arbre);
    // Many outputs in batch: converted and written several at once (each
    // tree's warnings kept and said just before its output is written).
    const bool later = !drap_interact && outputs.expected >= 4;
    for (int i = 0; i < nb_diff_arbre; i++) {
        out.clear();
        put_comments(out);
        if (later)
            before_fatal_error = write_what_was_read;
        bool complete = next_tree(in, &out);
        before_fatal_error = nullptr;
        if (!complete) {
            new_file_group_commit(outputs);
            warn_unfinished(i + 1);
            return;
        }
        const std::string name = nb_diff_arbre == 1 ? file_arb : numbered(i) + ".arb";
        if (later) {
            write_later(name, std::move(out));
            out = std::string();
            continue;
        }
        convert_tree(out, tree_text);
        write_output(outputs, name, out);
    }
    new_file_group_commit(outputs);
    if (drap_interact)
        result_panel("There are " + std::to_string(nb_diff_arbre) + " different trees in the file " + file_tre,
                     nb_diff_arbre == 1 ? "Written: " + file_arb
                                        : "Written: " + numbered(0) + ".arb to " + numbered(nb_diff_arbre - 1) +
                                              ".arb");
}

void analyse_file_single(int n)
{
    if (drap_interact)
        progress_panel("WORK IN COURSE");
    if (n > nb_diff_arbre) {
        avertir("There are only " + std::to_string(nb_diff_arbre) + " trees and you requested tree #" +
                std::to_string(n));
        return;
    }
    if (n < 1) {
        avertir("There is no tree #" + std::to_string(n) + ": the trees are numbered from 1 to " +
                std::to_string(nb_diff_arbre));
        return;
    }
    TreeInput in;
    for (int t = 1; t <= n; t++)
        if (!next_tree(in, nullptr)) {
            warn_unfinished(t);
            return;
        }
    std::string name = numbered(n - 1);
    if (drap_interact) {
        // The name's panel stands over the lower part of the progress panel,
        // whose top would stay drawn across the screen.
        progress_panel_off();
        std::vector<char> field(name.size() + 512, '\0');
        std::memcpy(field.data(), name.c_str(), name.size());
        if (saisir_nom_fichier("Name of the output file (.arb):", field.data(), "arb", "", "w", 12) != 0)
            return;
        name = field.data();
    } else {
        name += ".arb";
    }
    std::string out;
    put_comments(out);
    convert_tree(out, tree_text);
    write_whole_file(name, out);
    if (drap_interact)
        result_panel("Your selected tree (#" + std::to_string(n) + ") has been writen in the file " + name);
}

void analyse_file_tre()
{
    file_tre = file_PHYLIP;
    file_nb = stem_with_stop(file_PHYLIP);
    if (read_file_nb() == -1)
        return;
    first_read_tre();
    if (nb_diff_arbre == 0) {
        avertir("There is no trees in file " + file_tre);
        return;
    }
    if (nb_diff_arbre == 1)
        file_arb = output_stem(file_tre) + ".arb";
    else
        debut_file = output_stem(file_tre);
    if (nb_diff_arbre == 1 || !drap_interact) {
        analyse_file_all();
        return;
    }
    switch (_choice_option(13, 0, 2, texte1[0], 30)) {
    case 0:
        analyse_file_all();
        break;
    case 1: {
        window_hp(10, 20, 12, 60, egacolors[3]);
        _settextcolor(egacolors[11]);
        _settextposition(2, 3);
        _outtext("Number of tree to analyze =");
        int n = 0, key;
        do
            key = input_int(&n, 0, 10000, 2, 31);
        while (key != KEY_ENTER && key != KEY_ESC);
        _clearscreen(1); // the number is taken: its panel gives way to the conversion's
        if (key == KEY_ENTER)
            analyse_file_single(n);
        break;
    }
    default: // Escape
        break;
    }
}
