// fileops.cpp: the file work that a conversion cannot avoid, timed alone
// (the I/O floor): reading the tree file once and writing the output files
// with the content kestrovane gave them, over the files of that name.
//
//   fileops [--flush] [--new] TREEFILE OUTPUT...
//
// The outputs are read into memory first (not timed), then the tree file is
// read and every output is written again; prints the seconds taken. With
// --flush, the outputs are then flushed to the disk with one syncfs: the
// least that a conversion keeping its outputs safe from a crash must add.
// With --new, the outputs are removed once read (not timed) and written as
// new files.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    bool flush = false, fresh = false;
    for (; argc > 1 && argv[1][0] == '-'; argv++, argc--) {
        std::string option = argv[1];
        flush |= option == "--flush";
        fresh |= option == "--new";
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
    for (int i = 2; i < argc; i++) {
        int fd = open(argv[i], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string &c = contents[size_t(i - 2)];
        if (fd < 0 || write(fd, c.data(), c.size()) != ssize_t(c.size()))
            return 1;
        if (flush && i == argc - 1 && syncfs(fd) != 0)
            return 1;
        close(fd);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.4f\n", s);
    return total == 0;
}
