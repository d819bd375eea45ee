// tarnovek run in batch mode in a scratch folder: what it prints, its exit
// status and the files it leaves (rewritten alignment, backup, empty report,
// no temporary file), on good files, refused files and failed writes.
#include "proc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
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
    // The names in the working folder, sorted.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        if (DIR *d = ::opendir(work.c_str())) {
            while (struct dirent *e = ::readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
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
         {"data.ali", "data.bak", "tarnovek.out"}},
        {"extension replaced by .ali", {"data.ali"}, "data.seq", "data.ali", "data.bak", "data.ali",
         {"data.ali", "data.bak", "tarnovek.out"}},
        {"no extension", {"abc.ali"}, "abc", "abc.ali", "abc.bak", "abc.ali", {"abc.ali", "abc.bak", "tarnovek.out"}},
        {"a name with two dots", {"data.v2.ali"}, "data.v2.ali", "data.v2.ali", "data.v2.bak", "data.v2.ali",
         {"data.v2.ali", "data.v2.bak", "tarnovek.out"}},
        {"an existing backup is replaced", {"data.ali", "data.bak"}, "data", "data.ali", "data.bak", "data.ali",
         {"data.ali", "data.bak", "tarnovek.out"}},
        {"a file in a folder whose name has a dot; the temporary file in the working folder", {"v1.0/data.ali"},
         "v1.0/data", "v1.0/data.ali", "v1.0/data.bak", "v1.0/data.ali", {"tarnovek.out", "v1.0"}},
        {"the name cut to 19 characters", {"abcdefghijklmnopq.a"}, "abcdefghijklmnopq.x", "abcdefghijklmnopq.a",
         "abcdefghijklmnopq.bak", "abcdefghijklmnopq.a", {"abcdefghijklmnopq.a", "abcdefghijklmnopq.bak", "tarnovek.out"}},
        {"the cut leaves no extension: .bak is appended", {"abcdefghijklmnopqrs"}, "abcdefghijklmnopqrstu",
         "abcdefghijklmnopqrs", "abcdefghijklmnopqrs.bak", "abcdefghijklmnopqrs",
         {"abcdefghijklmnopqrs", "abcdefghijklmnopqrs.bak", "tarnovek.out"}},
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
        EXPECT_EQ(s.get("tarnovek.out"), "");
        EXPECT_EQ(s.files(), c.after);
    }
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.put("t.ali", c.before);
        testsupport::RunResult r = s.run("t");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(s.get("t.ali"), c.after);
        EXPECT_EQ(s.get("t.bak"), c.before);
        EXPECT_EQ(s.files(), (Names{"t.ali", "t.bak", "tarnovek.out"}));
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
        {"first line", ">a\nA\n", "First line does not begin with #"},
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
        EXPECT_EQ(s.files(), (Names{"t.ali", "tarnovek.out"}));
    }
}

TEST(Batch, NothingToRead)
{
    Scratch s;
    testsupport::RunResult r = s.run("abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nThis file, abcdefghijklmnopqrs, does not exist\n\n");
    EXPECT_EQ(s.files(), Names{"tarnovek.out"});

    // A folder of that name exists but cannot be read as a file.
    testsupport::make_dirs(s.at("d.ali"));
    r = s.run("d");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The program has encountered the following FATAL ERROR :\n\n"
                     "Problem in reading file d.ali (Is a directory)\n\n\n");
    EXPECT_EQ(s.files(), (Names{"d.ali", "tarnovek.out"}));
}

// The cut name abcdefghijklmno.bak is its own backup name: deleting the old
// backup would delete the alignment.
TEST(Batch, BackupNameEqualToTheFileIsRefused)
{
    Scratch s;
    s.put("abcdefghijklmno.bak", alignment);
    testsupport::RunResult r = s.run("abcdefghijklmno.bak.x");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "There are 3 sequences containing 7 characters in the file abcdefghijklmno.bak\n"
                     "There are 1 gaps shared by all the species\n"
                     "The program has encountered the following FATAL ERROR :\n\n"
                     "The file abcdefghijklmno.bak cannot be rewritten: its backup or temporary file would have the "
                     "same name; nothing has been changed\n\n\n");
    EXPECT_EQ(s.get("abcdefghijklmno.bak"), alignment);
    EXPECT_EQ(s.files(), (Names{"abcdefghijklmno.bak", "tarnovek.out"}));
}

// A disk that fills up, shown by a cap on file sizes: the failure is fatal
// and the data stay whole in the alignment file.
TEST(Batch, FailedWritesLoseNothing)
{
    // 40 columns of which 20 are all-gap: the rewritten file is smaller.
    std::string before = "#m\n#d\n";
    for (int i = 0; i < 50; i++)
        before += ">s" + std::to_string(i) + "\n" + std::string(20, 'A') + std::string(20, '-') + "\n";
    std::string after = "#m\n#d\n";
    for (int i = 0; i < 50; i++)
        after += ">s" + std::to_string(i) + "\n" + std::string(20, 'A') + "\n";
    const std::string summary = "There are 50 sequences containing 40 characters in the file d.ali\n"
                                "There are 20 gaps shared by all the species\n"
                                "The program has encountered the following FATAL ERROR :\n\n";
    struct Case {
        const char *what;
        long cap;
        std::string message;
        Names files;
    };
    const Case cases[] = {
        {"the temporary file", long(after.size()) - 10,
         "Problem in writing file TARNOVEK.TMP (File too large); d.ali is left unchanged",
         {"d.ali", "d.bak", "tarnovek.out"}},
        {"the backup copy", long(after.size()) + 10,
         "Problem in writing file d.bak (File too large); d.ali is left unchanged",
         {"TARNOVEK.TMP", "d.ali", "tarnovek.out"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.put("d.ali", before);
        s.put("d.bak", "an old backup\n");
        testsupport::RunResult r = s.run("d", c.cap);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, summary + c.message + "\n\n\n");
        EXPECT_EQ(s.get("d.ali"), before);
        EXPECT_EQ(s.files(), c.files);
        if (testsupport::exists(s.at("TARNOVEK.TMP"))) {
            EXPECT_EQ(s.get("TARNOVEK.TMP"), after);
        }
    }
}

// A link named like the temporary file: writing through it would empty the
// alignment (refused before any file is touched) or another file (the link
// goes, the file it leads to stays as it was).
TEST(Batch, TemporaryNameTakenByALink)
{
    struct Case {
        const char *what;
        std::string target; // what TARNOVEK.TMP leads to
        int status;
        std::string err_tail, ali;
        Names files;
    };
    const std::string summary = "There are 3 sequences containing 7 characters in the file data.ali\n"
                                "There are 1 gaps shared by all the species\n";
    const Case cases[] = {
        {"a link to the alignment", "data.ali", 1,
         "The program has encountered the following FATAL ERROR :\n\nThe file data.ali cannot be rewritten: "
         "TARNOVEK.TMP is the same file; nothing has been changed\n\n\n",
         alignment, {"TARNOVEK.TMP", "data.ali", "keep.txt", "tarnovek.out"}},
        {"a link to another file", "keep.txt", 0, "", rewritten, {"data.ali", "data.bak", "keep.txt", "tarnovek.out"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.put("data.ali", alignment);
        s.put("keep.txt", "kept\n");
        ASSERT_EQ(::symlink(c.target.c_str(), s.at("TARNOVEK.TMP").c_str()), 0);
        testsupport::RunResult r = s.run("data");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, summary + c.err_tail);
        EXPECT_EQ(s.get("data.ali"), c.ali);
        EXPECT_EQ(s.get("keep.txt"), "kept\n");
        EXPECT_EQ(s.files(), c.files);
    }
}

// The report file is emptied by every run and must be creatable; with two or
// more arguments the window opens and the arguments are ignored.
TEST(Batch, ReportFileAndArgumentCount)
{
    Scratch s;
    s.put("data.ali", alignment);
    s.put("tarnovek.out", "an old report\n");
    testsupport::RunResult r = s.run("missing");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(s.get("tarnovek.out"), "");

    std::map<std::string, std::string> env = testsupport::make_tarnovek_tree(s.dir / "env");
    env["GRX_DRIVER"] = "memory";
    env["GRX_KEYS"] = "Esc Left Enter"; // leave at once
    env["GRX_DUMP"] = s.dir / "dump";
    const std::string prog = testsupport::bin("tarnovek");
    r = testsupport::run(prog, {prog, "data.ali", "data.ali"}, env, s.work);
    std::string dump = testsupport::exists(s.dir / "dump/0001.txt") ? testsupport::read_file(s.dir / "dump/0001.txt")
                                                                    : std::string();
    EXPECT_EQ(dump.substr(0, dump.find('\n')), "title tarnovek    Version 3.01   20 October 2005   "
                                               "(putative shared gaps in alignments)") << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "tarnovek: 2 arguments ignored (one file name runs the batch job); opening the window\n");
    EXPECT_EQ(s.get("data.ali"), alignment);
    EXPECT_EQ(s.files(), (Names{"data.ali", "tarnovek.out"}));

    ::unlink(s.at("tarnovek.out").c_str());
    testsupport::make_dirs(s.at("tarnovek.out"));
    r = s.run("data");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The program has encountered the following FATAL ERROR :\n\n"
                     "Problem in opening file tarnovek.out\n\n\n");
    EXPECT_EQ(s.get("data.ali"), alignment);
    EXPECT_EQ(s.files(), (Names{"data.ali", "tarnovek.out"}));
}
