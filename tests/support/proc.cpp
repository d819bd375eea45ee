// proc.cpp: see proc.h.
#include "proc.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Gives end-to-end tests a scratch folder, small file helpers, ready-made data trees and a way to
// run a program under control. The tree builders return an environment map that run lays over the
// inherited one. run forks, feeds standard input and drains both outputs from a single poll loop,
// then reaps the child and returns its output and status. Setup failures in TempDir and run throw,
// while most file helpers ignore errors.
extern char **environ;

namespace testsupport {

TempDir::TempDir()
{
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/narvtest.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer that ends in a null
    // byte.
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    path = buf.data();
}

TempDir::~TempDir()
{
    // Permissions come first: a test may leave folders without write permission, which rm could
    // not empty for an ordinary user.
    std::string cmd = "chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
    int rc = std::system(cmd.c_str());
    (void)rc;
}

RunResult run(const std::string &program, const std::vector<std::string> &args,
              const std::map<std::string, std::string> &env, const std::string &cwd,
              const std::string &input, int timeout_s, long fsize_limit, long memory_limit)
{
    int pin[2], pout[2], perr[2];
    if (::pipe(pin) || ::pipe(pout) || ::pipe(perr))
        throw std::runtime_error("pipe failed");

    // The child's environment: ours, changed as asked.
    std::map<std::string, std::string> vars;
    for (char **e = environ; *e; e++) {
        const char *eq = std::strchr(*e, '=');
        if (eq)
            vars[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    for (const auto &kv : env) {
        // Erasing differs from an empty value, which leaves the variable set but empty.
        if (kv.second == "\x01unset")
            vars.erase(kv.first);
        else
            vars[kv.first] = kv.second;
    }
    std::vector<std::string> env_strings;
    for (const auto &kv : vars)
        env_strings.push_back(kv.first + "=" + kv.second);
    // These arrays point into env_strings and args_copy, so both must be complete before their
    // addresses are taken and must stay unchanged until execve. Each array ends with a null
    // pointer, as execve requires.
    std::vector<char *> envp, argv;
    for (auto &s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args_copy = args;
    for (auto &s : args_copy)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(pin[0], 0);
        ::dup2(pout[1], 1);
        ::dup2(perr[1], 2);
        // The child must drop its own copy of pin[1], or its standard input would never reach end
        // of file.
        for (int fd : {pin[0], pin[1], pout[0], pout[1], perr[0], perr[1]})
            ::close(fd);
        if (fsize_limit >= 0) {
            // An ignored signal stays ignored across execve, so a write past the limit returns
            // EFBIG instead of killing the program.
            struct rlimit lim = {rlim_t(fsize_limit), rlim_t(fsize_limit)};
            ::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (memory_limit >= 0) {
            struct rlimit lim = {rlim_t(memory_limit), rlim_t(memory_limit)};
            ::setrlimit(RLIMIT_AS, &lim);
        }
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pin[0]);
    ::close(pout[1]);
    ::close(perr[1]);
    ::signal(SIGPIPE, SIG_IGN);

    RunResult r;
    size_t written = 0;
    int in_fd = pin[1];
    // Closing at once gives the child end of file on its first read. Otherwise the pipe is made
    // non-blocking, so a large input cannot stall the loop while the child waits for its output to
    // be read.
    if (input.empty()) {
        ::close(in_fd);
        in_fd = -1;
    } else {
        ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    bool out_open = true, err_open = true;
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    bool killed = false;
    // Both outputs are drained together, since a child blocked on a full error pipe would never
    // finish its standard output. The 200 ms poll limit lets the timeout be checked even when the
    // child is silent.
    while (out_open || err_open) {
        struct pollfd fds[3];
        int n = 0;
        if (out_open)
            fds[n++] = {pout[0], POLLIN, 0};
        if (err_open)
            fds[n++] = {perr[0], POLLIN, 0};
        if (in_fd >= 0)
            fds[n++] = {in_fd, POLLOUT, 0};
        int rc = ::poll(fds, n, 200);
        struct timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // Whole seconds are compared, so a limit of 60 acts once the difference reaches 61. The
        // loop then goes on until both pipes end, keeping what was printed before the kill.
        if (!killed && now.tv_sec - start.tv_sec > timeout_s) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        if (rc <= 0)
            continue;
        for (int i = 0; i < n; i++) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = ::write(in_fd, input.data() + written, input.size() - written);
                if (w > 0)
                    written += size_t(w);
                // A write may take only part of the input, and written marks where to resume. A
                // child that stops reading causes an error rather than SIGPIPE, which is ignored
                // above, and the rest of the input is dropped.
                if (w < 0 || written == input.size()) {
                    ::close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) {
                if (fds[i].fd == pout[0])
                    out_open = false;
                else
                    err_open = false;
                continue;
            }
            (fds[i].fd == pout[0] ? r.out : r.err).append(buf, size_t(got));
        }
    }
    if (in_fd >= 0)
        ::close(in_fd);
    ::close(pout[0]);
    ::close(perr[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed at the timeout gives 128 + 9 = 137. A failed chdir gives 126 and a failed
    // execve 127.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string bin(const std::string &name)
{
    if (name == "tarnovek" || name == "kestrovane")
        return std::string(NARV_PROGRAM_DIR) + "/" + name;
    return std::string(NARV_TEST_BIN_DIR) + "/" + name;
}

std::string source(const std::string &relative)
{
    return std::string(NARV_SOURCE_DIR) + "/" + relative;
}

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened yields an empty string, so callers may poll for one that does
    // not exist yet.
    s << f.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &content)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << content;
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void make_dirs(const std::string &path)
{
    std::string cur;
    for (size_t i = 0; i <= path.size(); i++) {
        // For "a/b" this makes "a" at the slash, then "a/b" at the end. The empty prefix before a
        // leading slash is skipped, and folders already there do no harm because mkdir's result is
        // not checked.
        if (i == path.size() || path[i] == '/') {
            if (!cur.empty())
                ::mkdir(cur.c_str(), 0777);
        }
        if (i < path.size())
            cur += path[i];
    }
}

std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (struct dirent *e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> files_ending(const std::string &dir, const std::string &ext)
{
    std::vector<std::string> names;
    DIR *d = ::opendir(dir.c_str());
    while (struct dirent *e = ::readdir(d)) {
        std::string n = e->d_name;
        // The strict comparison leaves out a name that is nothing but the extension, such as
        // ".ali" for ".ali".
        if (n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0)
            names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> make_narv_tree(const std::string &dir)
{
    make_dirs(dir + "/narvexe");
    make_dirs(dir + "/narv/data");
    make_dirs(dir + "/seq");
    return {{"NARV", dir}, {"NARVEXE", dir}};
}

std::map<std::string, std::string> make_tarnovek_tree(const std::string &dir)
{
    // The folders must exist before the files below are written, since write_file makes none.
    std::map<std::string, std::string> env = make_narv_tree(dir);
    write_file(dir + "/narvexe/t.fra", "test frame\n(A:1,B:1)R:0;\n");
    write_file(dir + "/narv/data/t.nom", "");
    write_file(dir + "/narv/data/korda.ref", "t\nt.nom\n\n");
    write_file(dir + "/seq/a.ali", "#test\n#test\n>A\nACGT-\n>B\nAC-T-\n");
    return env;
}

} // namespace testsupport
