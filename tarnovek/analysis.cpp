// analysis.cpp: the analysis commands, for scripts, pipelines and the
// phylogenetic programs; no window, no report file.
//
//   tarnovek --indels [--frame F] [--groups G] [--format table|nexus|phylip] FILE...
//   tarnovek --sites [--frame F] [--groups G] FILE...
//   tarnovek --to-ali FILE.fasta...
//   tarnovek --figure FILE START-END [--frame F] [--groups G] [--context N]
//
// Each FILE is read as named (ALI, or aligned FASTA when its first line
// begins with ">"); nothing is written beside it, except by --to-ali. The
// tables go to the standard output, tab-separated with one header line; the
// messages to standard error, each naming its file. Exit status 0, 1 when a
// file failed (the others are still done), 2 for a usage error. The frame and
// the species-group file are read once, before the files; a malformed one is
// fatal, as in the window.
#include "tarnovek.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace narv;

enum analysis_kind { ANALYSIS_INDELS, ANALYSIS_SITES, ANALYSIS_TO_ALI, ANALYSIS_FIGURE };
enum indel_format { FORMAT_TABLE, FORMAT_NEXUS, FORMAT_PHYLIP };

struct analysis_args {
    analysis_kind kind = ANALYSIS_INDELS;
    indel_format format = FORMAT_TABLE;
    std::string frame, groups; // as given; empty when not given
    bool frame_given = false, groups_given = false;
    std::vector<std::string> files;
    int context = 20; // --figure: columns shown on each side of the range
};

bool analysis_command(const char *arg)
{
    return std::strcmp(arg, "--indels") == 0 || std::strcmp(arg, "--sites") == 0 || std::strcmp(arg, "--to-ali") == 0 ||
           std::strcmp(arg, "--figure") == 0;
}

[[noreturn]] static void usage_error(const std::string &message)
{
    std::fprintf(stderr, "tarnovek: %s (tarnovek --help gives the usage)\n", shown_text(message).c_str());
    std::exit(2);
}

static analysis_args parse_analysis(int argc, char **argv)
{
    analysis_args a;
    const std::string command = argv[1];
    a.kind = command == "--indels"   ? ANALYSIS_INDELS
             : command == "--sites"  ? ANALYSIS_SITES
             : command == "--figure" ? ANALYSIS_FIGURE
                                     : ANALYSIS_TO_ALI;
    bool options = true;
    for (int i = 2; i < argc; i++) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
            a.files.push_back(arg);
            continue;
        }
        const bool takes_value = arg == "--frame" || arg == "--groups" || arg == "--format" || arg == "--context";
        if (!takes_value || a.kind == ANALYSIS_TO_ALI || (arg == "--format" && a.kind != ANALYSIS_INDELS) ||
            (arg == "--context" && a.kind != ANALYSIS_FIGURE))
            usage_error("unknown option " + arg + " for " + command);
        if (i + 1 >= argc)
            usage_error(arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--frame") {
            a.frame = value;
            a.frame_given = true;
        } else if (arg == "--groups") {
            a.groups = value;
            a.groups_given = true;
        } else if (arg == "--context") {
            if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos)
                usage_error("--context needs a number of columns from 0 to 9999, not " + value);
            a.context = std::atoi(value.c_str());
        } else if (value == "table") {
            a.format = FORMAT_TABLE;
        } else if (value == "nexus") {
            a.format = FORMAT_NEXUS;
        } else if (value == "phylip") {
            a.format = FORMAT_PHYLIP;
        } else {
            usage_error("unknown format " + value + " (table, nexus or phylip)");
        }
    }
    if (a.kind == ANALYSIS_FIGURE && a.files.size() != 2)
        usage_error("--figure needs a file and the columns START-END");
    if (a.files.empty())
        usage_error(command + " needs at least one file");
    if (a.format != FORMAT_TABLE && a.files.size() != 1)
        usage_error("--format " + std::string(a.format == FORMAT_NEXUS ? "nexus" : "phylip") +
                    " writes the matrix of one alignment: give one file");
    return a;
}

// ---- the frame and the species groups ----

static bool env_set(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v;
}

static bool has_slash_or(const std::string &s, const char *ext)
{
    size_t n = std::strlen(ext);
    return s.find('/') != std::string::npos || (s.size() > n && s.compare(s.size() - n, n, ext) == 0);
}

// The group table of the frame (or the lone "Cupboard" without one) and the
// species-group file for the assignment; the note when there are no groups.
// A frame or species-group file given that cannot be found ends the run
// with status 1.
static void setup_groups(const analysis_args &a, std::string *nom)
{
    const bool dirs = env_set("NARV") && env_set("NARVEXE");
    if (dirs)
        init_dir();
    std::string frame_path, nom_path, ref_frame, ref_nom;
    bool ref = dirs && read_ref_FRA_NOM(&ref_frame, &ref_nom);
    if (a.frame_given) {
        if (has_slash_or(a.frame, ".fra") || !dirs)
            frame_path = a.frame;
        else
            frame_path = std::string(dir_NARVEXE) + a.frame + ".fra";
    } else if (ref) {
        frame_path = ref_frame;
    }
    if (a.groups_given) {
        if (has_slash_or(a.groups, ".nom") || !dirs)
            nom_path = a.groups;
        else
            nom_path = std::string(dir_DATA) + a.groups + ".nom";
    } else if (ref) {
        nom_path = ref_nom;
    }
    std::string why;
    for (std::string *p : {&frame_path, &nom_path}) {
        const bool given = p == &frame_path ? a.frame_given : a.groups_given;
        if (given && !readable_regular(p->c_str(), &why)) {
            std::fprintf(stderr, "tarnovek: %s\n", shown_text(reading_problem(*p, why)).c_str());
            std::exit(1);
        }
        if (!given && !p->empty() && !readable_regular(p->c_str(), &why))
            p->clear(); // what korda.ref names and is gone: as without it
    }
    if (!frame_path.empty() && !nom_path.empty()) {
        read_frame_FRA(frame_path);
        *nom = nom_path;
        return;
    }
    groupe.assign(1, "Cupboard");
    pere_groupe.assign(1, -1);
    nb_groupe = 1;
    nom->clear();
    std::fprintf(stderr, "tarnovek: no %s (give --frame and --groups%s): the group columns are empty\n",
                 frame_path.empty() && nom_path.empty() ? "systematic frame and no species-group file"
                 : frame_path.empty()                  ? "systematic frame"
                                                       : "species-group file",
                 dirs ? ", or choose them in the window" : "; NARV and NARVEXE are not set");
}

// Every sequence of the alignment gets its group (all "Cupboard" without groups).
static void assign_groups(const std::string &nom)
{
    if (nom.empty()) {
        no_groupe.assign(size_t(nb_spec), 0);
        return;
    }
    file_NOM = nom;
    read_file_nom_groupe();
}

// ---- output ----

// The standard output's text not yet written: appended to like a string,
// or written in place through room and commit (no byte set twice).
class out_buffer {
  public:
    // At least n bytes free after the text; where they begin.
    char *room(size_t n)
    {
        if (cap_ - size_ < n) {
            size_t cap = std::max(size_ + n, 2 * cap_);
            std::unique_ptr<char[]> bigger(new char[cap]);
            if (size_)
                std::memcpy(bigger.get(), text_.get(), size_);
            text_ = std::move(bigger);
            cap_ = cap;
        }
        return text_.get() + size_;
    }
    // The text now ends at end (within the room given).
    void commit(const char *end) { size_ = size_t(end - text_.get()); }
    void append(const char *p, size_t n)
    {
        if (n == 0) // (p may be that of an empty table, null)
            return;
        std::memcpy(room(n), p, n);
        size_ += n;
    }
    void append(size_t n, char c)
    {
        if (n == 0)
            return;
        std::memset(room(n), c, n);
        size_ += n;
    }
    out_buffer &operator+=(const std::string &s)
    {
        append(s.data(), s.size());
        return *this;
    }
    out_buffer &operator+=(const char *s)
    {
        append(s, std::strlen(s));
        return *this;
    }
    out_buffer &operator+=(char c)
    {
        *room(1) = c;
        size_++;
        return *this;
    }
    void reserve(size_t n) { room(n); }
    const char *data() const { return text_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }

  private:
    std::unique_ptr<char[]> text_;
    size_t size_ = 0, cap_ = 0;
};

static out_buffer out;
// out is written when it holds more than this: a buffer that stays in the
// cache, allocated once.
constexpr size_t OUT_FLUSH = size_t(1) << 17;

static void flush_out()
{
    if (!out.empty())
        std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
}

static void put_int(int v)
{
    out += std::to_string(v);
}

// The group columns: name and misfits, both empty without a group.
static void put_groupe(int g, int misfits)
{
    if (g >= 0) {
        out += groupe[size_t(g)];
        out += '\t';
        put_int(misfits);
    } else {
        out += '\t';
    }
}

// v in decimal at p; the end of its digits.
static char *put_decimal(char *p, int v)
{
    return std::to_chars(p, p + 12, v).ptr;
}

// The group columns at p, as put_groupe puts them.
static char *put_groupe_at(char *p, int g, int misfits)
{
    if (g >= 0) {
        const std::string &name = groupe[size_t(g)];
        std::memcpy(p, name.data(), name.size());
        p += name.size();
        *p++ = '\t';
        return put_decimal(p, misfits);
    }
    *p++ = '\t';
    return p;
}

// The rows of the table, each put straight into out at its full length
// (most of a row is its species' identifiers).
static void table_indels(const std::string &file)
{
    // The identifiers, each followed by a comma, one after the other.
    std::string names;
    std::vector<size_t> name_at(size_t(nb_spec) + 1);
    for (int i = 0; i < nb_spec; i++) {
        name_at[size_t(i)] = names.size();
        names += ident[size_t(i)];
        names += ',';
    }
    name_at[size_t(nb_spec)] = names.size();
    auto group_size = [](int g) { return g >= 0 ? groupe[size_t(g)].size() : 0; };
    for (const car_indel &ch : indel) {
        const int *m = membres_indel.data() + ch.membres;
        size_t list = 0;
        for (int k = 0; k < ch.with; k++)
            list += name_at[size_t(m[k]) + 1] - name_at[size_t(m[k])];
        // The file, nine numbers of at most 11 characters, the two group
        // names, the tabs and the line feed.
        const size_t most =
            file.size() + 9 * 11 + group_size(ch.groupe_with) + group_size(ch.groupe_without) + 12 + list;
        char *p = out.room(most);
        std::memcpy(p, file.data(), file.size());
        p += file.size();
        for (int v : {ch.start + 1, ch.end + 1, ch.length, ch.with, ch.without, ch.unknown}) {
            *p++ = '\t';
            p = put_decimal(p, v);
        }
        *p++ = '\t';
        p = put_groupe_at(p, ch.groupe_with, ch.misfits_with);
        *p++ = '\t';
        p = put_groupe_at(p, ch.groupe_without, ch.misfits_without);
        *p++ = '\t';
        for (int k = 0; k < ch.with; k++) {
            const size_t from = name_at[size_t(m[k])], n = name_at[size_t(m[k]) + 1] - from;
            std::memcpy(p, names.data() + from, n);
            p += n;
        }
        if (ch.with > 0)
            p[-1] = '\n'; // the last comma
        else
            *p++ = '\n';
        out.commit(p);
        if (out.size() > OUT_FLUSH)
            flush_out();
    }
}

// A name as a NEXUS word: as it is when made of letters, digits and
// full stops only, otherwise quoted (a blank, an underscore, which an
// unquoted word reads as a blank, or punctuation), quotes doubled.
static std::string nexus_word(const std::string &name)
{
    bool plain = !name.empty();
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.')
            plain = false;
    if (plain)
        return name;
    std::string q = "'";
    for (char c : name) {
        q += c;
        if (c == '\'')
            q += '\'';
    }
    return q + "'";
}

// A name as relaxed PHYLIP takes it: blanks and the characters that the
// tree programs cut names at become "_".
static std::string phylip_word(const std::string &name)
{
    std::string w = name.empty() ? "_" : name;
    for (char &c : w)
        if (static_cast<unsigned char>(c) <= ' ' || std::strchr("():;,[]'", c))
            c = '_';
    return w;
}

static void matrix_rows(const std::vector<std::string> &names, size_t width)
{
    const size_t nc = size_t(nb_indel);
    for (int i = 0; i < nb_spec; i++) {
        out += names[size_t(i)];
        out.append(width + 2 - names[size_t(i)].size(), ' ');
        out.append(matrice_indel.data() + size_t(i) * nc, nc);
        out += '\n';
        if (out.size() > OUT_FLUSH)
            flush_out();
    }
}

static void matrix_nexus(const std::string &file)
{
    std::vector<std::string> names(static_cast<size_t>(nb_spec));
    size_t width = 0;
    for (int i = 0; i < nb_spec; i++) {
        names[size_t(i)] = nexus_word(ident[size_t(i)]);
        width = std::max(width, names[size_t(i)].size());
    }
    out += "#NEXUS\n[Indel characters of ";
    for (char c : file)
        out += c == '[' || c == ']' ? '_' : c;
    out += " (simple indel coding, terminal gaps missing), written by tarnovek]\n\n";
    out += "BEGIN TAXA;\n  DIMENSIONS NTAX=" + std::to_string(nb_spec) + ";\n  TAXLABELS\n";
    for (const std::string &n : names)
        out += "    " + n + "\n";
    out += "  ;\nEND;\n\n";
    out += "BEGIN CHARACTERS;\n  DIMENSIONS NCHAR=" + std::to_string(nb_indel) + ";\n";
    // Each character labelled by its columns, as the readers of today take
    // labels: a number and a name, the pairs separated by commas.
    out += "  FORMAT DATATYPE=STANDARD SYMBOLS=\"01\" MISSING=? GAP=-;\n  CHARSTATELABELS\n";
    for (int c = 0; c < nb_indel; c++) {
        const car_indel &ch = indel[size_t(c)];
        out += "    " + std::to_string(c + 1) + " cols_" + std::to_string(ch.start + 1) + "_" +
               std::to_string(ch.end + 1) + (c + 1 < nb_indel ? ",\n" : "\n");
    }
    out += "  ;\n  MATRIX\n";
    matrix_rows(names, width);
    out += "  ;\nEND;\n";
}

static void matrix_phylip()
{
    std::vector<std::string> names(static_cast<size_t>(nb_spec));
    size_t width = 0;
    for (int i = 0; i < nb_spec; i++) {
        names[size_t(i)] = phylip_word(ident[size_t(i)]);
        width = std::max(width, names[size_t(i)].size());
    }
    out += std::to_string(nb_spec) + " " + std::to_string(nb_indel) + "\n";
    matrix_rows(names, width);
}

// The sites of the walk: what it shows and prints, and the group match of
// both sides over the species whose character at the site is determined.
static void table_sites(const std::string &file)
{
    for (int i = 0; i < nb_delrich; i++) {
        const int s = delrich[size_t(i)];
        calcul_consensus(s);
        int g_in, m_in, g_gap, m_gap;
        match_site(s, &g_in, &m_in, &g_gap, &m_gap);
        out += file;
        out += '\t';
        put_int(s + 1);
        out += '\t';
        put_int(nbspecnuc);
        out += '\t';
        put_int(nb_spec - nbspecnuc);
        out += '\t';
        put_int(nbgroupenuc);
        out += '\t';
        put_int(nbgroupedel);
        out += '\t';
        put_groupe(g_in, m_in);
        out += '\t';
        put_groupe(g_gap, m_gap);
        out += '\t';
        out += cons1;
        out += '\t';
        out += cons2;
        out += '\t';
        bool first = true;
        for (int j = 0; j < nb_spec; j++)
            if (spec_nuc[size_t(j)] == 1) {
                if (!first)
                    out += ',';
                first = false;
                out += ident[size_t(j)];
            }
        out += '\n';
        if (out.size() > OUT_FLUSH)
            flush_out();
    }
}

// ---- --to-ali ----

// FILE.fasta (or any name) becomes the ALI file beside it, its extension
// made .ali; 0, or -1 with the message said.
static int to_ali(const std::string &file)
{
    std::string target = file;
    size_t slash = target.rfind('/'), dot = target.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        target.resize(dot);
    target += ".ali";
    auto fail = [&](const std::string &why) {
        std::fprintf(stderr, "tarnovek: %s: %s\n", shown_text(file).c_str(), shown_text(why).c_str());
        return -1;
    };
    if (target == file)
        return fail("already has the extension .ali");
    if (file_exists(target.c_str()))
        return fail(target + " exists already; it is left as it is");
    if (read_FASTA(file, file) != 0)
        return fail(ligne);
    std::string text = std::string("#") + (type_seq ? "protein" : "nucleotide") + " alignment of " +
                       std::to_string(nb_spec) + " sequences, " + std::to_string(nb_nuc) + " columns\n";
    std::string from = file.substr(slash == std::string::npos ? 0 : slash + 1);
    text += "#converted by tarnovek --to-ali from the aligned FASTA file " + from + "\n";
    text += ali_other_text(0); // its own lines beginning with #, before the records
    text.reserve(text.size() + size_t(nb_spec) * (size_t(nb_nuc) + 90));
    for (int i = 0; i < nb_spec; i++) {
        text += ">" + ident[size_t(i)] + "\n";
        text.append(seq[size_t(i)], size_t(nb_nuc));
        text += '\n';
    }
    std::string message;
    new_file f;
    if (new_file_try(f, target, "", &message) != 0)
        return fail(message);
    new_file_write(f, text.data(), text.size());
    new_file_commit(f);
    std::fprintf(stderr, "%s: %d sequences of %d characters written to %s\n", shown_text(file).c_str(), nb_spec,
                 nb_nuc, shown_text(target).c_str());
    return 0;
}

// ---- --figure ----

// START-END (or one column N, N-N) as columns from 0; false when not so.
static bool figure_columns(const std::string &text, int *start, int *end)
{
    const size_t dash = text.find('-');
    const std::string first = text.substr(0, dash), last = dash == std::string::npos ? first : text.substr(dash + 1);
    for (const std::string *t : {&first, &last})
        if (t->empty() || t->size() > 6 || t->find_first_not_of("0123456789") != std::string::npos)
            return false;
    *start = std::atoi(first.c_str()) - 1;
    *end = std::atoi(last.c_str()) - 1;
    return *start >= 0 && *start <= *end;
}

// The figure of columns start to end of file on the standard output; with
// the group of the indel character when the columns are one. The status.
static int figure(const std::string &file, int start, int end, int context, const std::string &nom)
{
    if (read_alignment(file, file) != 0) {
        std::fprintf(stderr, "tarnovek: %s: %s\n", shown_text(file).c_str(), shown_text(ligne).c_str());
        return 1;
    }
    if (end >= nb_nuc) {
        std::fprintf(stderr, "tarnovek: %s: columns %d-%d lie beyond its %d columns\n", shown_text(file).c_str(),
                     start + 1, end + 1, nb_nuc);
        return 1;
    }
    stat_position();
    assign_groups(nom);
    calcul_indels_sides();
    std::string label;
    int clade = -1;
    for (int c = 0; c < nb_indel; c++)
        if (indel[size_t(c)].start == start && indel[size_t(c)].end == end) {
            label = label_indel(c);
            clade = clade_indel(c);
        }
    const std::string name = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
    out += figure_indel(start, end, context, name, label, clade);
    flush_out();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tarnovek: the standard output could not be written: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int run_analysis(int argc, char **argv)
{
    analysis_args a = parse_analysis(argc, argv);
    int status = 0;
    if (a.kind == ANALYSIS_TO_ALI) {
        for (const std::string &file : a.files)
            if (to_ali(file) != 0)
                status = 1;
        return status;
    }
    int start = 0, end = 0;
    if (a.kind == ANALYSIS_FIGURE && !figure_columns(a.files[1], &start, &end))
        usage_error("--figure: columns " + a.files[1] + " are not START-END, two column numbers from 1");
    std::string nom;
    setup_groups(a, &nom);
    if (a.kind == ANALYSIS_FIGURE)
        return figure(a.files[0], start, end, a.context, nom);
    out.reserve(2 * OUT_FLUSH);
    // The indels need each row once: the reader gives it to them as it
    // reads it, and keeps none.
    if (a.kind == ANALYSIS_INDELS)
        ali_row_hook = indel_row;
    if (a.format == FORMAT_TABLE)
        out += a.kind == ANALYSIS_INDELS
                   ? "file\tstart\tend\tlength\twith\twithout\tunknown\tgroup_with\tmisfits_with\tgroup_without\t"
                     "misfits_without\tspecies_with\n"
                   : "file\tposition\tresidues\tgaps\tresidue_groups\tgap_groups\tgroup_residues\tmisfits_residues\t"
                     "group_gaps\tmisfits_gaps\tconsensus_residues\tconsensus_gaps\tspecies_residues\n";
    for (const std::string &file : a.files) {
        if (read_alignment(file, file) != 0) {
            flush_out();
            std::fflush(stdout);
            std::fprintf(stderr, "tarnovek: %s: %s\n", shown_text(file).c_str(), shown_text(ligne).c_str());
            if (!conseil_ALI.empty())
                std::fprintf(stderr, "tarnovek: %s: %s\n", shown_text(file).c_str(), shown_text(conseil_ALI).c_str());
            status = 1;
            continue;
        }
        stat_position();
        assign_groups(nom);
        if (a.kind == ANALYSIS_SITES) {
            table_sites(file);
            continue;
        }
        calcul_indels(a.format != FORMAT_TABLE);
        if (a.format == FORMAT_NEXUS)
            matrix_nexus(file);
        else if (a.format == FORMAT_PHYLIP)
            matrix_phylip();
        else
            table_indels(file);
    }
    flush_out();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tarnovek: the standard output could not be written: %s\n", std::strerror(errno));
        status = 1;
    }
    return status;
}
