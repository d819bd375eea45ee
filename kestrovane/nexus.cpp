// nexus.cpp: the NEXUS tree files of MrBayes (.con.tre, .t) and BEAST
// (.trees). Their trees stand in a TREES block, one "tree NAME = ...;"
// statement each, often with a translate table that gives the leaves short
// tokens ("1 Homo_sapiens, 2 ..."), and with [&...] annotations on nodes and
// lengths. A tree is handed on to write_arbre as plain Newick: tokens
// translated, annotations, comments and inner labels left out.
//
// The file is read one statement at a time, so memory stays near the size
// of the largest statement (the translate table or one tree).
#include "kestrovane.h"

#include <cctype>
#include <cstring>

using namespace narv;

static bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads in up to the first text that is not white space; true when that is
// "#NEXUS" (in any case), then left in *line from *at on.
static bool nexus_head(LineFile &in, std::string_view *line, size_t *at)
{
    while (next_line(in, line)) {
        size_t i = 0;
        while (i < line->size() && is_space((*line)[i]))
            i++;
        if (i == line->size())
            continue;
        std::string_view head = line->substr(i, 6);
        if (head.size() < 6)
            return false;
        for (size_t k = 0; k < 6; k++)
            if (std::toupper((unsigned char)head[k]) != "#NEXUS"[k])
                return false;
        *at = i + 6;
        return true;
    }
    return false;
}

bool is_nexus_file(const std::string &path)
{
    LineFile in(path);
    std::string_view line;
    size_t at;
    return nexus_head(in, &line, &at);
}

// The "#NEXUS" that opens the file is no statement: reading starts after it.
NexusFile::NexusFile(const std::string &path) : in(path)
{
    if (!nexus_head(in, &line, &at))
        at = line.size();
}

struct Special { bool c[256]; };
static constexpr Special make_special()
{
    Special s{};
    for (const char *p = "[\';\t\n\r\v\f"; *p; p++)
        s.c[(unsigned char)*p] = true;
    return s;
}
static constexpr Special special_table = make_special();
static constexpr const bool *special = special_table.c;

// The next statement up to its ';', comments left out (they nest), white
// space made blanks, quoted words kept with their quotes. False at the end
// of the file; a statement that the end cuts is then left in text.
static bool next_statement(NexusFile &r, std::string &text)
{
    text.clear();
    int comment = 0;
    bool quoted = false;
    for (;;) {
        if (r.at >= r.line.size()) {
            if (!next_line(r.in, &r.line))
                return false;
            r.at = 0;
        }
        if (!comment && !quoted) {
            // A run of plain characters at once.
            size_t end = r.at;
            while (end < r.line.size() && !special[(unsigned char)r.line[end]])
                end++;
            text.append(r.line.data() + r.at, end - r.at);
            r.at = end;
            if (r.at >= r.line.size())
                continue;
        }
        char c = r.line[r.at++];
        if (comment) {
            comment += c == '[' ? 1 : c == ']' ? -1 : 0;
            continue;
        }
        if (quoted) {
            text += c;
            quoted = c != '\'';
            continue;
        }
        switch (c) {
        case '[':
            comment = 1;
            break;
        case '\'':
            quoted = true;
            text += c;
            break;
        case ';':
            return true;
        default:
            text += is_space(c) ? ' ' : c;
        }
    }
}

// The word of text at i (blanks skipped first), up to a blank or one of
// stops, or a quoted word whole ('' inside stands for one quote). The word
// comes back unquoted, its blanks made underscores; i is left after it.
static std::string word_at(const std::string &text, size_t &i, const char *stops)
{
    while (i < text.size() && text[i] == ' ')
        i++;
    std::string w;
    if (i < text.size() && text[i] == '\'') {
        for (i++; i < text.size(); i++) {
            if (text[i] == '\'') {
                if (i + 1 < text.size() && text[i + 1] == '\'') {
                    w += '\'';
                    i++;
                    continue;
                }
                i++;
                break;
            }
            w += text[i] == ' ' ? '_' : text[i];
        }
        return w;
    }
    while (i < text.size() && text[i] != ' ' && !std::strchr(stops, text[i]))
        w += text[i++];
    return w;
}

static std::string lower(std::string w)
{
    for (char &c : w)
        c = char(std::tolower((unsigned char)c));
    return w;
}

static void read_translate(NexusFile &r, const std::string &text, size_t i)
{
    r.translate.clear();
    while (i < text.size()) {
        std::string token = word_at(text, i, ",");
        std::string name = word_at(text, i, ",");
        while (i < text.size() && text[i] != ',')
            i++; // anything more of the entry
        i++;
        if (!token.empty() && !name.empty())
            r.translate.emplace(std::move(token), std::move(name));
    }
}

// The Newick text of a tree statement from position i (after its '=') into
// arbre: a leaf is its translated name, an inner label is left out, blanks
// are dropped; ";\n" ends it.
static void newick_of(NexusFile &r, const std::string &text, size_t i)
{
    arbre.clear();
    char last = '(';
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ') {
            i++;
            continue;
        }
        if (c == '(' || c == ')' || c == ',') {
            arbre += c;
            last = c;
            i++;
            continue;
        }
        if (c == ':') {
            arbre += c;
            for (i++; i < text.size() && text[i] == ' '; i++) {
            }
            size_t end = text.find_first_of(" ,():", i, 6); // the NUL too, as strchr stopped on it
            if (end == std::string::npos)
                end = text.size();
            arbre.append(text, i, end - i);
            i = end;
            last = ':';
            continue;
        }
        std::string w = word_at(text, i, ",():");
        if (w.empty()) { // a lone quote at the end
            i++;
            continue;
        }
        if (last == ')')
            continue; // the label of an inner node: a support, not a species
        auto it = r.translate.find(w);
        if (it != r.translate.end())
            w = it->second;
        // A character that would end the name in the Newick text (from a
        // quoted name) is made an underscore.
        for (char &ch : w)
            if (std::strchr(":,();", ch))
                ch = '_';
        arbre += w;
        last = 'n';
    }
    arbre += ";\n";
}

int next_nexus_tree(NexusFile &r, bool build)
{
    std::string text;
    for (;;) {
        bool whole = next_statement(r, text);
        size_t i = 0;
        std::string command = lower(word_at(text, i, "=*"));
        if (command == "begin") {
            r.in_trees = lower(word_at(text, i, "")) == "trees";
            r.translate.clear();
        } else if (command == "end" || command == "endblock") {
            r.in_trees = false;
        } else if (r.in_trees && command == "translate") {
            read_translate(r, text, i);
        } else if (r.in_trees && (command == "tree" || command == "utree")) {
            if (!whole)
                return -1;
            while (i < text.size() && (text[i] == ' ' || text[i] == '*'))
                i++;
            word_at(text, i, "="); // the tree's name, perhaps quoted
            while (i < text.size() && text[i] == ' ')
                i++;
            if (i >= text.size() || text[i] != '=')
                continue; // a tree statement without its tree
            if (build)
                newick_of(r, text, i + 1);
            return 1;
        }
        if (!whole)
            return 0;
    }
}
