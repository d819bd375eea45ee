// fileops.cpp: the file work that a conversion cannot avoid, timed alone
// (the I/O floor): reading the tree file once and writing the output files
// with the content kestrovane gave them, over the files of that name.
//
//   fileops [--flush] [--new] [--replace] TREEFILE OUTPUT...
//
// The outputs are read into memory first (not timed), then the tree file is
// read and every output is written again; prints the seconds taken. With
// --flush, the outputs are then flushed to the disk with one syncfs: the
// least that a conversion keeping its outputs safe from a crash must add.
// With --new, the outputs are removed once read (not timed) and written as
// new files. With --replace, each output is written as a new file beside it
// and renamed over it once all are written (and flushed, with --flush), the
// folder then flushed: the file work of a conversion that never leaves an
// output half written, without its checks.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The name beside path under which --replace writes its new text.
static std::string beside(const std::string &path)
{
    size_t slash = path.rfind('/');
    size_t at = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, at) + "." + path.substr(at) + ".~floor";
}

static std::string slurp(const char *path)
{
    std::string text;
    int fd = open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return text;
    text.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = read(fd, &text[done], text.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    text.resize(done);
    close(fd);
    return text;
}

int main(int argc, char **argv)
{
    bool flush = false, fresh = false, replace = false;
    for (; argc > 1 && argv[1][0] == '-'; argv++, argc--) {
        std::string option = argv[1];
        flush |= option == "--flush";
        fresh |= option == "--new";
        replace |= option == "--replace";
    }
    std::vector<std::string> contents;
    for (int i = 2; i < argc; i++) {
        contents.push_back(slurp(argv[i]));
        if (fresh)
            unlink(argv[i]);
    }
    if (fresh)
        sync();
    auto start = std::chrono::steady_clock::now();
    // The tree file read through one buffer, as a conversion reads it (a
    // copy of the whole file in new memory would cost more than the reading).
    size_t total = 0;
    {
        std::vector<char> buffer(1 << 18);
        int fd = open(argv[1], O_RDONLY);
        ssize_t n;
        while (fd >= 0 && (n = read(fd, buffer.data(), buffer.size())) > 0)
            total += size_t(n);
        close(fd);
    }
    std::vector<int> open_fds;
    for (int i = 2; i < argc; i++) {
        std::string name = replace ? beside(argv[i]) : argv[i];
        int fd = replace ? open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644)
                         : open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string &c = contents[size_t(i - 2)];
        if (fd < 0 || write(fd, c.data(), c.size()) != ssize_t(c.size()))
            return 1;
        if (flush && i == argc - 1 && syncfs(fd) != 0)
            return 1;
        if (replace)
            open_fds.push_back(fd);
        else
            close(fd);
    }
    if (replace) {
        for (int i = 2; i < argc; i++) {
            close(open_fds[size_t(i - 2)]);
            if (rename(beside(argv[i]).c_str(), argv[i]) != 0)
                return 1;
        }
        int folder = open(".", O_RDONLY | O_DIRECTORY);
        fsync(folder);
        close(folder);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.4f\n", s);
    return total == 0;
}
