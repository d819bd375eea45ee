// consensus.cpp: conversion of a listing of PHYLIP's consensus program into
// the suite's group file: every set of species, a row of '.' and '*' in the
// listing's order of species, is written again in the order of the species
// list, followed by the rest of its line.
//
// The listing is read to its end before anything is written, so a listing
// that stops short, before its species or its sets, leaves no group file
// behind.
#include "kestrovane.h"

using namespace narv;

std::string file_out;
std::vector<int> ord;

// The species of a listing line "  12. Drosophi10": the text two characters
// after the first full stop, at most 11 characters, without the line break.
static std::string listed_name(std::string_view line)
{
    size_t at = line.find('.') + 2;
    if (at >= line.size())
        return std::string();
    std::string_view name = line.substr(at, 11);
    return std::string(name.substr(0, name.find_first_of("\r\n")));
}

// The species that a listed name stands for, or -1. PHYLIP prints its names
// with the blanks that stand for underscores; a name shorter than 10
// characters is looked up in its padded form and, failing that, as it is.
static int match_listed(const std::string &listed, std::string *padded)
{
    std::string name = listed;
    for (char &c : name)
        if (c == ' ')
            c = '_';
    *padded = name;
    if (padded->size() < 10)
        padded->append(10 - padded->size(), '_');
    int a = find_ident_phylip(*padded);
    if (a >= 0)
        return a;
    size_t end = listed.find_last_not_of(' ');
    if (end == std::string::npos || end + 1 >= 10)
        return -1;
    return find_ident_phylip(std::string_view(name).substr(0, end + 1));
}

void analyse_file_out()
{
    file_out = file_PHYLIP;
    // The kind of the file first: a listing of another program (such as the
    // tarnovek.out that every tarnovek run leaves) is said to be one before
    // any species list is looked for.
    LineFile in(file_out);
    std::string_view line;
    bool found = false;
    while (!found && next_line(in, &line))
        found = line.find("Consensus tree program, version") != std::string_view::npos;
    if (!found) {
        avertir("This file, " + file_out + ", does not contain consensus tree");
        return;
    }
    file_nb = stem_with_stop(file_PHYLIP);
    if (read_file_nb() == -1)
        return;
    if (drap_interact)
        progress_panel("WORK IN COURSE");
    found = false;
    while (!found && next_line(in, &line))
        found = line.find("Species in order:") != std::string_view::npos;
    if (!found || !next_line(in, &line)) {
        avertir("This file, " + file_out + ", does not contain the list of its species (\"Species in order:\")");
        return;
    }
    ord.assign(size_t(nb_spec), -1);
    for (int k = 0; k < nb_spec; k++) {
        bool named = false;
        while (!named && next_line(in, &line))
            named = line.find('.') != std::string_view::npos;
        if (!named) {
            avertir("This file, " + file_out + ", names " + std::to_string(k) + " species instead of the " +
                    std::to_string(nb_spec) + " of " + file_nb);
            return;
        }
        std::string padded;
        ord[size_t(k)] = match_listed(listed_name(line), &padded);
        if (ord[size_t(k)] < 0)
            avertir("Problem with the authentification of ident_phylip (" + padded + ")",
                    "No species of " + file_nb + " has the identifier " + padded +
                        ": its marks are left out of the groups");
    }
    // The group lines. A species of the list that no listed name matched is
    // outside every set ('.'); the mark of a listed name that matched nothing
    // has no place and is dropped.
    std::string out, row;
    bool short_row = false;
    while (next_line(in, &line)) {
        if (line.find('.') == std::string_view::npos || line.find('*') == std::string_view::npos)
            continue;
        row.assign(size_t(nb_spec), '.');
        size_t i = 0;
        int k = 0;
        for (; i < line.size() && k < nb_spec; i++)
            if (line[i] == '.' || line[i] == '*') {
                if (ord[size_t(k)] >= 0)
                    row[size_t(ord[size_t(k)])] = line[i];
                k++;
            }
        out += row;
        if (k < nb_spec) {
            // Fewer marks than species: the rest of the row stays '.', and
            // the line keeps only its break.
            short_row = true;
            out.append(line.substr(sans_break(line).size()));
        } else {
            out.append(line.substr(i));
        }
    }
    if (out.empty()) {
        // A listing cut before its sets (or one without any): a group file
        // of no line would pass for a result.
        avertir("This file, " + file_out + ", lists no set of species (is it cut short?): no group file is written");
        return;
    }
    if (short_row)
        avertir("This file, " + file_out + ", has sets of fewer than " + std::to_string(nb_spec) +
                " species: the missing places are written as '.'");
    write_whole_file(stem_with_stop(file_out) + "grp", out);
    std::string done = "There is one list of grouping of species in the file " + file_out;
    if (drap_interact)
        result_panel(done, "Written: " + stem_with_stop(file_out) + "grp");
    else
        std::fprintf(stderr, "%s\n", shown_text(done).c_str());
}
