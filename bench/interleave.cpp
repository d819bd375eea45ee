// interleave: times several commands side by side, one run of each in turn
// (round after round), so that the load of a shared machine, which changes
// from second to second, falls on all of them alike; prints each command's
// mean, standard deviation, median and least time in milliseconds.
//
//   interleave ROUNDS WARMUP COMMANDFILE
//
// COMMANDFILE: one command a line, "name<TAB>prepare<TAB>command". The prepare
// text runs through /bin/sh before every run, untimed ("" for none); the
// command's words (split at blanks, no shell) are started directly, with
// standard output and error thrown away; leading words NAME=value are set in
// the environment of that command only. A command that ends with a status
// other than 0 stops the measure.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

struct Command {
    std::string name, prepare;
    std::vector<std::string> words;
    std::vector<double> ms;
};

static int spawn_wait(const std::vector<std::string> &words)
{
    std::vector<char *> argv, env;
    for (const std::string &w : words) {
        bool setting = argv.empty() && w.find('=') != std::string::npos && w[0] != '=' && w[0] != '/';
        (setting ? env : argv).push_back(const_cast<char *>(w.c_str()));
    }
    argv.push_back(nullptr);
    for (char **e = environ; *e; e++)
        env.push_back(*e);
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static double now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: interleave ROUNDS WARMUP COMMANDFILE\n");
        return 2;
    }
    int rounds = std::atoi(argv[1]), warmup = std::atoi(argv[2]);
    std::ifstream list(argv[3]);
    std::vector<Command> commands;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty())
            continue;
        Command c;
        size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        if (t1 == std::string::npos || t2 == std::string::npos) {
            std::fprintf(stderr, "interleave: bad line: %s\n", line.c_str());
            return 2;
        }
        c.name = line.substr(0, t1);
        c.prepare = line.substr(t1 + 1, t2 - t1 - 1);
        std::istringstream words(line.substr(t2 + 1));
        std::string w;
        while (words >> w)
            c.words.push_back(w);
        commands.push_back(c);
    }
    for (int r = 0; r < warmup + rounds; r++) {
        for (Command &c : commands) {
            if (!c.prepare.empty() && std::system(c.prepare.c_str()) != 0) {
                std::fprintf(stderr, "interleave: %s: the preparation failed\n", c.name.c_str());
                return 1;
            }
            double t0 = now_ms();
            int status = spawn_wait(c.words);
            double t1 = now_ms();
            if (status != 0) {
                std::fprintf(stderr, "interleave: %s: status %d\n", c.name.c_str(), status);
                return 1;
            }
            if (r >= warmup)
                c.ms.push_back(t1 - t0);
        }
    }
    for (Command &c : commands) {
        double sum = 0, sq = 0;
        for (double v : c.ms)
            sum += v;
        double mean = sum / c.ms.size();
        for (double v : c.ms)
            sq += (v - mean) * (v - mean);
        std::sort(c.ms.begin(), c.ms.end());
        std::printf("%s\t%.3f\t%.3f\t%.3f\t%.3f\n", c.name.c_str(), mean, std::sqrt(sq / c.ms.size()),
                    c.ms[c.ms.size() / 2], c.ms.front());
    }
    return 0;
}
