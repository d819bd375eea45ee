// Species lists, the 10-character identifiers and the way back from an
// identifier of a tree to the full species name.
#include "kestrovane.h"
#include "proc.h"

#include <gtest/gtest.h>

using testsupport::TempDir;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

void set_list(const std::vector<std::string> &names)
{
    ident = names;
    nb_spec = int(names.size());
    creer_ident_phylip();
}

// n names that share their first 10 characters.
std::vector<std::string> same_ten(int n)
{
    std::vector<std::string> names;
    for (int i = 0; i < n; i++)
        names.push_back("Drosophila_sp" + std::to_string(i));
    return names;
}

// A token of a tree, the name written for it, and whether it is warned of.
struct IdentCase {
    const char *token, *written;
    bool warned;
};

// Each token written back as its case says, the warning naming the token,
// its second line what was written instead: the species taken for it, or
// the padded token itself.
void expect_idents(const std::vector<IdentCase> &cases)
{
    file_nb = "list.nbs";
    for (const IdentCase &c : cases) {
        SCOPED_TRACE(c.token);
        buffer = c.token;
        std::string out;
        CaptureStderr();
        write_ident(out);
        std::string written = c.written, padded = c.token;
        written.pop_back(); // its ':'
        if (padded.size() < 10)
            padded.append(10 - padded.size(), '_');
        const std::string detail =
            "No species of list.nbs has the identifier or the name " + std::string(c.token) +
            (written == padded ? ": the tree keeps " + padded + " (add the species to list.nbs, or give the tree "
                                                                "the name of the list)"
                               : ": it is taken for " + written + ", whose name begins the same way");
        EXPECT_EQ(GetCapturedStderr(), c.warned ? "Problem with the authentification of ident_phylip (" +
                                                      std::string(c.token) + ")\n" + detail + "\n"
                                                : "");
        EXPECT_EQ(out, c.written);
    }
}

} // namespace

TEST(Identifiers, NumberingOfCoincidingNames)
{
    struct Case {
        const char *what;
        std::vector<std::string> names, ids;
    } cases[] = {
        {"short distinct names are their own identifiers", {"Homo", "Pan", "Gorilla"}, {"Homo", "Pan", "Gorilla"}},
        {"three Drosophila",
         {"Drosophila_melanogaster", "Drosophila_simulans", "Drosophila_yakuba"},
         {"Drosophila", "Drosophil0", "Drosophil1"}},
        {"repeats need not be neighbours",
         {"Drosophila_a", "Homo_sapiens", "Drosophila_b", "Homo_sapiens_b"},
         {"Drosophila", "Homo_sapie", "Drosophil0", "Homo_sapi0"}},
        {"a name of exactly 10 characters counts with longer ones",
         {"Drosophila", "Drosophila_b"},
         {"Drosophila", "Drosophil0"}},
        {"the same name under 9 characters keeps its identifier", {"Mus", "Mus"}, {"Mus", "Mus"}},
        {"the same name of 9 characters gets the digit appended", {"Tribolium", "Tribolium"}, {"Tribolium", "Tribolium0"}},
        {"8 characters: one digit lies beyond its end",
         {"Abcdefgh", "Abcdefgh"},
         {"Abcdefgh", "Abcdefgh"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_list(c.names);
        EXPECT_EQ(ident_phylip, c.ids);
    }
}

TEST(Identifiers, TwoDigitNumbers)
{
    set_list(same_ten(101));
    EXPECT_EQ(ident_phylip[0], "Drosophila");
    EXPECT_EQ(ident_phylip[1], "Drosophil0");
    EXPECT_EQ(ident_phylip[10], "Drosophil9");
    EXPECT_EQ(ident_phylip[11], "Drosophi10");
    EXPECT_EQ(ident_phylip[100], "Drosophi99");
    // 8 characters: the two digits fit exactly behind the name
    set_list({"Abcdefgh", "Abcdefgh", "Abcdefgh", "Abcdefgh", "Abcdefgh", "Abcdefgh", "Abcdefgh", "Abcdefgh",
              "Abcdefgh", "Abcdefgh", "Abcdefgh", "Abcdefgh"});
    EXPECT_EQ(ident_phylip[10], "Abcdefgh");
    EXPECT_EQ(ident_phylip[11], "Abcdefgh10");
}

TEST(Identifiers, BeyondTheHundredAndFirstNameAWarning)
{
    CaptureStderr();
    set_list(same_ten(103));
    std::string err = GetCapturedStderr();
    EXPECT_EQ(ident_phylip[100], "Drosophi99");
    EXPECT_EQ(ident_phylip[101], "Drosophila");
    EXPECT_EQ(ident_phylip[102], "Drosophila");
    EXPECT_EQ(err, "More than 101 species begin with Drosophila: the identifiers of the species after the 101st "
                   "cannot be numbered\n");
}

TEST(WriteIdent, TokensBackToNames)
{
    std::vector<std::string> names = same_ten(13);
    names.insert(names.end(), {"Homo_sapiens", "Pan", "Pan", "Gorilla_gorilla", "Xenopus_laevis_a"});
    set_list(names);
    const bool warn = true;
    expect_idents({
        {"Drosophila", "Drosophila_sp0:", false},
        {"Drosophil0", "Drosophila_sp1:", false},
        {"Drosophil9", "Drosophila_sp10:", false},
        {"Drosophi10", "Drosophila_sp11:", false},
        {"Drosophi11", "Drosophila_sp12:", false},
        {"Homo_sapie", "Homo_sapiens:", false},
        {"Pan", "Pan:", false}, // listed twice: the first wins
        // not an identifier: found by the beginning of a full name, with a warning
        {"Gorilla_go0", "Gorilla_gorilla:", warn},
        // a number at the tenth place: rank among the names of the first 9 characters
        {"Drosophil3x", "Drosophila_sp4:", warn},
        // a number at the ninth place
        {"Drosophi12", "Drosophi12:", warn}, // rank 13 of the 13 "Drosophi" names: none
        {"Xenopus", "Xenopus___:", warn},
        {"Homo sapie", "Homo sapie:", warn},
    });
}

// The programs of today keep the full names: a token equal to a full name
// stands for that species, unless it is a short identifier, which keeps its
// precedence.
TEST(WriteIdent, FullNamesAfterShortIdentifiers)
{
    set_list({"Drosophila_melanogaster", "Drosophila_simulans", "Drosophil0", "Homo_sapiens", "Homo_sapiens"});
    expect_idents({
        // the 10 characters alone would give Drosophila_melanogaster
        {"Drosophila_simulans", "Drosophila_simulans:", false},
        {"Drosophila_melanogaster", "Drosophila_melanogaster:", false},
        // the identifier of Drosophila_simulans, and the full name of the third
        {"Drosophil0", "Drosophila_simulans:", false},
        {"Homo_sapiens", "Homo_sapiens:", false}, // listed twice: the first
        {"Homo_sapi0", "Homo_sapiens:", false},
        // neither: the fallbacks, with a warning
        {"Drosophila_sechellia", "Drosophila_melanogaster:", true},
        {"drosophila_simulans", "drosophila_simulans:", true},
    });
}

TEST(WriteIdent, NumberedStepsCountFullNamesInListOrder)
{
    // "Abcdefghi" begins names 0 and 2, "Abcdefgh" all four.
    set_list({"Abcdefghi_one", "Abcdefgh_two", "Abcdefghi_three", "Abcdefgh_four"});
    // none is an identifier: each is warned of
    expect_idents({
        {"Abcdefghi0x", "Abcdefghi_three:", true}, // tenth place 0: rank 1 of "Abcdefghi"
        {"Abcdefghi1", "Abcdefghi1:", true},       // rank 2 of "Abcdefghi": none; no number at the ninth
        {"Abcdefgh00", "Abcdefgh_two:", true},     // "Abcdefgh0" begins nothing; ninth place 00: rank 1
        {"Abcdefgh02", "Abcdefgh_four:", true},    // ninth place 02: rank 3 of "Abcdefgh"
        {"Abcdefgh12", "Abcdefgh12:", true},       // rank 13: none
    });
}

TEST(ReadFileNb, ListsAndTheirFaults)
{
    std::string sixty;
    for (int i = 0; i < 60; i++)
        sixty += "#comment " + std::to_string(i) + "\n";
    struct Case {
        const char *what;
        const char *ext; // file written: "nbs", "nbm" or "" (none)
        std::string content;
        int result;
        std::vector<std::string> names;
        int comments;
        std::string err; // standard error, "@" standing for the list's path
    } cases[] = {
        {"comments, header, names over several lines", "nbs",
         "#one\nignored line\n#two\n#Here is the list of the 3 species used:\nA_b C_d\n\nE_f\nG_h\n", 0,
         {"A_b", "C_d", "E_f"}, 2, ""},
        {"the nbm list when there is no nbs", "nbm", "#Here is the list of the 1 species used:\nHomo\n", 0, {"Homo"}, 0,
         ""},
        {"blanks of the header are loose", "nbs", "#Here is the list of   the\t2 species used:\nA B\n", 0, {"A", "B"},
         0, ""},
        {"no list at all", "", "", -1, {}, 0, "The file @ (or nbs) does not exist\n"},
        {"no header", "nbs", "#one\nA\nB\n", -1, {}, 0,
         "There is no line \"#Here is the list of the ... species used:\" in the file @\n"},
        {"no count", "nbs", "#Here is the list of many species\nA\n", -1, {}, 0,
         "The number of species cannot be read in the file @\n"},
        {"fewer names than announced", "nbs", "#Here is the list of the 3 species used:\nA\nB\n", -1, {}, 0,
         "The file @ announces 3 species but names only 2\n"},
        {"more than 10,000 species", "nbs", "#Here is the list of the 10001 species used:\nA\n", -1, {}, 0,
         "The file @ lists 10001 species (at most 10000)\n"},
        {"a name of 80 characters", "nbs", "#Here is the list of the 1 species used:\n" + std::string(80, 'n') + "\n",
         -1, {}, 0, "The species name " + std::string(80, 'n') + " of the file @ is longer than 79 characters\n"},
        {"60 comment lines: 50 kept", "nbs", sixty + "#Here is the list of the 0 species used:\n", 0, {}, 50, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string stem = dir / "data.";
        if (*c.ext)
            testsupport::write_file(stem + c.ext, c.content);
        file_nb = stem;
        CaptureStderr();
        int r = read_file_nb();
        std::string err = GetCapturedStderr();
        std::string expected_err = c.err;
        size_t at = expected_err.find('@');
        if (at != std::string::npos)
            expected_err.replace(at, 1, stem + (*c.ext ? c.ext : "nbm"));
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(err, expected_err);
        if (r == 0) {
            EXPECT_EQ(ident, c.names);
            EXPECT_EQ(nb_spec, int(c.names.size()));
            EXPECT_EQ(nb_comment, c.comments);
            EXPECT_EQ(int(comment.size()), c.comments);
        }
    }
}

TEST(ReadFileNb, LongCommentLinesAreCutAt160)
{
    TempDir dir;
    std::string c200(200, 'c');
    testsupport::write_file(dir / "x.nbs", "#" + c200 + "\n#short\n#Here is the list of the 0 species used:\n");
    file_nb = dir / "x.";
    ASSERT_EQ(read_file_nb(), 0);
    ASSERT_EQ(comment.size(), 2u);
    EXPECT_EQ(comment[0], "#" + c200.substr(0, 159));
    EXPECT_EQ(comment[1], "#short");
}
