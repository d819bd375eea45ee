// The ALI reader on accepted files (alphabet, case, blank-filling, comments,
// limits) and the classification of the columns.
#include "proc.h"
#include "tarnovek.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unistd.h>

using testsupport::TempDir;

namespace {

// Reads content as file_ALI in a scratch folder, in batch mode.
void read_text(const std::string &content)
{
    TempDir dir;
    testsupport::write_file(dir / "t.ali", content);
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(dir.path.c_str()), 0);
    file_ALI = "t.ali";
    int r = read_File_ALI(-1);
    ASSERT_EQ(::chdir(here), 0);
    ASSERT_EQ(r, 0);
}

struct ReadCase {
    const char *what;
    std::string content;
    int type;
    std::vector<std::string> idents, rows; // rows as stored, blank-filled
    std::string mol = "m", domaine = "d";
};

} // namespace

// The line checks have a plain, an SSSE3 and an AVX2 form: each test below
// runs on every form this processor has.
class ReaderPaths : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { ali_vector_level = GetParam(); }
    void TearDown() override { ali_vector_level = -1; }
};
INSTANTIATE_TEST_SUITE_P(Vectors, ReaderPaths, ::testing::Values(0, 1, 2));

TEST_P(ReaderPaths, AcceptedFiles)
{
    std::string id100(100, 'i'), head(60000, 'h');
    const ReadCase cases[] = {
        {"lower case stored upper, shorter rows blank-filled, identifiers keep case and blanks",
         "#m\n#d\n>Homo sapiens\nacgtnacgtn\n>mus Musculus \nACG-T*?XUU-t\n", 0,
         {"Homo sapiens", "mus Musculus "}, {"ACGTNACGTN  ", "ACG-T*?XUU-T"}},
        {"the first sequence decides: one L makes proteins", "#m\n#d\n>p\naaacl\n>q\n-?x*\n", 1,
         {"p", "q"}, {"AAACL", "-?X* "}},
        {"the first sequence decides: nucleotides stay nucleotides", "#m\n#d\n>n\nACGU\n>p\nWKVHDB\n", 0,
         {"n", "p"}, {"ACGU  ", "WKVHDB"}},
        {"comments anywhere, counted but skipped; a blank line after an identifier is an empty sequence",
         "#m\n#d\n#c\n>a\n#c\nAC\n>b\n\n#end\n", 0, {"a", "b"}, {"AC", "  "}},
        {"identifier cut to 79, carriage return kept in it", "#m\n#d\n>" + id100 + "\nA\n>x\r\nC\n", 0,
         {id100.substr(0, 79), "x\r"}, {"A", "C"}},
        {"headers of any length: 99 characters kept", "#" + head + "\n#" + head + "x\n>a\nA\n", 0, {"a"}, {"A"},
         head.substr(0, 99), head.substr(0, 99)},
        {"every character of the nucleotide alphabet, in both cases",
         "#m\n#d\n>a\n*ugkcysbawrdmhvn t?x-*UGKCYSBAWRDMHVN T?X-\n", 0, {"a"},
         {"*UGKCYSBAWRDMHVN T?X-*UGKCYSBAWRDMHVN T?X-"}},
        {"every character of the protein alphabet, in both cases",
         "#m\n#d\n>a\n*acdefghiklmnpqrstvwy x?-*ACDEFGHIKLMNPQRSTVWY X?-\n", 1, {"a"},
         {"*ACDEFGHIKLMNPQRSTVWY X?-*ACDEFGHIKLMNPQRSTVWY X?-"}},
        {"header texts without their #, blanks kept", "# RNA 18S\n#Eukaryota \n>a\nA\n", 0, {"a"}, {"A"},
         " RNA 18S", "Eukaryota "},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        read_text(c.content);
        EXPECT_EQ(type_seq, c.type);
        EXPECT_EQ(nb_char, c.type ? 22 : 17);
        EXPECT_STREQ(caractere, c.type ? "*ACDEFGHIKLMNPQRSTVWY X?-" : "*UGKCYSBAWRDMHVN T?X-");
        EXPECT_EQ(nb_spec, int(c.rows.size()));
        EXPECT_EQ(nb_nuc, int(c.rows.back().size()));
        EXPECT_EQ(std::vector<std::string>(ident.begin(), ident.begin() + nb_spec), c.idents);
        EXPECT_EQ(std::vector<std::string>(seq.begin(), seq.end()), c.rows);
        EXPECT_EQ(mol, c.mol);
        EXPECT_EQ(domaine, c.domaine);
    }
}

// The alphabet is chosen by the first sequence alone: proteins when it holds
// one of E, F, I, L, P, Q, in either case, wherever it stands; each letter
// alone in a sequence of characters of both alphabets decides it. The second
// sequence holds letters that only proteins accept.
TEST_P(ReaderPaths, EachProteinLetterOfTheFirstSequence)
{
    const std::string both = "acgtn-?x*GKCYSAWRDMHVN T"; // the nucleotide alphabet less U and B
    const std::string second = "ACDEFGHIKLMNPQRSTVWY";
    const char letters[] = {'E', 'F', 'I', 'L', 'P', 'Q', 'e', 'f', 'i', 'l', 'p', 'q'};
    ident = {"p", "q"};
    for (char letter : letters)
        for (size_t at : {size_t(0), size_t(11), both.size()}) {
            std::string first = both;
            first.insert(at, 1, letter);
            SCOPED_TRACE(first);
            nb_spec = nb_nuc = 0;
            ligne = first;
            EXPECT_EQ(interp_seq(), 0) << ligne;
            EXPECT_EQ(type_seq, 1);
            EXPECT_EQ(nb_char, 22);
            EXPECT_STREQ(caractere, "*ACDEFGHIKLMNPQRSTVWY X?-");
            nb_spec = 1;
            ligne = second;
            EXPECT_EQ(interp_seq(), 0) << ligne;
        }

    // Without any of them, U and B too: nucleotides, the letters refused after it.
    nb_spec = nb_nuc = 0;
    ligne = both + "uB";
    ASSERT_EQ(interp_seq(), 0);
    EXPECT_EQ(type_seq, 0);
    EXPECT_STREQ(caractere, "*UGKCYSBAWRDMHVN T?X-");
    nb_spec = 1;
    for (char letter : letters) {
        ligne = std::string("ACGT") + letter;
        EXPECT_EQ(interp_seq(), -1);
        EXPECT_EQ(ligne, std::string("Character ") + char(std::toupper(letter)) + " is not a base (q)");
    }
}

// Lines of many lengths, longer and shorter than the ones before them, over
// more than a megabyte, so that lines lie across the ends of the read buffer:
// every row as the short model of the reader says.
TEST_P(ReaderPaths, RowsOfMixedLengthsAcrossTheReadBuffer)
{
    const char letters[] = "acgtACGT-*?n";
    std::string content = "#m\n#d\n";
    std::vector<std::string> rows;
    size_t longest = 0;
    unsigned state = 7;
    for (int i = 0; i < 90; i++) {
        state = state * 1103515245u + 12345u;
        size_t len = i == 3 ? 0 : (state >> 8) % (i % 3 == 0 ? 40000 : 700);
        std::string line;
        for (size_t k = 0; k < len; k++)
            line += letters[(k * 7 + i) % 12];
        content += ">s" + std::to_string(i) + "\n";
        if (i % 10 == 5)
            content += "#" + std::string(len / 2, 'c') + "\n";
        content += line + "\n";
        for (char &ch : line)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        rows.push_back(line);
        longest = std::max(longest, len);
    }
    for (std::string &row : rows)
        row.resize(longest, ' ');
    read_text(content);
    EXPECT_EQ(nb_spec, 90);
    EXPECT_EQ(nb_nuc, int(longest));
    EXPECT_TRUE(std::vector<std::string>(seq.begin(), seq.end()) == rows);
}

TEST(Reader, LimitsOfTheFormat)
{
    std::string many = "#m\n#d\n";
    for (int i = 0; i < MAX_SPEC; i++)
        many += ">s" + std::to_string(i) + "\nAC-\n";
    read_text(many);
    EXPECT_EQ(nb_spec, 10000);
    EXPECT_EQ(ident[9999], "s9999");

    read_text("#m\n#d\n>long\n" + std::string(MAX_LINE, 'A') + "\n>short\nA\n");
    EXPECT_EQ(nb_nuc, 49997);
    EXPECT_EQ(std::string(seq[1]), "A" + std::string(49996, ' '));
}

// read_line and interp_seq report their refusals in ligne.
TEST_P(ReaderPaths, LineAndSequenceMessages)
{
    struct Case {
        const char *what;
        std::string content; // the record part
        bool any;
        int result;
        std::string line; // the line read, or the message
        int no_line;
    };
    const Case cases[] = {
        {"identifier", ">a b\nAC\n", false, 0, ">a b", 3},
        {"comments skipped and counted", "#1\n#2\n>a\n", false, 0, ">a", 5},
        {"a sequence where an identifier is needed", "#1\nACGT\n", false, -1,
         "Line 4 is not properly formatted: need for >Identifier", 4},
        {"a blank line where an identifier is needed", "\n", false, -1,
         "Line 3 is not properly formatted: need for >Identifier", 3},
        {"any line is taken as a sequence", "\n", true, 0, "", 3},
        {"end of file", "#only a comment\n", true, -2, "", 3},
        {"no line feed at the end", ">a", false, -1, "Line 3 is too long", 3},
        {"49,998 characters", std::string(49998, 'A') + "\n", true, -1, "Line 3 is too long", 3},
        {"a comment too long", "#" + std::string(49997, 'c') + "\n", true, -1, "Line 3 is too long", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        testsupport::write_file(dir / "t.ali", c.content);
        ali_stream f;
        ali_open(f, (dir / "t.ali").c_str());
        int no_line = 2;
        EXPECT_EQ(read_line(f, c.any, &no_line), c.result);
        if (c.result != -2) {
            EXPECT_EQ(ligne, c.line);
        }
        EXPECT_EQ(no_line, c.no_line);
        ali_close(f);
    }

    struct SeqCase {
        std::vector<std::string> lines; // sequence lines, the last one refused
        std::string message;
    };
    const SeqCase refused[] = {
        {{"acgtn", "ACGTE"}, "Character E is not a base (s1)"},
        {{"ACGT\r"},
         "The file has Windows line ends (a carriage return ends the sequence of s0): convert it first, for "
         "instance with dos2unix"},
        {{"AC\rGT"}, "Character ^M is not a base (s0)"}, // caret notation, in a window too
        {{"AC$"}, "Character $ is not a base (s0)"},
        {{"L", "u"}, "Character U is not an amino acid (s1)"},
        {{"L", "ACB"}, "Character B is not an amino acid (s1)"},
        {{"L", "J"}, "Character J is not an amino acid (s1)"},
        {{"L", "o"}, "Character O is not an amino acid (s1)"},
        {{"LZ"}, "Character Z is not an amino acid (s0)"},
        {{"A>"}, "Character > is not a base (s0)"},
        // Long lines are checked sixteen bytes at a time: a refused byte at
        // the start, inside and at the end of such a block, and after them.
        {{"A", "E" + std::string(40, 'a')}, "Character E is not a base (s1)"},
        {{std::string(20, 'c') + "j" + std::string(20, 'c')}, "Character J is not a base (s0)"},
        {{std::string(31, 'g') + "\xC3\xA9"}, "Character \xC3 is not a base (s0)"},
        {{"A", std::string(32, 't') + "F" + std::string(3, 't')}, "Character F is not a base (s1)"},
        {{std::string(64, 'L'), std::string(47, 'w') + "b"}, "Character B is not an amino acid (s1)"},
        {{std::string(64, 'L'), std::string(17, 'w') + std::string(1, '\0')}, "Character ^@ is not an amino acid (s1)"},
    };
    for (const SeqCase &c : refused) {
        SCOPED_TRACE(c.message);
        nb_spec = nb_nuc = 0;
        ident.clear();
        int r = 0;
        for (const std::string &line : c.lines) {
            ident.push_back("s" + std::to_string(nb_spec));
            ligne = line;
            r = interp_seq();
            if (r != 0)
                break;
            nb_spec++;
        }
        EXPECT_EQ(r, -1);
        EXPECT_EQ(nb_spec + 1, int(c.lines.size()));
        EXPECT_EQ(ligne, c.message);
    }
}

TEST(Classification, GapColumns)
{
    struct Case {
        const char *what;
        int type;
        std::vector<std::string> rows; // as the reader leaves them
        std::vector<int> com, rich;
    };
    const Case cases[] = {
        {"one all-gap column, one gap in three is in neither list", 0, {"A-C", "A-G", "T--"}, {1}, {}},
        {"exactly half gaps is gap-rich", 0, {"A-", "AC"}, {}, {1}},
        {"filled blanks of a short row are gaps", 0, {"ACGTA", "ACG  "}, {}, {3, 4}},
        {"* and blank are gaps, ? and X are not", 0, {"*X? -", "- ?X*", "* X?-"}, {0, 4}, {1}},
        {"proteins: same rule", 1, {"L-*X", "L- ?", "--A-"}, {1}, {2}},
        {"one sequence: every gap is shared", 1, {"A-C "}, {1, 3}, {}},
        {"no column", 0, {"", ""}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        type_seq = c.type;
        std::vector<std::string> rows = c.rows;
        seq.clear();
        for (std::string &row : rows)
            seq.push_back(&row[0]);
        nb_spec = int(c.rows.size());
        nb_nuc = int(c.rows[0].size());
        compute_stat_position(-1);
        EXPECT_EQ(delcom, c.com);
        EXPECT_EQ(delrich, c.rich);
        EXPECT_EQ(nb_delcom, int(c.com.size()));
        EXPECT_EQ(nb_delrich, int(c.rich.size()));

        // The same rows read from a file, where the reader counts the gaps:
        // trailing blanks left out after the first row, for it to fill them.
        std::string content = "#m\n#d\n";
        for (size_t i = 0; i < c.rows.size(); i++) {
            std::string row = c.rows[i];
            if (i > 0)
                row.erase(row.find_last_not_of(' ') + 1);
            content += ">s\n" + row + "\n";
        }
        read_text(content);
        compute_stat_position(-1);
        EXPECT_EQ(delcom, c.com);
        EXPECT_EQ(delrich, c.rich);
    }
}

// Long rows of gaps and residues (counted sixteen columns at a time, and the
// rest one by one), some of them short: the reader's counts give the lists
// that a plain count of every column gives.
TEST(Classification, GapColumnsOfLongRows)
{
    const char kinds[] = "-- *aCgT?";
    std::string content = "#m\n#d\n";
    std::vector<std::string> rows;
    unsigned state = 11;
    for (int i = 0; i < 40; i++) {
        size_t len = i % 4 == 1 ? 20 + i : 75;
        std::string row;
        for (size_t c = 0; c < len; c++) {
            state = state * 1103515245u + 12345u;
            // Every third of columns 0 to 29 all gaps, the others there half,
            // the rest seldom.
            int gap_odds = c < 30 ? (c % 3 == 0 ? 16 : 8) : 2;
            row += int((state >> 12) % 16) < gap_odds ? kinds[(state >> 20) % 4] : kinds[4 + (state >> 20) % 5];
        }
        content += ">s\n" + row + "\n";
        row.resize(75, ' ');
        rows.push_back(row);
    }
    std::vector<int> com, rich;
    for (size_t col = 0; col < 75; col++) {
        int gaps = 0;
        for (const std::string &row : rows)
            gaps += row[col] == '-' || row[col] == ' ' || row[col] == '*';
        if (gaps == 40)
            com.push_back(int(col));
        else if (2 * gaps >= 40)
            rich.push_back(int(col));
    }
    ASSERT_FALSE(com.empty());
    ASSERT_FALSE(rich.empty());
    read_text(content);
    compute_stat_position(-1);
    EXPECT_EQ(delcom, com);
    EXPECT_EQ(delrich, rich);
}
