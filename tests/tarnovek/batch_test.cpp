// tarnovek run in batch mode in a scratch folder: what it prints, its exit
// status and the files it leaves (rewritten alignment, backup, no report, no
// temporary file), on good files, refused files and failed writes.
#include "need_tool.h"
#include "proc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testsupport::TempDir;

namespace {

// A scratch folder with its own NARV/NARVEXE tree and a working folder.
struct Scratch {
    TempDir dir;
    std::map<std::string, std::string> env = testsupport::make_narv_tree(dir / "env");
    std::string work = dir / "work";
    Scratch() { testsupport::make_dirs(work); }
    std::string at(const std::string &name) const { return work + "/" + name; }
    void put(const std::string &name, const std::string &content) const
    {
        if (name.find('/') != std::string::npos)
            testsupport::make_dirs(at(name.substr(0, name.rfind('/'))));
        testsupport::write_file(at(name), content);
    }
    std::string get(const std::string &name) const { return testsupport::read_file(at(name)); }
    testsupport::RunResult run(const std::string &arg, long fsize_limit = -1) const
    {
        return testsupport::run(testsupport::bin("tarnovek"), {testsupport::bin("tarnovek"), arg}, env, work, "", 60,
                                fsize_limit);
    }
    // A run on several arguments (or none).
    testsupport::RunResult run_args(const std::vector<std::string> &args) const
    {
        std::vector<std::string> argv = {testsupport::bin("tarnovek")};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::run(argv[0], argv, env, work);
    }
    // The names in the working folder, sorted; hidden ones too: no temporary file may stay.
    std::vector<std::string> files() const { return testsupport::names_in(work); }
};

using Names = std::vector<std::string>;

// Three sequences of 7, 6 and 4 characters: column 2 is a gap everywhere, the
// blank-filled ends of the short rows are gaps, ? and X are not. Comments
// before, inside and after the records, an identifier longer than 79.
const std::string long_id = "Homo sapiens " + std::string(90, 'x');
const std::string alignment = "#18S ribosomal RNA\n#Eukaryota\n#aligned by hand\n>" + long_id +
                              "\nac-gt?a\n#between an identifier and its sequence\n>Mus musculus\nAC*GTX\n"
                              ">Short\na- t\n#trailing 1\n#trailing 2\n";
const std::string rewritten = "#18S ribosomal RNA\n#Eukaryota\n#aligned by hand\n>" + long_id +
                              "\nACGT?A\n#between an identifier and its sequence\n>Mus musculus\nACGTX \n"
                              ">Short\nA-T   \n#trailing 1\n#trailing 2\n";

} // namespace

TEST(Batch, RewritesWithBackup)
{
    const std::string long_name(251, 'n'); // with ".ali", the 255 bytes of a name
    struct Case {
        const char *what;
        Names before;    // names of files holding `alignment` before the run
        std::string arg; // the command-line argument
        std::string ali, bak;
        std::string summary_name; // the file name in the summary line
        Names after;
    };
    const Case cases[] = {
        {"the file named", {"data.ali"}, "data.ali", "data.ali", "data.bak", "data.ali",
         {"data.ali", "data.bak"}},
        {"extension replaced by .ali", {"data.ali"}, "data.seq", "data.ali", "data.bak", "data.ali",
         {"data.ali", "data.bak"}},
        {"no extension", {"abc.ali"}, "abc", "abc.ali", "abc.bak", "abc.ali", {"abc.ali", "abc.bak"}},
        {"a name with two dots", {"data.v2.ali"}, "data.v2.ali", "data.v2.ali", "data.v2.bak", "data.v2.ali",
         {"data.v2.ali", "data.v2.bak"}},
        {"an existing backup is replaced", {"data.ali", "data.bak"}, "data", "data.ali", "data.bak", "data.ali",
         {"data.ali", "data.bak"}},
        {"a file in a folder whose name has a dot; the temporary file in the working folder", {"v1.0/data.ali"},
         "v1.0/data", "v1.0/data.ali", "v1.0/data.bak", "v1.0/data.ali", {"v1.0"}},
        {"a name longer than 19 characters", {"alignment_2024_v1.ali"}, "alignment_2024_v1.ali",
         "alignment_2024_v1.ali", "alignment_2024_v1.bak", "alignment_2024_v1.ali",
         {"alignment_2024_v1.ali", "alignment_2024_v1.bak"}},
        {"a name of the system's longest", {long_name + ".ali"}, long_name, long_name + ".ali", long_name + ".bak",
         long_name + ".ali", {long_name + ".ali", long_name + ".bak"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        for (const std::string &name : c.before)
            s.put(name, name == c.bak ? "an old backup\n" : alignment);
        testsupport::RunResult r = s.run(c.arg);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "There are 3 sequences containing 7 characters in the file " + c.summary_name +
                             "\nThere are 1 gaps shared by all the species\n");
        EXPECT_EQ(s.get(c.ali), rewritten);
        EXPECT_EQ(s.get(c.bak), alignment);
        EXPECT_FALSE(testsupport::exists(s.at("tarnovek.out"))); // the report is the window's
        EXPECT_EQ(s.files(), c.after);
    }

    // A whole path, of more than 19 characters whatever the folder.
    Scratch s;
    s.put("data.ali", alignment);
    testsupport::RunResult r = s.run(s.at("data"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.get("data.ali"), rewritten);
    EXPECT_EQ(s.get("data.bak"), alignment);
}

TEST(Batch, RewriteKeepsWhatTheReaderAccepts)
{
    struct Case {
        const char *what;
        std::string before, after, err;
    };
    std::string head(60000, 'h');
    const Case cases[] = {
        {"no all-gap column: still rewritten, upper case, blank-filled", "#m\n#d\n>a\nacg\n>b\na\n",
         "#m\n#d\n>a\nACG\n>b\nA  \n", "There are 2 sequences containing 3 characters in the file t.ali\n"
                                       "There are 0 gaps shared by all the species\n"},
        {"headers longer than a record line are copied whole", "#" + head + "\n#d\r\n>a\n-a-\n",
         "#" + head + "\n#d\r\n>a\nA\n", "There are 1 sequences containing 3 characters in the file t.ali\n"
                                         "There are 2 gaps shared by all the species\n"},
        {"every column removed, empty sequences and comments kept", "#m\n#d\n>a\n--\n#x\n>b\n\n#end\n",
         "#m\n#d\n>a\n\n#x\n>b\n\n#end\n", "There are 2 sequences containing 2 characters in the file t.ali\n"
                                           "There are 2 gaps shared by all the species\n"},
        {"identifier with a carriage return copied as it is", "#m\n#d\n>a\r\nA-\n", "#m\n#d\n>a\r\nA\n",
         "There are 1 sequences containing 2 characters in the file t.ali\n"
         "There are 1 gaps shared by all the species\n"},
    };
    // The same in a big file (400 KB of comment lines after the headers),
    // whose rows the rewrite takes from the file itself, not from memory.
    std::string comments;
    for (int i = 0; i < 400; i++)
        comments += "#" + std::string(999, 'c') + "\n";
    auto bigger = [&](const std::string &text) {
        size_t at = text.find('\n', text.find('\n') + 1) + 1;
        return text.substr(0, at) + comments + text.substr(at);
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (big ? ", big file" : ""));
            Scratch s;
            const std::string before = big ? bigger(c.before) : c.before;
            s.put("t.ali", before);
            testsupport::RunResult r = s.run("t");
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, c.err);
            EXPECT_TRUE(s.get("t.ali") == (big ? bigger(c.after) : c.after));
            EXPECT_TRUE(s.get("t.bak") == before);
            EXPECT_EQ(s.files(), (Names{"t.ali", "t.bak"}));
        }
}

// All-gap columns with runs of every length from 0 to 40 between them, at
// both ends too, in 1,500 rows of which some are short: the rewritten rows
// are the rows without those columns, as a plain filter of them says, over
// many writes of the temporary file.
TEST(Batch, RemovalOfColumnsBetweenRunsOfEveryLength)
{
    std::string layout = "-"; // '-' a removed column, '.' a kept one
    for (int run = 0; run <= 40; run++)
        layout += std::string(run, '.') + (run % 3 ? "-" : "--");
    layout += "...";
    const char letters[] = "ACGT?X";
    std::string before = "#m\n#d\n", after = before;
    for (int i = 0; i < 1500; i++) {
        size_t len = i % 7 == 3 ? layout.size() / (2 + i % 5) : layout.size();
        std::string row(layout.size(), ' ');
        for (size_t c = 0; c < len; c++)
            row[c] = layout[c] == '-' ? '-' : letters[(c * 5 + i) % 6];
        before += ">r" + std::to_string(i) + "\n" + row.substr(0, len) + "\n";
        std::string kept;
        for (size_t c = 0; c < row.size(); c++)
            if (layout[c] == '.')
                kept += row[c];
        after += ">r" + std::to_string(i) + "\n" + kept + "\n";
    }
    size_t removed = std::count(layout.begin(), layout.end(), '-');
    Scratch s;
    s.put("t.ali", before);
    testsupport::RunResult r = s.run("t");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "There are 1500 sequences containing " + std::to_string(layout.size()) +
                         " characters in the file t.ali\nThere are " + std::to_string(removed) +
                         " gaps shared by all the species\n");
    EXPECT_TRUE(s.get("t.ali") == after);
    EXPECT_TRUE(s.get("t.bak") == before);
}

TEST(Batch, RefusedFilesAreLeftAlone)
{
    struct Case {
        const char *what;
        std::string content, message;
    };
    std::string many = "#m\n#d\n";
    for (int i = 0; i <= 10000; i++)
        many += ">s\nA\n";
    const Case cases[] = {
        {"empty file", "", "First line does not begin with #"},
        {"first line", ">a\nA\n",
         "First line does not begin with #\nt.ali looks like an aligned FASTA file (its first line begins with >): "
         "an ALI file begins with two lines that begin with # (the molecule, then the domain), then gives each "
         "sequence as a line >identifier followed by the whole sequence on one line. Rename it t.fasta, then "
         "tarnovek --to-ali t.fasta makes t.ali from it"},
        {"one line", "#m\n", "Second line does not begin with #"},
        {"second line", "#m\n>a\nA\n", "Second line does not begin with #"},
        {"headers only, the second without line feed", "#m\n#d", "This file is empty"},
        {"comments only", "#m\n#d\n#c\n", "This file is empty"},
        {"sequence where an identifier is needed", "#m\n#d\n#c\nACGT\n",
         "Line 4 is not properly formatted: need for >Identifier"},
        {"blank line where an identifier is needed", "#m\n#d\n>a\nAC\n\n",
         "Line 5 is not properly formatted: need for >Identifier"},
        {"identifier at the end", "#m\n#d\n>a\nA\n>b\n#c\n",
         "There is an identifier without a sequence at the end of the file"},
        {"last line without line feed", "#m\n#d\n>a\nACGT", "Line 4 is too long"},
        {"comment at the end without line feed", "#m\n#d\n>a\nA\n#c", "Line 5 is too long"},
        {"sequence of 49,998", "#m\n#d\n>a\n#c\n" + std::string(49998, 'a') + "\n", "Line 5 is too long"},
        {"first sequence decides the alphabet", "#m\n#d\n>s1\nacgtn\n>s2 b\nACGTE\n",
         "Character E is not a base (s2 b)"},
        {"carriage return on a sequence line", "#m\n#d\n>a\nAC\r\n",
         "The file has Windows line ends (a carriage return ends the sequence of a): convert it first, for "
         "instance with dos2unix"},
        {"Windows line ends throughout", "#m\r\n#d\r\n>Homo sapiens\r\nAC\r\n",
         "The file has Windows line ends (a carriage return ends the sequence of Homo sapiens): convert it "
         "first, for instance with dos2unix"},
        {"control characters are shown, not sent", "#m\n#d\n>a\x1b[2J\nA\x1b" "C\n",
         "Character ^[ is not a base (a^[[2J)"},
        {"protein refuses U", "#m\n#d\n>p\nLQ\n>q\nAu\n", "Character U is not an amino acid (q)"},
        {"10,001 records", many, "Maximal number of species equals 10000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.put("t.ali", c.content);
        testsupport::RunResult r = s.run("t.ali");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "\n" + c.message + "\n\n");
        EXPECT_EQ(s.get("t.ali"), c.content);
        EXPECT_EQ(s.files(), (Names{"t.ali"}));
    }
}

TEST(Batch, NothingToRead)
{
    Scratch s;
    s.put("abcdefghijklmnopqrs", alignment); // once taken for the long name cut to 19 characters
    testsupport::RunResult r = s.run("abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nThis file, abcdefghijklmnopqrstuvwxyz.ali, does not exist\n\n");
    EXPECT_EQ(s.files(), (Names{"abcdefghijklmnopqrs"}));

    // A folder of that name exists but cannot be read as a file.
    testsupport::make_dirs(s.at("d.ali"));
    r = s.run("d");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nProblem in reading file d.ali (is a folder, not a regular file)\n\n");
    EXPECT_EQ(s.files(), (Names{"abcdefghijklmnopqrs", "d.ali"}));
}

// A name that ends in ".bak" before its ".ali": its backup is another name,
// and the file of the bare name is left alone.
TEST(Batch, BackupNameNeverTheFileItself)
{
    Scratch s;
    s.put("data.bak.ali", alignment);
    s.put("data.bak", "not a backup\n");
    testsupport::RunResult r = s.run("data.bak.x");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.get("data.bak.ali"), rewritten);
    EXPECT_EQ(s.get("data.bak.bak"), alignment);
    EXPECT_EQ(s.get("data.bak"), "not a backup\n");
}

// A disk that fills up, shown by a cap on file sizes: the failure is fatal,
// says why, and the data stay whole in the alignment file and the backup.
TEST(Batch, FailedWritesLoseNothing)
{
    // 40 columns of which 20 are all-gap: the rewritten file is smaller.
    std::string before = "#m\n#d\n";
    for (int i = 0; i < 50; i++)
        before += ">s" + std::to_string(i) + "\n" + std::string(20, 'A') + std::string(20, '-') + "\n";
    const std::string summary = "There are 50 sequences containing 40 characters in the file d.ali\n"
                                "There are 20 gaps shared by all the species\n"
                                "The program has encountered the following FATAL ERROR :\n\n";
    for (long cap : {0L, 100L, long(before.size()) / 2 - 10}) {
        SCOPED_TRACE(cap);
        Scratch s;
        s.put("d.ali", before);
        s.put("d.bak", "an old backup\n");
        testsupport::RunResult r = s.run("d", cap);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, summary + "Problem in writing file d.ali (File too large); d.ali is left unchanged\n\n\n");
        EXPECT_EQ(s.get("d.ali"), before);
        EXPECT_EQ(s.get("d.bak"), "an old backup\n");
        EXPECT_EQ(s.files(), (Names{"d.ali", "d.bak"}));
    }
}

// A folder that has the backup's name is never deleted: the rewrite stops
// before the alignment is touched, and says why.
TEST(Batch, FolderOfTheBackupNameIsKept)
{
    Scratch s;
    s.put("data.ali", alignment);
    s.put("data.bak/inside", "kept\n");
    testsupport::RunResult r = s.run("data");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "There are 3 sequences containing 7 characters in the file data.ali\n"
                     "There are 1 gaps shared by all the species\n"
                     "The program has encountered the following FATAL ERROR :\n\n"
                     "Problem in changing name from data.ali to data.bak (Is a directory); data.ali is left "
                     "unchanged\n\n\n");
    EXPECT_EQ(s.get("data.ali"), alignment);
    EXPECT_EQ(s.get("data.bak/inside"), "kept\n");
    EXPECT_EQ(s.files(), (Names{"data.ali", "data.bak"}));
}

// What the alignment is on disk: its permission bits carry over, a
// write-protected one is refused, a link has the file it leads to rewritten
// (backup beside that file) and stays a link.
TEST(Batch, PermissionsAndLinks)
{
    struct Case {
        const char *what;
        mode_t mode;
        int status;
        std::string err_tail;
    };
    const std::string summary = "There are 3 sequences containing 7 characters in the file data.ali\n"
                                "There are 1 gaps shared by all the species\n";
    const Case cases[] = {
        {"private", 0600, 0, ""},
        {"group-readable", 0640, 0, ""},
        {"executable bits too", 0751, 0, ""},
        {"writable by all, more than the umask lets a new file have", 0666, 0, ""},
        {"write-protected", 0444, 1,
         "The program has encountered the following FATAL ERROR :\n\nProblem in opening file data.ali for writing "
         "(Permission denied: the file is write-protected); data.ali is left unchanged\n\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.put("data.ali", alignment);
        ASSERT_EQ(::chmod(s.at("data.ali").c_str(), c.mode), 0);
        testsupport::RunResult r = s.run("data");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, summary + c.err_tail);
        struct stat st;
        ASSERT_EQ(::stat(s.at("data.ali").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(s.get("data.ali"), c.status == 0 ? rewritten : alignment);
        if (c.status == 0) {
            ASSERT_EQ(::stat(s.at("data.bak").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
        }
    }

    Scratch s;
    s.put("store/real.ali", alignment);
    s.put("store/real.bak", "an old backup\n");
    ASSERT_EQ(::symlink("store/real.ali", s.at("data.ali").c_str()), 0);
    testsupport::RunResult r = s.run("data");
    EXPECT_EQ(r.status, 0) << r.err;
    char target[100] = {};
    EXPECT_GT(::readlink(s.at("data.ali").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), "store/real.ali");
    EXPECT_EQ(s.get("store/real.ali"), rewritten);
    EXPECT_EQ(s.get("store/real.bak"), alignment);
    EXPECT_EQ(s.files(), (Names{"data.ali", "store"}));
}

// An alignment that belongs to another user (the tests run as root, as the
// keeper of a shared data folder would): the rewrite keeps its owner, group
// and permission bits, and the backup is the old file with its owner.
TEST(Batch, OwnerKept)
{
    if (!testsupport::need(::geteuid() == 0, "root (to give the alignment to another user)"))
        return;
    Scratch s;
    s.put("data.ali", alignment);
    ASSERT_EQ(::chown(s.at("data.ali").c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(s.at("data.ali").c_str(), 0640), 0);
    testsupport::RunResult r = s.run("data");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.get("data.ali"), rewritten);
    EXPECT_EQ(s.get("data.bak"), alignment);
    for (const char *name : {"data.ali", "data.bak"}) {
        SCOPED_TRACE(name);
        struct stat st;
        ASSERT_EQ(::stat(s.at(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

// Names the program once used for its temporary file are left alone, a
// folder above all. Temporary files of runs that were killed are removed
// (the first numbers, and those after one that a living run holds), the
// living run's file is not, nor another file's, nor one past a free number.
TEST(Batch, OtherFilesAreLeftAlone)
{
    Scratch s;
    s.put("data.ali", alignment);
    s.put("other.ali", alignment);
    testsupport::make_dirs(s.at("TARNOVEK.TMP"));
    testsupport::make_dirs(s.at(".data.ali.~1"));
    s.put(".data.ali.~0", "left by a killed run\n");
    s.put(".data.ali.~2", "being written by a living run\n");
    s.put(".data.ali.~3", "left by a killed run\n");
    s.put(".data.ali.~5", "past a free number\n");
    s.put(".data.bak.~0", "left by a killed run\n");
    s.put(".other.ali.~0", "another file's\n");
    int held = ::open(s.at(".data.ali.~2").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    testsupport::RunResult r = s.run("data");
    ::close(held);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.get("data.ali"), rewritten);
    EXPECT_EQ(s.get("data.bak"), alignment);
    EXPECT_EQ(s.files(), (Names{".data.ali.~1", ".data.ali.~2", ".data.ali.~5", ".other.ali.~0", "TARNOVEK.TMP",
                                "data.ali", "data.bak", "other.ali"}));
}

// A run on an alignment that another run holds waits for it, then works on
// what that run left.
TEST(Batch, SecondRunOnOneFileWaits)
{
    Scratch s;
    s.put("data.ali", alignment);
    int held = ::open(s.at("data.ali").c_str(), O_RDONLY | O_CLOEXEC); // not held by the program too
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The lock is given up once the program says it waits (its error output
    // goes to a file, looked at until then, 60 s at most); the alignment must
    // still be as it was at that moment.
    const std::string err = s.dir / "err.txt";
    bool said_waiting = false, unchanged_while_held = false;
    std::thread release([&] {
        for (int i = 0; i < 1200 && !said_waiting; i++) {
            said_waiting = testsupport::read_file(err).find("waiting for it to end\n") != std::string::npos;
            if (!said_waiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        unchanged_while_held = s.get("data.ali") == alignment;
        ::close(held);
    });
    testsupport::RunResult r = testsupport::run("/bin/sh", {"/bin/sh", "-c", "exec \"$0\" data 2>\"$1\"",
                                                             testsupport::bin("tarnovek"), err},
                                                s.env, s.work);
    release.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(said_waiting);
    EXPECT_TRUE(unchanged_while_held);
    EXPECT_EQ(testsupport::read_file(err),
              "The file data.ali is being rewritten by another run: waiting for it to end\n"
              "There are 3 sequences containing 7 characters in the file data.ali\n"
              "There are 1 gaps shared by all the species\n");
    EXPECT_EQ(s.get("data.ali"), rewritten);
}

// Runs at the same time, on different files of one folder and on one file:
// every file ends whole, none holds another's data.
TEST(Batch, ConcurrentRuns)
{
    Scratch s;
    const int n = 4;
    std::vector<std::string> before(n), after(n);
    for (int k = 0; k < n; k++) {
        before[k] = "#file " + std::to_string(k) + "\n#d\n";
        after[k] = before[k];
        for (int i = 0; i < 2000; i++) {
            std::string row(300, "ACGT"[(i + k) % 4]);
            before[k] += ">s" + std::to_string(i) + "\n" + row + "--\n";
            after[k] += ">s" + std::to_string(i) + "\n" + row + "\n";
        }
        s.put("f" + std::to_string(k) + ".ali", before[k]);
    }
    s.put("same.ali", before[0]);
    std::vector<std::thread> runs;
    std::vector<int> status(n + 2, -1);
    for (int k = 0; k < n + 2; k++)
        runs.emplace_back([&, k] { status[k] = s.run(k < n ? "f" + std::to_string(k) : "same").status; });
    for (std::thread &t : runs)
        t.join();
    for (int k = 0; k < n; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(status[k], 0);
        EXPECT_EQ(s.get("f" + std::to_string(k) + ".ali"), after[k]);
        EXPECT_EQ(s.get("f" + std::to_string(k) + ".bak"), before[k]);
    }
    EXPECT_EQ(status[n], 0);
    EXPECT_EQ(status[n + 1], 0);
    EXPECT_EQ(s.get("same.ali"), after[0]);
    EXPECT_EQ(s.get("same.bak"), after[0]); // the second run's backup: the first one's result
}

// The report is the window's: a batch run, good or refused, neither makes
// nor empties nor replaces "tarnovek.out", whatever the name holds.
TEST(Batch, LeavesTheReportAlone)
{
    struct Case {
        const char *what;
        char kind; // '-' nothing, 'f' a report with entries, 'l' a link to one, 'd' a folder
    };
    const Case cases[] = {
        {"no report: none is made", '-'},
        {"a report of yesterday's walk", 'f'},
        {"a link to a report", 'l'},
        {"a folder of that name", 'd'},
    };
    const std::string report = "FILE /seq/ef1a.ali - Monday 3 March 2025 at 10 hours 5\n\n"
                               "Here is the list of 2 species (1 groups) with no deletions at position 3\n";
    for (const Case &c : cases) {
        for (const char *arg : {"data", "missing"}) {
            SCOPED_TRACE(std::string(c.what) + ", tarnovek " + arg);
            Scratch s;
            s.put("data.ali", alignment);
            s.put("walk.out", report);
            if (c.kind == 'f')
                s.put("tarnovek.out", report);
            else if (c.kind == 'l')
                ASSERT_EQ(::symlink("walk.out", s.at("tarnovek.out").c_str()), 0);
            else if (c.kind == 'd')
                testsupport::make_dirs(s.at("tarnovek.out/inside"));
            struct stat before = {}, after = {};
            ::lstat(s.at("tarnovek.out").c_str(), &before);
            testsupport::RunResult r = s.run(arg);
            EXPECT_EQ(r.status, std::string(arg) == "data" ? 0 : 1) << r.err;
            EXPECT_EQ(s.get("walk.out"), report);
            if (c.kind == '-') {
                EXPECT_FALSE(testsupport::exists(s.at("tarnovek.out")));
                continue;
            }
            ASSERT_EQ(::lstat(s.at("tarnovek.out").c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
            if (c.kind == 'f') {
                EXPECT_EQ(s.get("tarnovek.out"), report);
            } else if (c.kind == 'd') {
                EXPECT_EQ(testsupport::names_in(s.at("tarnovek.out")), Names{"inside"});
            }
        }
    }
}

// A current folder that may not be written: the batch run on an alignment
// of a folder that may be written goes through (it has nothing to write in
// the current folder).
TEST(Batch, ReadOnlyCurrentFolder)
{
    Scratch s;
    s.put("sub/data.ali", alignment);
    std::vector<std::string> argv = {testsupport::bin("tarnovek"), "sub/data"};
    if (::geteuid() == 0) {
        // root writes everywhere: the run is made as the user nobody, to
        // whom work/ (root's) is read-only and work/sub/ open.
        for (const std::string &d : {s.dir.path, s.dir / "env", s.dir / "env/narvexe", s.dir / "env/narv",
                                     s.dir / "env/narv/data", s.dir / "env/seq", s.work})
            ASSERT_EQ(::chmod(d.c_str(), 0755), 0) << d;
        ASSERT_EQ(::chmod(s.at("sub").c_str(), 0777), 0);
        ASSERT_EQ(::chmod(s.at("sub/data.ali").c_str(), 0666), 0);
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    } else {
        ASSERT_EQ(::chmod(s.work.c_str(), 0555), 0);
    }
    testsupport::RunResult r = testsupport::run(argv[0], argv, s.env, s.work, "", 60);
    ::chmod(s.work.c_str(), 0755);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "There are 3 sequences containing 7 characters in the file sub/data.ali\n"
                     "There are 1 gaps shared by all the species\n");
    EXPECT_EQ(s.get("sub/data.ali"), rewritten);
    EXPECT_EQ(s.get("sub/data.bak"), alignment);
    EXPECT_EQ(s.files(), Names{"sub"});
}

// Several files: each is processed in turn, with the messages and the
// result that a run on it alone gives, whatever the files before it did (a
// refusal, a missing file, a file that is a folder, all of which end a run on
// one file); a line names each file that failed, and the end of the run all
// of them, with status 1. No window, no report.
TEST(Batch, SeveralFilesEachAsIfAlone)
{
    const std::string fasta = ">a\nAC-T\n>b\nAG-T\n";
    struct Case {
        const char *what;
        std::vector<std::string> args;
        Names failed;
    };
    const Case cases[] = {
        {"all good", {"a.ali", "c"}, {}},
        {"a refused file between two good ones", {"a.ali", "bad.ali", "c.ali"}, {"bad.ali"}},
        {"a missing file, a folder and a FASTA file first", {"none.ali", "dir.ali", "f.ali", "a.ali"},
         {"none.ali", "dir.ali", "f.ali"}},
        {"the same file twice: the second run reads the first one's rewrite", {"a.ali", "a.ali"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each file alone, in a folder of its own made the same way.
        auto fill = [&](const Scratch &s) {
            s.put("a.ali", alignment);
            s.put("c.ali", alignment);
            s.put("bad.ali", "#m\n#d\nACGT\n");
            s.put("f.ali", fasta);
            testsupport::make_dirs(s.at("dir.ali"));
        };
        Scratch alone;
        fill(alone);
        std::string expected;
        for (const std::string &arg : c.args) {
            testsupport::RunResult r = alone.run(arg);
            EXPECT_EQ(r.out, "");
            expected += r.err;
            if (r.status != 0)
                expected += "tarnovek: " + arg + " failed\n";
        }
        if (!c.failed.empty()) {
            expected += "tarnovek: " + std::to_string(c.failed.size()) + " of " + std::to_string(c.args.size()) +
                        " files failed: ";
            for (size_t k = 0; k < c.failed.size(); k++)
                expected += (k ? ", " : "") + c.failed[k];
            expected += "\n";
        }

        Scratch s;
        fill(s);
        testsupport::RunResult r = s.run_args(c.args);
        EXPECT_EQ(r.status, c.failed.empty() ? 0 : 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(s.files(), alone.files());
        for (const std::string &name : alone.files())
            if (name != "dir.ali") {
                EXPECT_EQ(s.get(name), alone.get(name)) << name;
            }
        EXPECT_FALSE(testsupport::exists(s.at("tarnovek.out")));
    }
    // What the first case is made of: both files rewritten with their backups.
    Scratch s;
    s.put("a.ali", alignment);
    s.put("c.ali", alignment);
    testsupport::RunResult r = s.run_args({"a.ali", "c"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "There are 3 sequences containing 7 characters in the file a.ali\n"
                     "There are 1 gaps shared by all the species\n"
                     "There are 3 sequences containing 7 characters in the file c.ali\n"
                     "There are 1 gaps shared by all the species\n");
    EXPECT_EQ(s.get("a.ali"), rewritten);
    EXPECT_EQ(s.get("c.bak"), alignment);
}

// A name given that is not the file processed: said when it names a file of
// its own, before the run; when that name's .ali file is missing, both are
// named, with what to do. A name of no file goes to its .ali file unsaid.
TEST(Batch, NameGivenAndFileProcessed)
{
    const std::string fasta = ">a\nAC-T\n>b\nAG-T\n";
    const std::string summary = "There are 3 sequences containing 7 characters in the file ";
    const std::string shared = "\nThere are 1 gaps shared by all the species\n";
    const std::string works = "exists, but tarnovek works on the file of the name with the extension .ali";
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files;
        std::string arg;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"a FASTA file named, its .ali file there", {{"ef1a.fasta", fasta}, {"ef1a.ali", alignment}}, "ef1a.fasta", 0,
         "The file processed is ef1a.ali, not ef1a.fasta: tarnovek works on the file of the name with the extension "
         ".ali\n" + summary + "ef1a.ali" + shared},
        {"a FASTA file named, no .ali file", {{"ef1a.fasta", fasta}}, "ef1a.fasta", 1,
         "\nThis file, ef1a.ali, does not exist\nThe file ef1a.fasta " + works +
             "; ef1a.fasta looks like an aligned FASTA file: tarnovek --to-ali ef1a.fasta makes ef1a.ali from it\n\n"},
        {"an extension in upper case", {{"UP.ALI", alignment}}, "UP.ALI", 1,
         "\nThis file, UP.ali, does not exist\nThe file UP.ALI " + works + ", in lower case: rename it UP.ali\n\n"},
        {"another file", {{"notes.txt", "x\n"}}, "notes.txt", 1,
         "\nThis file, notes.ali, does not exist\nThe file notes.txt " + works + " (notes.ali)\n\n"},
        {"a name of no file", {{"abc.ali", alignment}}, "abc", 0, summary + "abc.ali" + shared},
        {"a name of no file, its .ali missing too", {}, "abc.seq", 1, "\nThis file, abc.ali, does not exist\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        for (const auto &[name, text] : c.files)
            s.put(name, text);
        testsupport::RunResult r = s.run(c.arg);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        for (const auto &[name, text] : c.files)
            if (name != "ef1a.ali" && name != "abc.ali") {
                EXPECT_EQ(s.get(name), text) << name;
            }
    }
}

// A FASTA file given as an ALI file: the refusal says that it looks like
// one, what an ALI file holds and the command that converts it; following
// that advice gives a file that the batch job reads. A file out of form in
// another way gets no such advice.
TEST(Batch, FastaIsToldHowToConvert)
{
    const std::string holds = "an ALI file begins with two lines that begin with # (the molecule, then the domain), "
                              "then gives each sequence as a line >identifier followed by the whole sequence on one "
                              "line. Rename it x.fasta, then tarnovek --to-ali x.fasta makes x.ali from it";
    struct Case {
        const char *what;
        std::string content, message; // message: the refusal's lines
        bool convertible;             // the advice given, and followed
    };
    const Case cases[] = {
        {"FASTA, sequences over several lines", ">a\nAC\n-T\n>b\nAG\n-T\n",
         "First line does not begin with #\nx.ali looks like an aligned FASTA file (its first line begins with >): " +
             holds,
         true},
        {"FASTA under two lines beginning with #", "#m\n#d\n>a\nAC\n-t\n>b\nAG\n-T\n",
         "Line 5 is not properly formatted: need for >Identifier\nx.ali looks like an aligned FASTA file (line 5 "
         "goes on with the residues of the sequence before it): " + holds,
         true},
        {"a line of no residues after a sequence", "#m\n#d\n>a\nAC\nxx;\n",
         "Line 5 is not properly formatted: need for >Identifier", false},
        {"a blank line after a sequence", "#m\n#d\n>a\nAC\n\n", "Line 5 is not properly formatted: need for >Identifier",
         false},
        {"residues before any record", "#m\n#d\nACGT\n", "Line 3 is not properly formatted: need for >Identifier",
         false},
        {"a first line of text", "alignment\n", "First line does not begin with #", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.put("x.ali", c.content);
        testsupport::RunResult r = s.run("x.ali");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "\n" + c.message + "\n\n");
        EXPECT_EQ(s.get("x.ali"), c.content);
        if (!c.convertible)
            continue;
        ASSERT_EQ(::rename(s.at("x.ali").c_str(), s.at("x.fasta").c_str()), 0);
        r = s.run_args({"--to-ali", "x.fasta"});
        EXPECT_EQ(r.status, 0) << r.err;
        r = s.run("x.ali");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "There are 2 sequences containing 4 characters in the file x.ali\n"
                         "There are 1 gaps shared by all the species\n");
    }
}
