// Systematic frames and species-group files, run through frames_driver in
// scratch data trees: the tree reader (good, malformed and at its limits),
// the frame list, "korda.ref" restored and rewritten, the frame list screen
// with its scrolling and confirmation, the species-group list with
// "Create->", and the assignment of the groups to the sequences.
#include "proc.h"
#include "../dialogs/screen_run.h"

#include <gtest/gtest.h>

#include <cstdio>

using dialogs::Dump;
using dialogs::Rect;
using dialogs::Session;

namespace {

// A scratch folder holding a data tree (narvexe/, narv/data/, seq/), and
// the environment that points at it.
struct Scratch : testsupport::TempDir {
    // The initializer uses path, a member of the base class. Bases are constructed before members,
    // so the folder exists by the time the data tree is made in it.
    std::map<std::string, std::string> env = testsupport::make_narv_tree(path);
};

// Runs frames_driver with args in the data tree of dir.
Session run_frames(Scratch &dir, const std::vector<std::string> &args, const std::string &keys = "")
{
    // The working folder is asked for on each call, because several tests run the driver more than
    // once in one Scratch, keeping the files that the earlier run left.
    testsupport::make_dirs(dir / "work");
    // The program's own path goes first, as argv[0], then the command and its argument. Commands
    // that open no window read no key, so their callers leave keys empty.
    std::vector<std::string> argv{testsupport::bin("frames_driver")};
    argv.insert(argv.end(), args.begin(), args.end());
    return dialogs::run_screens(argv, dir.env, dir / "work", keys, dialogs::next_dump_dir(dir.path));
}

void write_frame(testsupport::TempDir &dir, const std::string &name, const std::string &tree,
                 const std::string &version = "version 1")
{
    testsupport::write_file(dir / ("narvexe/" + name + ".fra"), version + "\n" + tree + "\n");
}

// Heading of a fatal message on the error output. The message follows it and three line feeds
// close it, which is why the tests compare with fatal + text + "\n\n\n".
const char fatal[] = "The program has encountered the following FATAL ERROR :\n\n";

// A caterpillar tree of leaves leaves: ((((L0,L1)N1,L2)N2,L3)N3 ...).
std::string caterpillar(int leaves)
{
    // All the opening brackets come first, one for each inner node, and each turn of the loop
    // closes one. For 3 leaves this gives "((L0:1,L1:1)N1:1,L2:1)N2:1". The result has 2 * leaves
    // - 1 nodes. leaves must be at least 2: a single leaf has no bracket, and 0 would wrap the
    // unsigned count.
    std::string t(size_t(leaves - 1), '(');
    t += "L0:1";
    for (int k = 1; k < leaves; k++)
        t += ",L" + std::to_string(k) + ":1)N" + std::to_string(k) + ":1";
    // The last character is the 1 of the root's branch text, so this turns "N2:1" into "N2:0"
    // before the final semicolon is added.
    t.back() = '0';
    return t + ";";
}

} // namespace

// The group table lists a node after both of its children, left before right, and Cupboard after
// the root. So ((A,B)AB,C)ABC is read as A, B, AB, C, ABC, Cupboard. These positions are the group
// numbers that the other tests rely on.
TEST(Frames, TreeLinesRead)
{
    // Cutting after 21 characters keeps "Haplorhini_and_their_", with the underscore as its last
    // character.
    const std::string name30 = "Haplorhini_and_their_kin_in_all"; // 31 characters
    struct Case {
        const char *what;
        std::string file; // whole frame file
        std::string groups;
    };
    const Case cases[] = {
        {"two leaves", "v\n(A:1,B:1)R:0;\n", "groups 4: [A] [B] [R] [Cupboard]"},
        {"nested on the left", "v\n((A:1,B:1)AB:1,C:1)ABC:1;\n", "groups 6: [A] [B] [AB] [C] [ABC] [Cupboard]"},
        {"nested on the right, names with blanks kept whole",
         "v\n(Gorilla:1,(Homo sapiens:1, Pan t :1)Hominini :1)Homininae:0;\n",
         "groups 6: [Gorilla] [Homo sapiens] [ Pan t ] [Hominini ] [Homininae] [Cupboard]"},
        {"empty branch texts, any text in them", "v\n(A:,B:x y)R:2.5e-3 ;\n", "groups 4: [A] [B] [R] [Cupboard]"},
        {"blanks and a carriage return after the final ;", "v\n(A:1,B:1)R:0; \t\r\n",
         "groups 4: [A] [B] [R] [Cupboard]"},
        {"a tree line that ends the file without a line feed", "v\n(A:1,B:1)R:0;", "groups 4: [A] [B] [R] [Cupboard]"},
        {"further lines are not read", "v\n(A:1,B:1)R:0;\nanything (at all\n", "groups 4: [A] [B] [R] [Cupboard]"},
        {"a version line of 5,000 characters is skipped whole", std::string(5000, 'v') + "\n(A:1,B:1)R:0;\n",
         "groups 4: [A] [B] [R] [Cupboard]"},
        {"a node name of 31 characters is cut to 21", "v\n(A:1," + name30 + ":1)R:0;\n",
         "groups 4: [A] [Haplorhini_and_their_] [R] [Cupboard]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so the list of frames holds this one file and nothing of the
        // case before.
        Scratch dir;
        testsupport::write_file(dir / "narvexe/frame.fra", c.file);
        Session s = run_frames(dir, {"read", "frame"});
        EXPECT_EQ(s.run.status, 0) << s.run.err;
        // The whole output is compared, so an extra group, a missing one or a blank trimmed from a
        // name would show.
        EXPECT_EQ(s.run.out, c.groups + "\n");
    }
}

// The tree's shape beside the group table: each node's parent, the root's
// and Cupboard's -1, so that a group's members are known.
TEST(Frames, TreeShapeKeptBesideTheGroupTable)
{
    // The driver prints name, "<" and the parent's index; the sign is a separator and not a
    // comparison. In (A,(B,C)BC)ABC the indexes are A 0, B 1, C 2, BC 3, ABC 4, hence A<4, B<3,
    // C<3 and BC<4. A parent stands later in the table than its children.
    struct Case {
        const char *tree;
        const char *parents;
    };
    const Case cases[] = {
        {"(A:1,B:1)R:0;", "A<2 B<2 R<-1 Cupboard<-1 "},
        {"((A:1,B:1)AB:1,C:1)ABC:1;", "A<2 B<2 AB<4 C<4 ABC<-1 Cupboard<-1 "},
        {"(A:1,(B:1,C:1)BC:1)ABC:1;", "A<4 B<3 C<3 BC<4 ABC<-1 Cupboard<-1 "},
        {"((A:1,B:1)AB:1,(C:1,D:1)CD:1)R:1;", "A<2 B<2 AB<6 C<5 D<5 CD<6 R<-1 Cupboard<-1 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tree);
        Scratch dir;
        testsupport::write_file(dir / "t.fra", std::string("v\n") + c.tree + "\n");
        // The tree command takes a path and skips the frame list, so the file can lie outside
        // narvexe and needs no listed name.
        Session s = run_frames(dir, {"tree", dir / "t.fra"});
        EXPECT_EQ(s.run.status, 0) << s.run.err;
        EXPECT_EQ(s.run.out, std::string(c.parents) + "\n");
    }
}

TEST(Frames, MalformedTreesAreFatalAndNamed)
{
    // Characters are counted from 1, and the position is that of the first one that does not fit.
    // In "(A:1)R:0;" the closing bracket is the fifth. When the line ends too early the position
    // is one past its end: "(A:1,B:1)R:0" has 12 characters and gives 13.
    struct Case {
        const char *what;
        std::string tree; // line 2
        int at;           // character of line 2
        std::string what_found;
    };
    const Case cases[] = {
        {"three children", "(A:1,B:1,C:1)R:0;", 9, "')' expected after the second child, ',' found"},
        {"one child", "(A:1)R:0;", 5, "',' expected after the first child, ')' found"},
        {"a leaf without :", "(A,B:1)R:0;", 3, "':' expected after the node name, ',' found"},
        {"an inner node without :", "(A:1,B:1)R;", 11, "':' expected after the node name, ';' found"},
        {"an inner node without a name part", "(A:1,B:1));", 10, "':' expected after the node name, ')' found"},
        {"an unclosed bracket", "((A:1,B:1)AB:1,C:1;", 19, "')' expected after the second child, ';' found"},
        {"a bracket too many", "(A:1,B:1)R:0);", 13, "';' expected after the root, ')' found"},
        {"a missing comma before a subtree", "(A:1(B:1,C:1)X:1)R:0;", 5,
         "',', ')' or ';' expected after the branch text, '(' found"},
        {"no final ;", "(A:1,B:1)R:0", 13, "';' expected after the root, end of line found"},
        {"text after the final ;", "(A:1,B:1)R:0; x", 15, "nothing but blanks expected after the final ';', 'x' found"},
        {"a control byte after the final ;", "(A:1,B:1)R:0;\x01", 14,
         "nothing but blanks expected after the final ';', byte 1 found"},
        {"a lone leaf", "A:1;", 1, "'(' expected at the start of the tree, 'A' found"},
        {"an empty tree line", "", 1, "'(' expected at the start of the tree, end of line found"},
        {"a line cut in the middle", "((A:1,B:1)AB:1,(C:1,D:1", 24,
         "')' expected after the second child, end of line found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch dir;
        write_frame(dir, "bad", c.tree);
        Session s = run_frames(dir, {"read", "bad"});
        // The process must end inside read_frame. If the reader returned after the message, the
        // driver would go on to print a group table and the output would not be empty.
        EXPECT_EQ(s.run.status, 1);
        EXPECT_EQ(s.run.out, "");
        EXPECT_EQ(s.run.err, fatal + ("The tree of the systematic frame " + dir.path +
                                        "/narvexe/bad.fra is malformed at character " + std::to_string(c.at) +
                                        " of line 2: " + c.what_found + "\n\n\n"));
    }

    // A frame file of its version line only reads as an empty tree line.
    Scratch dir;
    // Written directly, because write_frame would add the line feed of a second line, and this
    // case needs a file with no second line at all.
    testsupport::write_file(dir / "narvexe/bad.fra", "only a version\n");
    Session s = run_frames(dir, {"read", "bad"});
    EXPECT_EQ(s.run.status, 1);
    EXPECT_NE(s.run.err.find("bad.fra is malformed at character 1 of line 2: '(' expected"), std::string::npos)
        << s.run.err;
}

TEST(Frames, NodeAndLengthLimits)
{
    // 299 leaves make 597 nodes, the largest binary frame within 598;
    // 300 leaves make 599. A long padding of the root's branch text sets the
    // line's length.
    auto padded = [](size_t length) {
        // The fixed start has 11 characters and the semicolon takes one, so length - 12 zeros fill
        // the rest: 49,987 of them for a line of 49,999. A length below 12 would wrap the unsigned
        // subtraction.
        std::string t = "(A:1,B:1)R:";
        t += std::string(length - t.size() - 1, '0');
        return t + ";";
    };
    // This tree is meant to fail on its number of groups, after the reader has gone through the
    // full nesting. Its line has 45,374 characters, and the check below makes sure that the length
    // limit cannot be what stops it.
    const std::string deep = caterpillar(2800); // nests 2,799 levels deep
    ASSERT_LE(deep.size(), 49999u);
    struct Case {
        const char *what;
        std::string tree;
        int status;
        std::string expect; // start of the output, or the fatal message
    };
    // The counts in the messages include Cupboard: 299 leaves give 597 nodes and 598 groups, which
    // pass, while 300 leaves give 599 nodes and 600 groups, which are refused. A binary tree has
    // an odd number of nodes, so 598 nodes cannot be tested with one. For 2,800 leaves the count
    // is the full 5,600, so counting goes on past the limit.
    const Case cases[] = {
        {"597 nodes", caterpillar(299), 0, "groups 598: [L0] [L1] [N1] [L2] [N2]"},
        {"599 nodes", caterpillar(300), 1, "There are too many groups: maximum = 600; here there are 600"},
        {"5,599 nodes nested 2,799 deep", deep, 1, "There are too many groups: maximum = 600; here there are 5600"},
        {"a tree line of 49,999 characters", padded(49999), 0, "groups 4: [A] [B] [R] [Cupboard]"},
        {"a tree line of 50,000 characters", padded(50000), 1, "The systematic frame line is too long (MAXIMUM = 49999)"},
        {"a tree line of 200,000 characters", padded(200000), 1,
         "The systematic frame line is too long (MAXIMUM = 49999)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch dir;
        write_frame(dir, "big", c.tree);
        Session s = run_frames(dir, {"read", "big"});
        EXPECT_EQ(s.run.status, c.status) << s.run.err;
        if (c.status == 0) {
            // Only the start is compared, since the accepted large frame prints 598 names. For the
            // failures below, the error output must match completely.
            EXPECT_EQ(s.run.out.compare(0, c.expect.size(), c.expect), 0) << s.run.out.substr(0, 200);
        } else {
            EXPECT_EQ(s.run.err, fatal + c.expect + "\n\n\n");
        }
    }

    // Without a line feed at the end of the file the limit is the same.
    Scratch dir;
    // Here the end of the file closes the line instead of a line feed, so a reader that looks for
    // the line feed to measure the line would miss the excess.
    testsupport::write_file(dir / "narvexe/big.fra", "v\n" + padded(50000));
    Session s = run_frames(dir, {"read", "big"});
    EXPECT_EQ(s.run.status, 1);
    EXPECT_EQ(s.run.err, fatal + std::string("The systematic frame line is too long (MAXIMUM = 49999)\n\n\n"));
}

TEST(Frames, FrameFilesListed)
{
    const std::string tree = "(A:1,B:1)R:0;";
    {
        SCOPED_TRACE("120 frames: the first 100 in byte order");
        Scratch dir;
        // The files are made from the highest number down, so a list that merely followed the
        // order of creation would not pass for a sorted one.
        for (int i = 119; i >= 0; i--) {
            char name[16];
            std::snprintf(name, sizeof name, "f%03d", i);
            write_frame(dir, name, tree);
        }
        Session s = run_frames(dir, {"list"});
        EXPECT_EQ(s.run.status, 0) << s.run.err;
        // f100 to f119 are left out. Had the list been cut at 100 before sorting, the names kept
        // would depend on the order in which the folder gives them.
        std::string expect = "frames 100:";
        for (int i = 0; i < 100; i++) {
            char name[16];
            std::snprintf(name, sizeof name, " f%03d", i);
            expect += name;
        }
        EXPECT_EQ(s.run.out, expect + "\n");
    }
    {
        SCOPED_TRACE("names: byte order, dots, lengths, other files");
        Scratch dir;
        // A name may have 8 characters before ".fra": eightchr is listed, ninechars is refused
        // with a message. Byte order puts the capital of Zeta before the small letters. The hidden
        // file is passed over without a word, like the other suffixes and the folder below.
        for (const char *name : {"a.b", "eukarya", "Zeta", "eightchr", "ninechars", ".hidden"})
            write_frame(dir, name, tree);
        testsupport::write_file(dir / "narvexe/upper.FRA", "v\n" + tree + "\n");
        testsupport::write_file(dir / "narvexe/plain.fr", "v\n" + tree + "\n");
        testsupport::make_dirs(dir / "narvexe/folder.fra");
        Session s = run_frames(dir, {"list"});
        EXPECT_EQ(s.run.status, 0) << s.run.err;
        EXPECT_EQ(s.run.out, "frames 4: Zeta a.b eightchr eukarya\n");
        // The full comparison also shows that the name refused for its length is the one entry
        // reported, and that the run still succeeds with it.
        EXPECT_EQ(s.run.err, "The name of this file, " + dir.path + "/narvexe/ninechars.fra, is too long\n\n");
        // a.b is opened again as a.b.fra
        s = run_frames(dir, {"read", "a.b"});
        EXPECT_EQ(s.run.out, "groups 4: [A] [B] [R] [Cupboard]\n");
    }
    {
        SCOPED_TRACE("no frame at all");
        Scratch dir;
        // The single frame present has a name of 11 characters. It is refused for its length,
        // which leaves the list empty, and an empty list is fatal.
        write_frame(dir, "toolongname", tree);
        Session s = run_frames(dir, {"list"});
        EXPECT_EQ(s.run.status, 1);
        // Searched for rather than compared whole, because the message about the refused name is
        // on the error output too.
        EXPECT_NE(s.run.err.find(std::string(fatal) +
                                   "There is no systematic frames (file .fra in the directory NARVEXE). Create "
                                   "them using the program HOLMAR\n"),
                  std::string::npos)
            << s.run.err;
    }
}

namespace {

// Two frames, a and b, and the species-group file g.nom in the data tree.
void two_frames(testsupport::TempDir &dir)
{
    // The version lines differ from the default one because the confirmation panel shows them.
    // g.nom is empty, which is a valid species-group file that places no species.
    write_frame(dir, "a", "(A:1,B:1)R:0;", "first frame");
    write_frame(dir, "b", "((A:1,B:1)AB:1,C:1)ABC:1;", "second frame, 2005");
    testsupport::write_file(dir / "narv/data/g.nom", "");
}

// The lines that print_groups gives for frames a and b. They prove that the frame was really read,
// and not just its name restored.
const char groups_a[] = "groups 4: [A] [B] [R] [Cupboard]\n";
const char groups_b[] = "groups 6: [A] [B] [AB] [C] [ABC] [Cupboard]\n";

} // namespace

TEST(Frames, ReferenceFileRestored)
{
    // Long enough to show that the third line of "korda.ref" is kept whole.
    const std::string col(300, 'c');
    struct Case {
        const char *what;
        std::string ref; // "korda.ref", "-" for none; DATA stands for the data folder
        std::string keys;
        std::string frame, nom, col, groups;
        size_t lists; // dumps that show the species-group list
    };
    const Case cases[] = {
        {"frame, file and third line restored", "b\nDATAg.nom\n" + col + "\n", "", "b", "g.nom", col, groups_b, 0},
        {"a frame that no longer exists gives the first", "gone\nDATAg.nom\nx\n", "", "a", "g.nom", "x", groups_a, 0},
        {"a bare name lies in the data folder", "b\ng.nom\n\n", "", "b", "g.nom", "", groups_b, 0},
        {"a full path of another place: the name in the data folder", "b\n/elsewhere/narv/data/g.nom\n\n", "", "b",
         "g.nom", "", groups_b, 0},
        {"a path over 99 characters is taken whole", "a\nDATA" + std::string(80, 'n') + ".nom\n\n", "", "a",
         std::string(80, 'n') + ".nom", "", groups_a, 0},
        {"missing lines read as empty: the list asks, Escape goes on without groups", "b\n", "Esc Enter", "b", "",
         "", groups_b, 1},
        {"a file that cannot be read: the list asks", "a\n/elsewhere/other.nom\nk\n", "Enter", "a", "g.nom", "k",
         groups_a, 1},
        {"a folder is no species-group file", "a\nDATAsub.nom\n\n", "Enter", "a", "g.nom", "", groups_a, 1},
        {"no korda.ref: the first frame, and the list asks", "-", "Enter", "a", "g.nom", "", groups_a, 1},
        {"an empty korda.ref", "", "Enter", "a", "g.nom", "", groups_a, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch dir;
        two_frames(dir);
        testsupport::make_dirs(dir / "narv/data/sub.nom");
        testsupport::write_file(dir / ("narv/data/" + std::string(80, 'n') + ".nom"), "");
        const std::string data = dir / "narv/data/";
        std::string ref = c.ref;
        // The search starts again from the beginning after each replacement, so the loop ends
        // because the inserted path has its "data" in small letters and does not match.
        for (size_t at; (at = ref.find("DATA")) != std::string::npos;)
            ref.replace(at, 4, data);
        // "-" and an empty text are different cases: the first leaves the file absent, the second
        // makes an empty one. Both must lead to the first frame and the list.
        if (ref != "-")
            testsupport::write_file(dir / "narv/data/korda.ref", ref);
        Session s = run_frames(dir, {"start"}, c.keys);
        // Status 3 also proves that the keys were all used. With one left over, the driver's last
        // read would return and the run would end with 0.
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        const std::string nom = c.nom.empty() ? "" : data + c.nom;
        EXPECT_EQ(s.run.out, "frame " + c.frame + "\nnom " + nom + "\ncol " + c.col + "\n" + c.groups);
        // Without groups a box says so once, after the list.
        ASSERT_EQ(s.dumps.size(), c.lists + 1 + (c.nom.empty() ? 1 : 0));
        // One dump is written for each key read. For the keys "Esc Enter" these are the list, the
        // box about the missing groups and the driver's last read, three in all. The lists come
        // first, so the leading dumps are the ones looked at.
        for (size_t i = 0; i < c.lists; i++) {
            EXPECT_EQ(s.dumps[i].at(2, 12, 56), "Choice the file containing the connection species-group:");
            EXPECT_EQ(s.dumps[i].at(3, 12, 1), "g");
        }
        if (c.nom.empty()) {
            EXPECT_TRUE(s.shows("No species-group file: every species is in the group \"Cupboard\". Choose or"));
        }
        // A start that finds its files writes nothing, nor one left
        // without groups; a file chosen in the list is remembered at once.
        if (c.lists > 0 && !c.nom.empty()) {
            // The frame written is the one in use, not the one that was asked for, and the third
            // line survives the choice: the case with "k" ends as a, g.nom, k.
            EXPECT_EQ(testsupport::read_file(dir / "narv/data/korda.ref"), c.frame + "\n" + nom + "\n" + c.col + "\n");
        } else {
            // The file must be neither created nor changed here. The comparison with ref is byte
            // for byte, so a rewrite that only completed the missing lines would be noticed.
            EXPECT_EQ(testsupport::exists(dir / "narv/data/korda.ref"), ref != "-");
            if (ref != "-") {
                EXPECT_EQ(testsupport::read_file(dir / "narv/data/korda.ref"), ref);
            }
        }
    }
}

namespace {

// The name of frame i among many: f00, f01 ...
std::string frame_name(int i)
{
    // Two digits make byte order and number order the same for up to 100 frames, so frame i of the
    // list is frame_name(i).
    char name[16];
    std::snprintf(name, sizeof name, "f%02d", i);
    return name;
}

// n frames f00, f01, ... on a screen of rows lines, the first one current.
void many_frames(testsupport::TempDir &dir, int n, int rows)
{
    for (int i = 0; i < n; i++)
        write_frame(dir, frame_name(i), "(A:1,B:1)R:0;");
    // The species-group file exists and "korda.ref" names it, so the start asks nothing and the
    // first dump is already the frame list.
    testsupport::write_file(dir / "narv/data/g.nom", "");
    testsupport::write_file(dir / "narv/data/korda.ref", "f00\n" + (dir / "narv/data/g.nom") + "\n\n");
    // The fourth line sets the number of screen rows. The visible part of the list, and with it
    // the scrolling expected below, follows from it.
    testsupport::write_file(dir / "narv/data/qor.sys", "0\n14\n8\n" + std::to_string(rows) + "\n80\n");
}

} // namespace

TEST(Frames, FrameListScrolls)
{
    // A key pressed several times is checked after its last press only, so {"Down", 21, 0, 21}
    // stands for 21 keys and one expected state.
    struct Step {
        const char *key;
        int times;
        int first, cursor; // after the step: first name shown, cursor
    };
    struct Case {
        const char *what;
        int frames, rows;
        std::vector<Step> steps;
    };
    // On 25 rows 22 names are visible. Paging moves the cursor by 10 but stops at the edge of the
    // visible part: 12 goes to 21. From the edge the list scrolls by 10 as well, within its ends:
    // 21 goes to 31 with first name 10. A single Down past the edge also scrolls by 10, limited to
    // 30 - 22 = 8 for 30 frames. Other keys change nothing.
    const Case cases[] = {
        {"30 frames on 25 lines",
         30,
         25,
         {{"Down", 21, 0, 21}, {"Down", 1, 8, 22},  {"Up", 1, 8, 21},    {"PgUp", 1, 8, 11}, {"PgUp", 1, 8, 8},
          {"PgUp", 1, 0, 0},   {"Up", 1, 0, 0},     {"x", 1, 0, 0},      {"F9", 1, 0, 0},    {"PgDn", 1, 0, 10},
          {"PgDn", 1, 0, 20},  {"PgDn", 1, 0, 21},  {"PgDn", 1, 8, 29},  {"Down", 1, 8, 29}, {"Home", 1, 0, 0},
          {"End", 1, 8, 29},   {"Up", 21, 8, 8},    {"Up", 1, 0, 7}}},
        {"50 frames on 25 lines",
         50,
         25,
         {{"Down", 2, 0, 2},    {"PgDn", 1, 0, 12},  {"PgDn", 1, 0, 21},  {"PgDn", 1, 10, 31}, {"PgDn", 1, 20, 41},
          {"PgDn", 1, 28, 49},  {"PgUp", 1, 28, 39}, {"PgUp", 1, 28, 29}, {"PgUp", 1, 28, 28}, {"PgUp", 1, 18, 18},
          {"Up", 1, 8, 17},     {"End", 1, 28, 49},  {"Home", 1, 0, 0}}},
        {"3 frames",
         3,
         34,
         {{"PgDn", 1, 0, 2}, {"PgDn", 1, 0, 2}, {"Down", 1, 0, 2}, {"PgUp", 1, 0, 0}, {"End", 1, 0, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch dir;
        many_frames(dir, c.frames, c.rows);
        std::string keys;
        // Entry i belongs to dump i, the screen after i keys. The first pair is therefore the
        // state before any key, with the first frame current.
        std::vector<std::pair<int, int>> expect{{0, 0}};
        for (const Step &s : c.steps)
            for (int t = 0; t < s.times; t++) {
                keys += std::string(s.key) + " ";
                // The presses before the last one get -1, which the loop over the dumps skips.
                // They still need an entry, or the later dumps would be matched with the wrong
                // step.
                expect.emplace_back(t + 1 == s.times ? s.first : -1, t + 1 == s.times ? s.cursor : -1);
            }
        Session s = run_frames(dir, {"choose"}, keys + "Esc");
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        // The extra dump is that of the driver's last read, after Escape has closed the list.
        ASSERT_EQ(s.dumps.size(), expect.size() + 1);
        // Three rows of the screen are not available for names: 25 rows show 22 of them. With 3
        // frames on 34 rows the list itself is the limit.
        const int shown = std::min(c.rows - 3, c.frames);
        EXPECT_EQ(s.dumps[0].at(2, 10, 35), "List of existing systematic frames:");
        EXPECT_EQ(s.dumps[0].fg_at(2, 10, 1), "5");
        for (size_t i = 0; i < expect.size(); i++) {
            if (expect[i].first < 0)
                continue;
            SCOPED_TRACE("after key " + std::to_string(i));
            const Dump &d = s.dumps[i];
            const int first = expect[i].first, cursor = expect[i].second;
            // The rows below the last name are checked too. They must be blank, since dots of the
            // background there would mean that the panel did not clear its whole height.
            for (int k = 0; k < c.rows - 3; k++) {
                std::string name = k < shown ? frame_name(first + k) : "   ";
                EXPECT_EQ(d.at(3 + k, 3, 4), name + " ") << "line " << k;
                if (k < shown) {
                    // The colour codes are read for the three cells of the name: "e" marks the
                    // cursor's line and "7" the others, so a highlight left behind on another line
                    // is found.
                    EXPECT_EQ(d.fg_at(3 + k, 3, 3), first + k == cursor ? "eee" : "777") << "line " << k;
                }
            }
        }
    }
}

TEST(Frames, FrameChosenAndConfirmed)
{
    Scratch dir;
    two_frames(dir);
    // Frame c is used twice: first for its very long version line, later rewritten with a
    // malformed tree.
    write_frame(dir, "c", "(X:1,Y:1)Z:0;", std::string(2000, 'v'));
    const std::string data = dir / "narv/data/";
    // The third line has no line feed at its end. The program's own writing adds one, so a rewrite
    // with the same contents would still differ from this text.
    const std::string ref = "a\n" + data + "g.nom\nthird line kept";
    testsupport::write_file(dir / "narv/data/korda.ref", ref);

    // Escape in the panel, Escape in the list: nothing changes.
    Session s = run_frames(dir, {"choose"}, "Down Enter x F3 Esc Esc");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    EXPECT_EQ(s.run.out, "frame a\nnom " + data + "g.nom\ncol third line kept\n" + groups_a + "korda.ref:\n" + ref);
    // Seven screens for six keys: the list before and after Down, the panel before x, F3 and the
    // first Escape, the list again, and the driver's last read. That is why the panel is in dumps
    // 2 to 4 and the list in dump 5.
    ASSERT_EQ(s.dumps.size(), 7u);
    for (int i : {2, 3, 4}) {
        SCOPED_TRACE("panel, dump " + std::to_string(i));
        const Dump &d = s.dumps[size_t(i)];
        const std::string path = "Systematic frame: " + dir.path + "/narvexe/b.fra";
        // The length compared goes one cell past the text, here and on the lines below, so that
        // the cell after it is known to be blanked and not still a dot.
        EXPECT_EQ(d.at(4, 5, int(path.size()) + 1), path + " ");
        EXPECT_EQ(d.fg_at(4, 5, 1), "a");
        EXPECT_EQ(d.at(5, 5, 30), "Version of second frame, 2005 ");
        EXPECT_EQ(d.at(6, 5, 28), "There are 3 terminal nodes  ");
        EXPECT_EQ(d.fg_at(6, 5, 1), "a");
        EXPECT_EQ(d.at(7, 5, 70), std::string(70, ' '));
        EXPECT_EQ(d.at(8, 5, 31), "ENTER:Confirm   ESCAPE:Cancel  ");
        EXPECT_EQ(d.fg_at(8, 5, 1), "b");
    }
    // Back in the list: redrawn whole, the cursor where it was.
    EXPECT_EQ(s.dumps[5].at(2, 10, 35), "List of existing systematic frames:");
    EXPECT_EQ(s.dumps[5].at(3, 3, 6), "a     ");
    EXPECT_EQ(s.dumps[5].at(4, 3, 6), "b     ");
    EXPECT_EQ(s.dumps[5].fg_at(4, 3, 1), "e");
    EXPECT_EQ(s.dumps[5].fg_at(3, 3, 1), "7");
    EXPECT_EQ(testsupport::read_file(dir / "narv/data/korda.ref"), ref);

    // A version line of 2,000 characters: shown up to the panel's right side.
    s = run_frames(dir, {"choose"}, "End Enter Esc Esc");
    ASSERT_EQ(s.dumps.size(), 5u);
    // "Version of " and 62 letters make 73 characters, from column 5 to column 77. Without a width
    // the row is read to its end, so the three blanks are columns 78 to 80 and the text is known
    // to stop there.
    EXPECT_EQ(s.dumps[2].at(5, 5), "Version of " + std::string(62, 'v') + "   ");
    EXPECT_EQ(s.dumps[2].at(6, 5, 26), "There are 2 terminal nodes");

    // Enter in the panel: the frame is read and "korda.ref" rewritten.
    s = run_frames(dir, {"choose"}, "Down Enter Enter");
    EXPECT_EQ(s.run.status, 3) << s.run.err;
    // The rewritten file differs from ref in two ways: the frame's name, and the line feed now
    // closing the third line.
    const std::string new_ref = "b\n" + data + "g.nom\nthird line kept\n";
    EXPECT_EQ(s.run.out,
              "frame b\nnom " + data + "g.nom\ncol third line kept\n" + groups_b + "korda.ref:\n" + new_ref);
    // The list twice, the panel once and the last read. Confirming does not bring the list back.
    EXPECT_EQ(s.dumps.size(), 4u);
    // The next start restores it.
    s = run_frames(dir, {"start"});
    EXPECT_EQ(s.run.out, "frame b\nnom " + data + "g.nom\ncol third line kept\n" + groups_b);

    // A malformed frame chosen in the list is the fatal error, over a cleared window.
    write_frame(dir, "c", "(X:1,Y:1,Z:1)W:0;");
    s = run_frames(dir, {"choose"}, "End Enter Enter");
    EXPECT_EQ(s.run.status, 1);
    EXPECT_NE(s.run.err.find("c.fra is malformed at character 9 of line 2"), std::string::npos) << s.run.err;
    // "korda.ref" must still name frame b. If it were written before the tree is read, a malformed
    // frame would be restored, and be fatal, at the next start as well.
    EXPECT_EQ(testsupport::read_file(dir / "narv/data/korda.ref"), new_ref);
}

// A frame change whose "korda.ref" cannot be written (a cap on file sizes
// makes the write fail as on a full disk): the fatal error says so, and the
// reference file stays as it was, or absent; nothing else is left behind.
TEST(Frames, FailedWriteOfTheReferenceFile)
{
    // said is the end of the message, which depends on whether there was an earlier file to keep.
    struct Case {
        const char *what;
        std::string ref; // "-": none
        const char *said;
    };
    const Case cases[] = {
        {"an earlier korda.ref", "a\nDATA/g.nom\nthird line kept\n", "is left unchanged"},
        {"no korda.ref yet", "-", "has not been written"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch dir;
        two_frames(dir);
        const std::string data = dir / "narv/data/";
        const std::string path = data + "korda.ref";
        std::string ref = c.ref;
        if (ref != "-") {
            // The slash is part of what is replaced, because data already ends with one.
            ref.replace(ref.find("DATA/"), 5, data);
            testsupport::write_file(path, ref);
        }
        // run_frames makes this folder for the other tests. Here run_screens is called directly,
        // to give it one more argument, so the folder has to be made first.
        testsupport::make_dirs(dir / "work");
        // The start asks for a species-group file when there is no korda.ref: Enter takes g.nom.
        const std::string keys = std::string(ref == "-" ? "Enter " : "") + "Down Enter Enter";
        Session s = dialogs::run_screens({testsupport::bin("frames_driver"), "choose"}, dir.env, dir / "work", keys,
                                         "", 0);
        EXPECT_EQ(s.run.status, 1) << s.run.err;
        // "File too large" is the system's text for the error of a write beyond the size cap, so
        // the message must carry the cause reported for this write.
        EXPECT_NE(s.run.err.find("Problem in writing file " + path + " (File too large); " + path + " " + c.said),
                  std::string::npos)
            << s.run.err;
        if (ref == "-")
            EXPECT_FALSE(testsupport::exists(path));
        else
            EXPECT_EQ(testsupport::read_file(path), ref);
        const std::vector<std::string> left = {"g.nom", "korda.ref"};
        // The bool counts as 1 and drops "korda.ref" from the expected names when there was none.
        // Comparing the whole folder also finds a temporary file left by the failed write.
        EXPECT_EQ(testsupport::names_in(data), std::vector<std::string>(left.begin(), left.end() - (ref == "-")));
    }
}

TEST(Frames, SpeciesGroupListChosen)
{
    struct Case {
        const char *what;
        std::vector<std::string> files; // of the data folder
        std::string keys;
        std::vector<int> cursor_rows; // screen row of the highlighted entry in each dump of the list
        std::string out;
    };
    // In the second case the rows are 3, 4 and 5 for the names and 6 for Create->. Up from row 3
    // wraps to 6, Down wraps back to 3, PgDn and PgUp move by one, x does nothing, and Enter takes
    // row 4. The name there has 18 characters, the longest accepted; the one with 19 is refused.
    const Case cases[] = {
        {"no file: Create-> alone, Escape leaves", {}, "Up Esc", {3, 3}, "choice -1\nnom \n"},
        {"wrapping steps, Enter on a name",
         {"b.nom", "a.nom", "abcdefghijklmnopqr.nom", "abcdefghijklmnopqrs.nom", ".x.nom", "c.NOM", "d.nom.bak"},
         "Up Down PgDn PgUp x Down Enter",
         {3, 6, 3, 4, 3, 3, 4},
         "choice 0\nnom DATAabcdefghijklmnopqr.nom\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch dir;
        for (const std::string &f : c.files)
            testsupport::write_file(dir / ("narv/data/" + f), "");
        Session s = run_frames(dir, {"nom"}, c.keys);
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        std::string out = c.out;
        if (out.find("DATA") != std::string::npos)
            out.replace(out.find("DATA"), 4, dir / "narv/data/");
        EXPECT_EQ(s.run.out, out);
        ASSERT_EQ(s.dumps.size(), c.cursor_rows.size() + 1);
        // Of the seven files three are listed, and Create-> makes four entries. The refused ones
        // are the name of 19 characters, the hidden file, the suffix in capitals and the name that
        // goes on after ".nom".
        const int n = c.files.empty() ? 1 : 4;
        for (size_t i = 0; i < c.cursor_rows.size(); i++) {
            SCOPED_TRACE("dump " + std::to_string(i));
            const Dump &d = s.dumps[i];
            // The panel's height follows the number of entries: they start on row 3, and one more
            // row closes the panel at n + 3. Outside this rectangle the dots must be intact.
            EXPECT_EQ(dialogs::touched(d), (Rect{1, 10, n + 3, 70}));
            EXPECT_EQ(d.at(2, 12, 57), "Choice the file containing the connection species-group: ");
            EXPECT_EQ(d.fg_at(2, 12, 1), "5");
            const std::vector<std::string> entries =
                n == 1 ? std::vector<std::string>{"Create->"}
                       : std::vector<std::string>{"a", "abcdefghijklmnopqr", "b", "Create->"};
            for (int k = 0; k < n; k++) {
                const std::string &e = entries[size_t(k)];
                EXPECT_EQ(d.at(k + 3, 12, int(e.size()) + 1), e + " ");
                EXPECT_EQ(d.fg_at(k + 3, 12, 1), k + 3 == c.cursor_rows[i] ? "e" : "2") << e;
            }
        }
        // Leaving the list blanks its area, whether a name was chosen or Escape pressed. The dots
        // that were under it do not come back.
        EXPECT_TRUE(dialogs::blank(s.dumps.back(), Rect{1, 10, n + 3, 70}));
        if (!c.files.empty()) {
            // The last line comes from the driver's final read with the keys used up. It is part
            // of the text because the error output is compared whole.
            EXPECT_EQ(s.run.err, "The name of this file, " + dir.path +
                                       "/narv/data/abcdefghijklmnopqrs.nom, is too long\n\nno more keys\n");
        }
    }
}

TEST(Frames, SpeciesGroupFileCreated)
{
    {
        SCOPED_TRACE("a new name");
        Scratch dir;
        testsupport::write_file(dir / "narv/data/a.nom", "x,y\n");
        // Then the second content offered: an empty file.
        Session s = run_frames(dir, {"nom"}, "Up Enter \"new\" Enter Down Enter");
        // Up wraps from the first name to Create->, Enter opens the question for a name, and the
        // suffix is added to what is typed: "new" becomes new.nom.
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.out, "choice 0\nnom " + dir.path + "/narv/data/new.nom\n");
        EXPECT_TRUE(testsupport::exists(dir / "narv/data/new.nom"));
        EXPECT_EQ(testsupport::read_file(dir / "narv/data/new.nom"), "");
        EXPECT_EQ(testsupport::read_file(dir / "narv/data/a.nom"), "x,y\n");
        ASSERT_GE(s.dumps.size(), 3u);
        // Dump 2 is the screen after Up and Enter, the first one that asks for the name.
        EXPECT_NE(s.dumps[2].at(4, 1).find("File name (.nom):"), std::string::npos);
        EXPECT_TRUE(dialogs::blank(s.dumps.back(), Rect{1, 10, 5, 70}));
    }
    {
        SCOPED_TRACE("an existing name, not overwritten, then cancelled");
        Scratch dir;
        testsupport::write_file(dir / "narv/data/a.nom", "x,y\n");
        // The first Escape refuses to overwrite a.nom, the second leaves the question for a name.
        // The list is then back, so Down and the last Escape act on it.
        Session s = run_frames(dir, {"nom"}, "Up Enter \"a\" Enter Esc Esc Down Esc");
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        EXPECT_EQ(s.run.out, "choice -1\nnom \n");
        EXPECT_EQ(testsupport::read_file(dir / "narv/data/a.nom"), "x,y\n");
        // The question may stand in any row of any dump, so all of them are searched. Without this
        // check the test could pass with the file kept but the user never asked.
        bool asked = false;
        for (const Dump &d : s.dumps)
            for (int r = 1; r <= d.rows; r++)
                asked = asked || d.row(r).find("The file " + dir.path + "/narv/data/a.nom exists") != std::string::npos;
        EXPECT_TRUE(asked);
        // After the cancel the list is drawn again with the cursor on Create->,
        // and Down wraps from there to the first name.
        const Dump &back = s.dumps[s.dumps.size() - 3];
        EXPECT_EQ(back.at(2, 12, 6), "Choice");
        EXPECT_EQ(back.at(3, 12, 2), "a ");
        EXPECT_EQ(back.fg_at(3, 12, 1), "2");
        EXPECT_EQ(back.at(4, 12, 8), "Create->");
        EXPECT_EQ(back.fg_at(4, 12, 1), "e");
        EXPECT_EQ(s.dumps[s.dumps.size() - 2].fg_at(3, 12, 1), "e");
    }
    {
        SCOPED_TRACE("21 files: the first 19 listed");
        Scratch dir;
        // Made in descending order, so the 19 names kept are known to be the first in order and
        // not the first created.
        for (int i = 20; i >= 0; i--) {
            char name[16];
            std::snprintf(name, sizeof name, "n%02d.nom", i);
            testsupport::write_file(dir / ("narv/data/" + std::string(name)), "");
        }
        // The first Up wraps to Create-> on row 22 and the second goes to the last name, n18 on
        // row 21. This shows that the last listed name can be chosen.
        Session s = run_frames(dir, {"nom"}, "Up Up Enter");
        EXPECT_EQ(s.run.status, 3) << s.run.err;
        ASSERT_EQ(s.dumps.size(), 4u);
        const Dump &d = s.dumps[0];
        EXPECT_EQ(dialogs::touched(d), (Rect{1, 10, 23, 70}));
        EXPECT_EQ(d.at(3, 12, 4), "n00 ");
        EXPECT_EQ(d.at(21, 12, 4), "n18 ");
        EXPECT_EQ(d.at(22, 12, 9), "Create-> ");
        // The names left out are reported in order, one message each, and the run goes on with the
        // shorter list.
        EXPECT_EQ(s.run.err, "The file " + dir.path + "/narv/data/n19.nom is not listed: the list holds 19 names\n\n" +
                                   "The file " + dir.path + "/narv/data/n20.nom is not listed: the list holds 19 names\n\n" +
                                   "no more keys\n");
        EXPECT_EQ(s.run.out, "choice 0\nnom " + dir.path + "/narv/data/n18.nom\n");
    }
}

namespace {

// The frame "prim" (13 nodes: two of them named Murinae, one name cut to
// 21 characters), an alignment of seven sequences ("Mus" twice, one
// identifier of 85 characters) and "korda.ref" naming g.nom.
const char prim_tree[] = "(((Homo sapiens:1,Pan:1)Hominini:1,Gorilla:1)Homininae:1,((Mus:1,Rattus:1)Murinae:1,"
                         "(Murinae:1,Haplorhini_and_their_kin_in_all:1)Other:1)Rest:1)Root:0;";
// The first 79 characters are all L and the tail has other characters, so any part of the tail
// that is kept would show in the output.
const std::string long_ident = std::string(79, 'L') + "tail!!";

// Writes the frame, the alignment and the given species-group text, then names frame and group
// file in "korda.ref". The groups command opens no window, so its start must find both without
// asking.
Session run_groups(Scratch &dir, const std::string &nom)
{
    write_frame(dir, "prim", prim_tree);
    std::string ali = "#DNA\n#test\n";
    for (const std::string &id : {std::string("Homo sapiens"), std::string("Pan"), std::string("Gorilla"),
                                  std::string("Mus"), std::string("Rattus"), std::string("Mus"), long_ident})
        ali += ">" + id + "\nACGT\n";
    testsupport::write_file(dir / "seq/prim.ali", ali);
    testsupport::write_file(dir / "narv/data/g.nom", nom);
    testsupport::write_file(dir / "narv/data/korda.ref", "prim\n" + (dir / "narv/data/g.nom") + "\n\n");
    return run_frames(dir, {"groups", "prim.ali"});
}

} // namespace

TEST(Frames, GroupsAssigned)
{
    const std::string C = "Cupboard";
    struct Case {
        const char *what;
        // Each line is a species name, a comma and a group name. Blanks just before and just after
        // the comma are dropped, while those at the line's two ends belong to the names. "Hominini
        // " and "Hominini" with a carriage return are thus no group of the frame, and the species
        // stays in Cupboard.
        std::string nom;
        // groups of Homo sapiens, Pan, Gorilla, Mus, Rattus, Mus, the long identifier
        std::vector<std::string> groups;
    };
    const std::vector<std::string> none(7, C);
    // A sequence that no line places, or whose group is unknown, stays in Cupboard. Terminal nodes
    // are groups too, so "Pan,Pan" is valid. The longest line accepted is made of 7 characters for
    // Gorilla, 981 blanks and 10 for ",Homininae", 998 in all.
    const Case cases[] = {
        {"blanks around the comma", "Homo sapiens   ,   Hominini\n", {"Hominini", C, C, C, C, C, C}},
        {"a blank after the group name is kept", "Homo sapiens,Hominini \n", none},
        {"a carriage return is kept", "Pan,Hominini\r\n", none},
        {"blanks before the species name are kept", "  Pan,Hominini\n", none},
        {"letter case counts", "pan,Hominini\nPan,hominini\n", none},
        {"absent species, twice, are ignored", "Chimp,Hominini\nChimp,Hominini\n", none},
        {"Cupboard named", "Pan,Cupboard\n", none},
        {"an empty file", "", none},
        {"a last line without a line feed", "Gorilla,Homininae\nRattus,Murinae", {C, C, "Homininae", C, "Murinae", C, C}},
        {"two sequences of one name: the first", "Mus,Murinae\n", {C, C, C, "Murinae", C, C, C}},
        {"a group name compared by its first 21 characters",
         "Pan,Haplorhini_and_their_kin_in_all\nGorilla,Haplorhini_and_their_\nRattus,Haplorhini_and_their_k\n",
         {C, "Haplorhini_and_their_", "Haplorhini_and_their_", C, "Haplorhini_and_their_", C, C}},
        {"a species name compared by its first 79 characters", long_ident + "more,Rest\n",
         {C, C, C, C, C, C, "Rest"}},
        {"species names that are group names too", "Rattus,Root\nHomo sapiens,Homo sapiens\nPan,Pan\n",
         {"Homo sapiens", "Pan", C, C, "Root", C, C}},
        {"a line of 998 characters", "Gorilla" + std::string(998 - 17, ' ') + ",Homininae\n",
         {C, C, "Homininae", C, C, C, C}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch dir;
        Session s = run_groups(dir, c.nom);
        EXPECT_EQ(s.run.status, 0) << s.run.err;
        // The identifier is stored cut to 79 characters, so the output shows it without its tail.
        const std::vector<std::string> ids{"Homo sapiens", "Pan",    "Gorilla",
                                           "Mus",          "Rattus", "Mus", long_ident.substr(0, 79)};
        // The group table of prim in the order of its indexes, children before their parent, with
        // Cupboard last at 13. It must be changed together with prim_tree.
        const std::vector<std::string> names{"Homo sapiens", "Pan", "Hominini", "Gorilla", "Homininae",
                                             "Mus", "Rattus", "Murinae", "Murinae", "Haplorhini_and_their_",
                                             "Other", "Rest", "Root", "Cupboard"};
        std::string expect;
        for (size_t i = 0; i < ids.size(); i++) {
            // The first node of the name: Murinae is 7, not 8.
            size_t g = size_t(std::find(names.begin(), names.end(), c.groups[i]) - names.begin());
            expect += ids[i] + " -> " + std::to_string(g) + " " + c.groups[i] + "\n";
        }
        EXPECT_EQ(s.run.out, expect);
    }
}

TEST(Frames, GroupFileFaultsAreFatal)
{
    struct Case {
        const char *what;
        std::string nom;
        std::string message; // NOM stands for the file's path
    };
    const Case cases[] = {
        {"an empty line", "Pan,Hominini\n\nGorilla,Homininae\n", "This line in file NOM has no comma:\n\n"},
        {"a line without a comma", "Pan Hominini\n", "This line in file NOM has no comma:\nPan Hominini\n"},
        {"a last line without a comma or a line feed", "Pan,Pan\nPan Hominini",
         "This line in file NOM has no comma:\nPan Hominini"},
        {"a species on two lines", "Pan,Hominini\nGorilla,Rest\nPan,Homininae\n",
         "The species Pan appears twice in file NOM"},
        {"a species on two lines, blanks apart", "Pan,Hominini\nPan   ,Hominini\n",
         "The species Pan appears twice in file NOM"},
        {"a line of 999 characters", "Pan,Pan\nGorilla" + std::string(999 - 17, ' ') + ",Homininae\n",
         "Line 2 of file NOM is too long (MAXIMUM = 998)"},
        {"a last line of 999 characters without a line feed", "Gorilla" + std::string(999 - 7, 'x'),
         "Line 1 of file NOM is too long (MAXIMUM = 998)"},
        {"a line of a million characters", "Pan,Pan\n\n" + std::string(1000000, ','),
         "This line in file NOM has no comma:\n\n"},
        {"a line of a million characters first", std::string(1000000, ',') + "\n",
         "Line 1 of file NOM is too long (MAXIMUM = 998)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch dir;
        Session s = run_groups(dir, c.nom);
        EXPECT_EQ(s.run.status, 1);
        // The whole group file is checked before the driver prints a sequence, so even an error on
        // a later line leaves the output empty.
        EXPECT_EQ(s.run.out, "");
        std::string message = c.message;
        message.replace(message.find("NOM"), 3, dir / "narv/data/g.nom");
        const std::string tail = fatal + message + "\n\n\n";
        // The run may write other lines before the fatal message, so the end alone is compared.
        // This check comes first because the subtraction below would wrap if the error output were
        // shorter.
        ASSERT_GE(s.run.err.size(), tail.size()) << s.run.err;
        EXPECT_EQ(s.run.err.substr(s.run.err.size() - tail.size()), tail);
    }
}

TEST(Frames, ExampleFramesPlaceEverySpecies)
{
    // The example tree as it is checked out, with its own "korda.ref".
    std::map<std::string, std::string> env{{"NARV", testsupport::source("examples")},
                                           {"NARVEXE", testsupport::source("examples")}};
    testsupport::TempDir work;
    for (const char *ali : {"rrn18s.ali", "ef1a.ali", "small.ali"}) {
        SCOPED_TRACE(ali);
        const std::string prog = testsupport::bin("frames_driver");
        testsupport::RunResult res = testsupport::run(prog, {prog, "groups", ali}, env, work.path);
        EXPECT_EQ(res.status, 0) << res.err;
        // An empty output would also contain no Cupboard, so the next check proves something only
        // together with this one.
        EXPECT_NE(res.out, "");
        EXPECT_EQ(res.out.find("Cupboard"), std::string::npos) << res.out;
    }

    // Each frame with each species-group file: only the metazoan frame
    // leaves the five fungi and plants in the cupboard.
    struct Case {
        const char *frame, *nom;
        int in_cupboard;
    };
    const Case cases[] = {
        {"eukarya", "eukarya.nom", 0},
        {"eukarya", "classes.nom", 0},
        {"metazoa", "eukarya.nom", 5},
        {"metazoa", "classes.nom", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.frame) + " " + c.nom);
        Scratch dir;
        for (const char *f : {"narvexe/eukarya.fra", "narvexe/metazoa.fra", "narv/data/eukarya.nom",
                              "narv/data/classes.nom", "seq/rrn18s.ali"})
            testsupport::write_file(dir / f, testsupport::read_file(testsupport::source("examples/") + f));
        // The group file is given by its bare name, which is looked for in the data folder of this
        // scratch tree.
        testsupport::write_file(dir / "narv/data/korda.ref", std::string(c.frame) + "\n" + c.nom + "\n\n");
        Session s = run_frames(dir, {"groups", "rrn18s.ali"});
        EXPECT_EQ(s.run.status, 0) << s.run.err;
        int lines = 0, cupboard = 0;
        for (size_t at = 0; (at = s.run.out.find('\n', at)) != std::string::npos; at++)
            lines++;
        // The blank before and the line feed after limit the match to the group at the end of a
        // line. A sequence whose name contained the word would not be counted.
        for (size_t at = 0; (at = s.run.out.find(" Cupboard\n", at)) != std::string::npos; at++)
            cupboard++;
        // One line is printed for each sequence, so this makes sure that the whole alignment was
        // read before the cupboard is counted.
        EXPECT_EQ(lines, 19);
        EXPECT_EQ(cupboard, c.in_cupboard) << s.run.out;
    }
}
