// io.cpp: names derived from the input name, the line reader shared by the
// three readers and the writer of finished output files.
//
// Lines are read whole, whatever their length. An output file is composed in
// memory and written at once, through a temporary file renamed into place, so
// that no half-made file ever carries an output name.
#include "kestrovane.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

using namespace narv;

// The endings of the Newick files of today's programs, as they write them,
// and what the outputs of each add to the stem: the files of one run of
// RAxML-NG or IQ-TREE share their stem, so that only the tree the program
// found best takes the stem's plain name (as .tre and IQ-TREE's .treefile
// do); the others are told apart.
static const struct {
    const char *ending;
    const char *kind;
} tree_endings[] = {
    {".nwk", ""},
    {".newick", ""},
    {".raxml.bestTree", ""},
    {".raxml.support", "_support"},
    {".raxml.bootstraps", "_bootstraps"},
    {".raxml.mlTrees", "_mlTrees"},
    {".contree", "_contree"},
    {".ufboot", "_ufboot"},
};

static bool ends_with(const std::string &name, const char *ending)
{
    size_t n = std::strlen(ending);
    return name.size() > n && name.compare(name.size() - n, n, ending) == 0;
}

// The entry of tree_endings that ends name, or -1.
static int tree_ending(const std::string &name)
{
    for (size_t k = 0; k < sizeof tree_endings / sizeof tree_endings[0]; k++)
        if (ends_with(name, tree_endings[k].ending))
            return int(k);
    return -1;
}

bool is_tree_name(const std::string &name)
{
    // ".t" ends the names of MrBayes's sampled trees (data.nex.run1.t).
    return name.find(".tre") != std::string::npos ||
           (name.size() >= 2 && name.compare(name.size() - 2, 2, ".t") == 0) || tree_ending(name) >= 0;
}

std::string output_stem(const std::string &name)
{
    int k = tree_ending(name);
    return bare_stem(name) + (k >= 0 ? tree_endings[k].kind : "");
}

bool converts(const std::string &name)
{
    return is_tree_name(name) || name.find(".out") != std::string::npos;
}

void convert_file_PHYLIP()
{
    if (!file_exists(file_PHYLIP.c_str())) {
        avertir("The file " + file_PHYLIP + " does not exist");
        return;
    }
    // A name that holds no readable regular file (a folder, a FIFO, a file
    // that cannot be read) is said as it is, and nothing is converted.
    std::string why;
    if (!readable_regular(file_PHYLIP.c_str(), &why)) {
        avertir(reading_problem(file_PHYLIP, why));
        return;
    }
    if (is_tree_name(file_PHYLIP))
        analyse_file_tre();
    if (file_PHYLIP.find(".out") != std::string::npos)
        analyse_file_out();
}

// Position of the first full stop of the last path component, or npos.
static size_t stem_stop(const std::string &name)
{
    size_t slash = name.rfind('/');
    size_t from = slash == std::string::npos ? 0 : slash + 1;
    return name.find('.', from);
}

std::string stem_with_stop(const std::string &name)
{
    size_t dot = stem_stop(name);
    return dot == std::string::npos ? name + "." : name.substr(0, dot + 1);
}

std::string bare_stem(const std::string &name)
{
    size_t dot = stem_stop(name);
    return dot == std::string::npos ? name : name.substr(0, dot);
}

LineFile::LineFile(const std::string &name) : path(name)
{
    f = ffopen_regular(path.c_str());
    // A buffer of the stream's own would be one block of the file system
    // (4 KiB): a system call for every 4 KiB of a file of many megabytes.
    constexpr size_t size = 1 << 18;
    block = byte_block(size);
    std::setvbuf(f, block.data(), _IOFBF, size);
}

LineFile::~LineFile()
{
    std::free(data);
    if (f)
        std::fclose(f);
}

bool next_line(LineFile &file, std::string_view *line)
{
    ssize_t n = ::getline(&file.data, &file.cap, file.f);
    if (n < 0) {
        // A line longer than the memory allowed also gives -1, with neither
        // the end nor an error of the stream: it is no end of the file.
        int err = errno;
        if (std::ferror(file.f))
            erreur_fatale("Problem in reading file " + file.path + " (" + std::strerror(err) + ")");
        if (!std::feof(file.f))
            throw std::bad_alloc();
        return false;
    }
    *line = std::string_view(file.data, size_t(n));
    return true;
}

std::string_view sans_break(std::string_view line)
{
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
    }
    return line;
}

void write_output(new_file_group &outputs, const std::string &path, const std::string &text)
{
    new_file_group_write(outputs, path, text.data(), text.size());
}
