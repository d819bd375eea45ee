// Environment directories, fatal errors, file wrappers, text helpers, dates
// and the directory listing.
#include "narv.h"
#include "proc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace narv;
using testsupport::TempDir;

namespace {

void set_env(const char *name, const std::string &value)
{
    if (value == "-")
        ::unsetenv(name);
    else
        ::setenv(name, value.c_str(), 1);
}

struct DirCase {
    const char *what;
    std::string narvexe, narv; // "-" leaves the variable unset
    int status;                // -1: returns normally
    const char *err;           // regex of standard error when it exits
};

} // namespace

TEST(InitDir, LimitsAndMessages)
{
    std::string a80(80, 'a'), a81(81, 'a'), n78(78, 'n'), n79(79, 'n');
    const DirCase cases[] = {
        {"both set", "/x", "/y", -1, ""},
        {"NARVEXE unset is reported before NARV, with what to set", "-", "-", 1,
         "^The global variable NARVEXE is not defined\nSet NARVEXE to the folder whose narvexe/ holds the help "
         "files and fonts, for instance: export NARVEXE=/[^\n]+\n$"},
        {"NARV unset", "/x", "-", 1,
         "^The global variable NARV is not defined\nSet NARV to the folder of your data: alignments in NARV/seq/, "
         "settings and species groups in NARV/narv/data/; for instance: export NARV=[^\n]+\n$"},
        {"NARVEXE empty is as unset", "", "/y", 1, "^The global variable NARVEXE is not defined\nSet NARVEXE to "},
        {"NARV empty is as unset, not the root folder", "/x", "", 1,
         "^The global variable NARV is not defined\nSet NARV to "},
        {"NARVEXE of 80 gives 89 characters", a80, "/y", -1, ""},
        {"NARVEXE of 81", a81, "/y", 1, "FATAL ERROR :\n\nThe variable dir_NARVEXE is too long\n\n\n$"},
        {"NARV of 78 is the longest", "/x", n78, -1, ""},
        {"NARV of 79 passes dir_ALI, fails dir_DATA", "/x", n79, 1, "The variable dir_DATA is too long"},
    };
    for (const DirCase &c : cases) {
        SCOPED_TRACE(c.what);
        set_env("NARVEXE", c.narvexe);
        set_env("NARV", c.narv);
        if (c.status < 0) {
            init_dir();
            EXPECT_EQ(std::string(dir_NARVEXE), c.narvexe + "/narvexe/");
            EXPECT_EQ(std::string(dir_SEQ), c.narv + "/seq/");
        } else {
            EXPECT_EXIT(init_dir(), ::testing::ExitedWithCode(c.status), c.err);
        }
    }
}

TEST(InitDir, ComposesEveryPrefixAsGiven)
{
    ::setenv("NARVEXE", "/opt/suite", 1);
    ::setenv("NARV", "/home/user/", 1);
    init_dir();
    EXPECT_STREQ(dir_NARVEXE, "/opt/suite/narvexe/");
    EXPECT_STREQ(dir_ALI, "/home/user//narv/ali/");
    EXPECT_STREQ(dir_DATA, "/home/user//narv/data/");
    EXPECT_STREQ(dir_NARV, "/home/user//narv/");
    EXPECT_STREQ(dir_SEQ, "/home/user//seq/");
    EXPECT_STREQ(dir_TYPE, "/home/user//narv/type/");
}

TEST(FatalError, BannerMessageAndStatus)
{
    std::string long_path(300, 'p');
    EXPECT_EXIT(ffopen(("/nonexistent/" + long_path).c_str(), "r"), ::testing::ExitedWithCode(1),
                "^The program has encountered the following FATAL ERROR :\n\nProblem in opening file /nonexistent/p{300} \\(No such file or directory\\)\n\n\n$");
    // A name from the input never sends control characters to the terminal.
    EXPECT_EXIT(ffopen("/nonexistent/a\rb\x1b[2J", "r"), ::testing::ExitedWithCode(1),
                "Problem in opening file /nonexistent/a\\^Mb\\^\\[\\[2J \\(No such file or directory\\)\n\n\n$");
}

TEST(FileWrappers, RemoveAndRename)
{
    TempDir d;
    rremove((d / "missing").c_str()); // quietly nothing

    testsupport::write_file(d / "old", "line one\nline two without end");
    rrename((d / "old").c_str(), (d / "new").c_str());
    EXPECT_FALSE(testsupport::exists(d / "old"));
    EXPECT_EQ(testsupport::read_file(d / "new"), "line one\nline two without end");

    testsupport::write_file(d / "a", "A");
    testsupport::write_file(d / "b", "B");
    std::string a = d / "a", b = d / "b";
    EXPECT_EXIT(rrename(a.c_str(), b.c_str()), ::testing::ExitedWithCode(1),
                "Problem in changing name from " + a + " to " + b + " \\(" + b + " already exists\\)");
    EXPECT_EQ(testsupport::read_file(a), "A");
    EXPECT_EQ(testsupport::read_file(b), "B");

    // A link that leads nowhere is a name taken too: nothing is written through it.
    std::string link = d / "link", target = d / "target";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EXIT(rrename(a.c_str(), link.c_str()), ::testing::ExitedWithCode(1),
                "Problem in changing name from " + a + " to " + link + " \\(" + link + " already exists\\)");
    EXPECT_FALSE(testsupport::exists(target));
    EXPECT_EQ(testsupport::read_file(a), "A");
}

TEST(FileWrappers, RenameCopiesLargeFilesWhole)
{
    TempDir d;
    std::string big;
    for (int i = 0; i < 200000; i++)
        big += "line " + std::to_string(i) + (i % 7 ? "\n" : "\r\n");
    big += std::string(3 << 20, 'x'); // a very long last line without line feed
    testsupport::write_file(d / "big", big);
    rrename((d / "big").c_str(), (d / "copy").c_str());
    EXPECT_EQ(testsupport::read_file(d / "copy"), big);
}

TEST(Text, Stricmp)
{
    struct {
        const char *a, *b;
        int want;
    } cases[] = {
        {"abc", "ABD", -1}, {"abc", "ABC", 0}, {"abc", "abcd", -1}, {"abcd", "abc", 1},
        {"", "", 0},        {"Z", "a", 1},     {"\xe9", "a", -1},   {"_", "a", -1},
    };
    for (auto &c : cases)
        EXPECT_EQ(stricmp(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(Text, ShownTextWritesControlCharactersInCaretNotation)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain ASCII, blanks and a tilde~", "plain ASCII, blanks and a tilde~"},
        {"Homo\r", "Homo^M"},
        {std::string("a\0b", 3), "a^@b"},
        {"\x1b[2J\t\x7f", "^[[2J^I^?"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}, // bytes of UTF-8 letters stay
        {"\x1f\x20", "^_ "},
        // C1 controls as raw bytes, which an 8-bit terminal obeys: CSI, OSC, ST
        {"x\x9b" "2J", "xM-^[2J"},
        {"\x9d" "2;t\x9c", "M-^]2;tM-^\\"},
        {"\x80\x9f", "M-^@M-^_"},
        // and as UTF-8, U+0080..U+009F, which a UTF-8 terminal obeys
        {"\xc2\x9b" "2J", "M-^[2J"},
        {"\xc2\x80\xc2\x9f", "M-^@M-^_"},
        {"\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf"}, // U+00A0, U+00BF: printable
        // valid UTF-8 whose continuation bytes fall in 0x80..0x9f stays whole
        {"\xc5\x9b\xd1\x81\xe2\x82\xac\xf0\x9f\x98\x80", "\xc5\x9b\xd1\x81\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"\xe2\x80\x8f", "\xe2\x80\x8f"},
        // Latin-1 letters (no UTF-8) stay, as the screens draw them
        {"Bj\xf6rk caf\xe9 \xa0\xff", "Bj\xf6rk caf\xe9 \xa0\xff"},
        // broken UTF-8: the lead byte stays, a control among its bytes does not pass
        {"\xc3", "\xc3"},
        {"\xc3\x1b[2J", "\xc3^[[2J"},
        {"\xe2\x82", "\xe2M-^B"},
        {"\xc2\x9b\x9b", "M-^[M-^["},
        {"\xc0\x9b", "\xc0M-^["},                     // overlong ESC
        {"\xe0\x80\x9b", "\xe0M-^@M-^["},            // overlong CSI
        {"\xed\xa0\x80", "\xed\xa0M-^@"},           // a surrogate
        {"\xf4\x90\x80\x80", "\xf4M-^PM-^@M-^@"},   // past U+10FFFF
        {"\xf0\x9f\x98", "\xf0M-^_M-^X"},            // cut short
        {"^[ stays ^[", "^[ stays ^["},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shown_text(c.in), c.out) << c.out;
}

TEST(Text, VersionOfBanner)
{
    EXPECT_EQ(version_of_banner("tarnovek    Version 3.01   20 October 2005   (credit)"), "3.01 (20 October 2005)");
    EXPECT_EQ(version_of_banner("kestrovane      Version 2.00     25 August 2004"), "2.00 (25 August 2004)");
    EXPECT_EQ(version_of_banner("prog Version 1.0"), "1.0");
}

TEST(Text, CaseAndReverse)
{
    char a[] = "acgT-?\xe9z";
    EXPECT_STREQ(strupr(a), "ACGT-?\xe9Z");
    EXPECT_STREQ(strlwr(a), "acgt-?\xe9z");
    char r[] = "abc";
    EXPECT_STREQ(strrev(r), "cba");
    char e[] = "";
    EXPECT_STREQ(strrev(e), "");
}

TEST(Dates, FileDateAndNowLayout)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    TempDir d;
    std::string f = d / "f";
    testsupport::write_file(f, "x");
    std::tm t = {};
    t.tm_year = 105;
    t.tm_mon = 9;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    struct utimbuf ut;
    ut.actime = ut.modtime = ::timegm(&t);
    ASSERT_EQ(::utime(f.c_str(), &ut), 0);
    char text[64];
    date_fichier(f.c_str(), text);
    EXPECT_STREQ(text, "5 October 2005 at 14 hours 7");

    char now[64];
    date(now);
    EXPECT_TRUE(::testing::internal::RE::FullMatch(
        now, "(Sun|Mon|Tues|Wednes|Thurs|Fri|Satur)day [1-9][0-9]? [A-Z][a-z]+ 2[0-9]{3} at [0-9]+ hours [0-9]+"))
        << now;
}

TEST(Listing, PatternsCountAndSlots)
{
    TempDir d;
    for (const char *n : {"b.ali", "a.ali", ".hidden.ali", "x.tre", "y.out", "z.ALI", "notes.txt",
                          "a_very_long_file_name_of_25.ali"})
        testsupport::write_file(d / n, "");
    std::string dir = d.path + "/";
    EXPECT_EQ(compte_nb_file(dir.c_str(), "*.ali"), 3);
    EXPECT_EQ(compte_nb_file(dir.c_str(), "*.out *.tre"), 2);
    EXPECT_EQ(compte_nb_file(dir.c_str(), "*.nom"), 0);
    EXPECT_EQ(compte_nb_file(dir.c_str(), ".*"), 3); // ".", ".." and the hidden file
    EXPECT_EQ(compte_nb_file("/nonexistent/", "*"), 0);

    char *names = nullptr;
    int count = -1;
    read_name_file(dir.c_str(), "*.ali", &names, &count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names + 0 * NAME_SLOT, "a.ali");
    EXPECT_STREQ(names + 1 * NAME_SLOT, "a_very_long_file_na");
    EXPECT_STREQ(names + 2 * NAME_SLOT, "b.ali");
    std::free(names);

    char *untouched = reinterpret_cast<char *>(0x1);
    read_name_file(dir.c_str(), "*.nom", &untouched, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(untouched, reinterpret_cast<char *>(0x1));
}

TEST(Listing, WildcardRules)
{
    struct {
        const char *pattern, *name;
        bool want;
    } cases[] = {
        {"*.ali", "a.ali", true},   {"*.ali", ".a.ali", false}, {".*.ali", ".a.ali", true},
        {"?.ali", "ab.ali", false}, {"[ab].tre", "b.tre", true}, {"[ab].tre", "c.tre", false},
        {"*.ali", "A.ALI", false},
    };
    for (auto &c : cases)
        EXPECT_EQ(match_name(c.pattern, c.name), c.want) << c.pattern << " " << c.name;
}

// The chooser comes back on the name last opened, wherever that name now
// stands in the folder's list (the grid's page and cursor are found from
// the name, not kept as a position).
TEST(Listing, GridFindsANameOnItsPage)
{
    testsupport::TempDir dir;
    for (int i = 0; i < 100; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.ali", i);
        testsupport::write_file(dir / name, "");
    }
    _nb_line = 34; // 26 grid rows from row 7, three columns: 78 names a page
    _nb_col = 80;
    file_grid g;
    g.dir = dir.path + "/";
    g.patterns = "*.ali";
    g.top = 7;
    g.ic = 5;
    init_grid(g);
    ASSERT_EQ(g.max_file, 78);
    ASSERT_TRUE(seek_name_grid(g, "f090.ali"));
    EXPECT_EQ(g.no_page, 1);
    EXPECT_EQ(g.ic, 12);
    EXPECT_EQ(g.filename[size_t(g.ic)], "f090.ali");
    // A new file sorts before it: the same name, one place further.
    testsupport::write_file(dir / "a.ali", "");
    init_grid(g);
    ASSERT_TRUE(seek_name_grid(g, "f090.ali"));
    EXPECT_EQ(g.ic, 13);
    EXPECT_EQ(g.filename[size_t(g.ic)], "f090.ali");
    // A name that went: the first page, the cursor kept within it.
    ::unlink((dir / "f090.ali").c_str());
    init_grid(g);
    EXPECT_FALSE(seek_name_grid(g, "f090.ali"));
    EXPECT_EQ(g.no_page, 0);
    EXPECT_EQ(g.ic, 13);
    // A folder of a matching name is not listed: it moves no name onto the
    // next page (f076.ali is the last name of the first page).
    ASSERT_EQ(::mkdir((dir / "b.ali").c_str(), 0755), 0);
    init_grid(g);
    ASSERT_TRUE(seek_name_grid(g, "f076.ali"));
    EXPECT_EQ(g.no_page, 0);
    EXPECT_EQ(g.ic, 77);
}

// A group never renames a file it did not write: a temporary file that
// another program removes or replaces before the group's renames stops the
// run there, whether the group looks at each name alone (few files) or reads
// their folder (many: over earlier outputs, which are written under
// temporary names), and the names given before it hold their new text.
TEST(FileGroups, ATemporaryFileTakenAwayIsNeverRenamed)
{
    struct Case {
        const char *what;
        size_t expected; // the group's hint of its number of files
        bool replaced;   // another file renamed over the temporary one, else removed
    };
    const Case cases[] = {
        {"few files, the temporary file replaced", 0, true},
        {"few files, the temporary file removed", 0, false},
        {"many files, the temporary file replaced", 8, true},
        {"many files, the temporary file removed", 8, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string d = dir.path + "/";
        const bool earlier = c.expected > 0;
        if (earlier)
            for (int i = 0; i < 8; i++)
                testsupport::write_file(d + "f" + std::to_string(i), "earlier text\n");
        EXPECT_EXIT(
            {
                new_file_group g;
                g.expected = c.expected;
                for (int i = 0; i < 8; i++) {
                    std::string text = "new text " + std::to_string(i) + "\n";
                    new_file_group_write(g, d + "f" + std::to_string(i), text.data(), text.size());
                }
                if (c.replaced) {
                    testsupport::write_file(d + "other", "another program's file\n");
                    if (::rename((d + "other").c_str(), (d + ".f5.~0").c_str()) != 0)
                        std::exit(3);
                } else if (::unlink((d + ".f5.~0").c_str()) != 0) {
                    std::exit(3);
                }
                new_file_group_commit(g);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1),
            "Problem in changing name from " + d + ".f5.~0 to " + d + "f5 \\(another program has removed or replaced " +
                d + ".f5.~0\\); " + d + (earlier ? "f5 is left unchanged" : "f5 has not been written") +
                "; the 5 files of this run up to " + d + "f4 hold their new text, the others are unchanged");
        for (int i = 0; i < 8; i++) {
            struct stat st;
            std::string name = d + "f" + std::to_string(i);
            if (i < 5)
                EXPECT_EQ(testsupport::read_file(name), "new text " + std::to_string(i) + "\n");
            else if (earlier)
                EXPECT_EQ(testsupport::read_file(name), "earlier text\n");
            else
                EXPECT_NE(::lstat(name.c_str(), &st), 0) << name;
        }
        std::vector<std::string> hidden;
        for (const std::string &name : testsupport::names_in(dir.path))
            if (name[0] == '.')
                hidden.push_back(name);
        if (c.replaced) {
            ASSERT_EQ(hidden, std::vector<std::string>{".f5.~0"});
            EXPECT_EQ(testsupport::read_file(d + ".f5.~0"), "another program's file\n");
        } else {
            EXPECT_TRUE(hidden.empty());
        }
    }
}

// The new outputs of a group of many are made without any name (nothing of
// them is in the folder before the commit, nothing is left should the run
// be killed) and named at the commit with a new file's bits; a name that
// another program makes meanwhile is replaced, as an earlier output is.
TEST(FileGroups, NewOutputsOfManyHaveNoNameBeforeTheCommit)
{
    TempDir dir;
    const std::string d = dir.path + "/";
    testsupport::write_file(d + "f0", "earlier text\n");
    const mode_t mask = ::umask(022);
    {
        new_file_group g;
        g.expected = 8;
        for (int i = 0; i < 8; i++) {
            std::string text = "new text " + std::to_string(i) + "\n";
            new_file_group_write(g, d + "f" + std::to_string(i), text.data(), text.size());
        }
        // f0 is written beside its name; the seven others have none.
        EXPECT_EQ(testsupport::names_in(dir.path), (std::vector<std::string>{".f0.~0", "f0"}));
        testsupport::write_file(d + "f6", "another program's file\n");
        new_file_group_commit(g);
    }
    ::umask(mask);
    std::vector<std::string> expected;
    for (int i = 0; i < 8; i++) {
        std::string name = d + "f" + std::to_string(i);
        EXPECT_EQ(testsupport::read_file(name), "new text " + std::to_string(i) + "\n") << name;
        struct stat st;
        ASSERT_EQ(::lstat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << name;
        EXPECT_EQ(st.st_nlink, 1u) << name;
        expected.push_back("f" + std::to_string(i));
    }
    EXPECT_EQ(testsupport::names_in(dir.path), expected); // no temporary name left
}
