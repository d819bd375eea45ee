// Tree writing and branch lengths: the suite's notation of one tree text, and
// the fast length conversions checked against strtof and printf.
#include "kestrovane.h"
#include "proc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(WriteArbre, Notations)
{
    ident = {"Homo_sapiens", "Pan_troglodytes", "Gorilla_gorilla"};
    nb_spec = 3;
    file_nb = "x.nbs";
    creer_ident_phylip();
    const std::string lengths = "((Homo_sapiens:0.10000,Pan_troglodytes:0.20000):0.05000,Gorilla_gorilla:0.30000);\n";
    const std::string no_lengths = "((Homo_sapiens:1.0,Pan_troglodytes:1.0):1.0,Gorilla_gorilla:1.0);\n";
    struct Case {
        const char *what, *text;
        std::string written, err;
    } cases[] = {
        {"no lengths", "((Homo_sapie,Pan_troglo),Gorilla_go);", no_lengths, ""},
        {"lengths", "((Homo_sapie:0.1,Pan_troglo:0.2):0.05,Gorilla_go:0.3);", lengths, ""},
        {"support values are skipped", "((Homo_sapie:0.1,Pan_troglo:0.2)0.97:0.05,Gorilla_go:0.3)1.0;", lengths, ""},
        {"labels in a tree without lengths", "((Homo_sapie,Pan_troglo)95,Gorilla_go)100;", no_lengths, ""},
        {"lengths on leaves only", "((Homo_sapie:0.1,Pan_troglo:0.2),Gorilla_go:0.3);",
         "((Homo_sapiens:0.10000,Pan_troglodytes:0.20000),Gorilla_gorilla:0.30000);\n", ""},
        {"a leaf without its length", "((Homo_sapie,Pan_troglo:0.2):0.05,Gorilla_go:0.3);",
         "((Homo_sapiens:0.00000,Pan_troglodytes:0.20000):0.05000,Gorilla_gorilla:0.30000);\n", ""},
        {"the outermost bracket keeps no label or length", "(Homo_sapie:1,Pan_troglo:-2)root:0.0;",
         "(Homo_sapiens:1.00000,Pan_troglodytes:-2.00000);\n", ""},
        {"a line before the tree, blanks between its parts", "2 trees; ( Homo_sapie ,(Pan_troglo\t, Gorilla_go) ) ;",
         "(Homo_sapiens:1.0,(Pan_troglodytes:1.0,Gorilla_gorilla:1.0):1.0);\n", ""},
        // 0.000005 is just below 0.000005 in single precision, just above in double
        {"lengths pass through single precision", "(Homo_sapie:123456.789,Pan_troglo:1e-3,Gorilla_go:0.000005);",
         "(Homo_sapiens:123456.78906,Pan_troglodytes:0.00100,Gorilla_gorilla:0.00000);\n", ""},
        {"two trees on a line: the first", "(Homo_sapie,Pan_troglo);(Gorilla_go,Homo_sapie);",
         "(Homo_sapiens:1.0,Pan_troglodytes:1.0);\n", ""},
        {"empty and non-numeric lengths", "(Homo_sapie:,Pan_troglo:abc);",
         "(Homo_sapiens:0.00000,Pan_troglodytes:0.00000);\n",
         "The branch length \"\" is not a number: 0.00000 is written\n"
         "The branch length \"abc\" is not a number: 0.00000 is written\n"},
        {"lengths beyond the float range or not a number", "(Homo_sapie:1e39,Pan_troglo:-1e39,Gorilla_go:nan);",
         "(Homo_sapiens:0.00000,Pan_troglodytes:0.00000,Gorilla_gorilla:0.00000);\n",
         "The branch length \"1e39\" is not a number: 0.00000 is written\n"
         "The branch length \"-1e39\" is not a number: 0.00000 is written\n"
         "The branch length \"nan\" is not a number: 0.00000 is written\n"},
        {"an unknown leaf", "(Homo_sapie,Xenopus);", "(Homo_sapiens:1.0,Xenopus___:1.0);\n",
         "Problem with the authentification of ident_phylip (Xenopus)\nNo species of x.nbs has the identifier or the "
         "name Xenopus: the tree keeps Xenopus___ (add the species to x.nbs, or give the tree the name of the "
         "list)\n"},
        {"full names", "((Homo_sapiens:0.1,Pan_troglodytes:0.2):0.05,Gorilla_gorilla:0.3);", lengths, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        arbre = std::string(c.text) + "\n";
        std::string out;
        CaptureStderr();
        write_arbre(out);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        EXPECT_EQ(out, c.written);
        EXPECT_EQ(pres_dist, std::strchr(c.text, ':') ? 1 : 0);
    }
}

namespace {

// A whole text taken as one plain length: true when every character of it
// is taken (out then holds the length), false with out unchanged.
bool copy_plain_length(const std::string &text, std::string &out)
{
    size_t before = out.size();
    if (copy_plain_length_at(text.data(), text.data() + text.size(), out) == text.size())
        return true;
    out.resize(before);
    return false;
}

std::string printf5(float v)
{
    char text[400];
    std::snprintf(text, sizeof text, "%.5f", double(v));
    return text;
}

std::string fast5(float v)
{
    std::string out;
    write_length(out, v);
    return out;
}

} // namespace

TEST(Lengths, WrittenAsPrintfWrites)
{
    float fixed[] = {0.0f, -0.0f, 0.015625f, 0.046875f, -0.015625f, 0.000005f, 0.0000049f, 0.00000500001f, 1e-45f,
                     -1e-30f, 2.5f, 99999.999995f, 1099511627775.0f, 1099511627776.0f, 3.4e38f, -3.4e38f,
                     INFINITY, -INFINITY, NAN, -NAN, 123456.789f, 0.1f, 0.3f};
    for (float v : fixed)
        EXPECT_EQ(fast5(v), printf5(v)) << "value " << double(v);
    // Random bit patterns over every exponent, and values that look like
    // branch lengths (a few decimals, ties at the fifth place among them).
    std::mt19937 gen(12345);
    int wrong = 0;
    for (int i = 0; i < 2000000 && wrong < 10; i++) {
        uint32_t bits = gen();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        float w = float(gen() % 2000000) / 64.0f / 1000.0f;
        for (float x : {v, w, -w})
            if (fast5(x) != printf5(x)) {
                ADD_FAILURE() << "bits " << bits << ": " << fast5(x) << " instead of " << printf5(x);
                wrong++;
            }
    }
}

// Read as strtof reads them, but a value beyond the float range or not a
// number is no length.
TEST(Lengths, ReadAsStrtofReads)
{
    struct Case {
        const char *text;
        bool ok;
    } cases[] = {
        {"0.05", true},  {" 0.5", true},   {"+0.5", true},      {"-0.01629", true}, {"5.", true},
        {".5", true},    {"-0", true},     {"1e-3", true},      {"1E+2", true},     {"0x1p-3", true},
        {"1e50", false}, {"1e-50", true},  {"0.1abc", true},    {"nan", false},     {"inf", false},
        {"1e39", false}, {"-1e39", false}, {"-nan", false},     {"INFINITY", false}, {"3.5e38", false}, {"-inf", false},
        {"", false},     {"abc", false},   {"-", false},        {"+-1", false},     {" ", false},
        {"123456.789", true}, {"0.09999999776482582", true}, {"3.4028235e38", true}, {"1.17549435e-38", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        float v = -7.0f;
        EXPECT_EQ(read_length(c.text, &v), c.ok);
        if (c.ok) {
            float expected = std::strtof(c.text, nullptr);
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(v));
            else
                EXPECT_EQ(v, expected);
        }
    }
    // Random decimal texts of up to 12 significant digits around the
    // rounding boundaries of single precision.
    std::mt19937_64 gen(777);
    int wrong = 0;
    for (int i = 0; i < 300000 && wrong < 10; i++) {
        char text[64];
        int digits = 1 + int(gen() % 12);
        unsigned long long m = gen() % 1000000000000ULL;
        int exponent = int(gen() % 40) - 25;
        std::snprintf(text, sizeof text, "%llu.%0*llue%d", m % 1000, digits, m, exponent);
        float v;
        ASSERT_TRUE(read_length(text, &v)) << text;
        if (v != std::strtof(text, nullptr)) {
            ADD_FAILURE() << text;
            wrong++;
        }
    }
    // Plain decimals as the programs write them, many of them within a hair
    // of the middle between two neighbouring floats.
    for (int i = 0; i < 300000 && wrong < 10; i++) {
        float f = std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(gen);
        double middle = (double(f) + double(std::nextafter(f, 2000.0f))) / 2;
        double x = i % 3 == 0 ? middle : i % 3 == 1 ? std::nextafter(middle, 0.0) : double(f) * 1.0000001;
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", 2 + int(gen() % 16), x);
        float v;
        ASSERT_TRUE(read_length(text, &v)) << text;
        if (v != std::strtof(text, nullptr)) {
            ADD_FAILURE() << text;
            wrong++;
        }
    }
}

// The shortcut for plain decimals writes what reading and writing give, or
// leaves the text to them.
TEST(Lengths, PlainDecimalsCopiedAsReadAndWritten)
{
    auto slow = [](const std::string &text) {
        float v;
        std::string out;
        if (read_length(text, &v))
            write_length(out, v);
        return out;
    };
    std::vector<std::string> texts = {"0", "-0", "0.0", "-0.0", "5.", ".5", "-.5", "00.10", "0.000005", "0.0000049999",
                                      "0.00000500001", "-0.000001", "41.9", "41.99999", "83.88608", "123.456", "1e-3",
                                      "+0.5", "0.06502374", "0.1234550000", "0.12345500000001", "", "-", ".",
                                      // copied as they stand up to the fifth decimal, or not: leading zeros, a
                                      // carry into the whole part, a sign kept on a zero
                                      "007.12345678", "00.12345", "010.5000049", "0.99999600", "9.9999951",
                                      "-0.00000400", "-00.0000012", "0.12345", "1.00000499"};
    std::mt19937_64 gen(2026);
    for (int i = 0; i < 400000; i++) {
        // few to many decimals, ties and near-ties at the fifth among them
        unsigned long long m = gen() % 100000000ULL;
        int decimals = 1 + int(gen() % 12);
        char text[64];
        std::snprintf(text, sizeof text, "%s%llu.%0*llu%s", gen() % 4 ? "" : "-", m / 1000000, decimals,
                      m % 1000000, i % 3 == 0 ? "5" : i % 3 == 1 ? "49999999" : "");
        texts.push_back(text);
    }
    int wrong = 0, taken = 0;
    for (const std::string &text : texts) {
        std::string out;
        if (!copy_plain_length(text, out))
            continue;
        taken++;
        if (out != slow(text) && ++wrong <= 10)
            ADD_FAILURE() << text << ": " << out << " instead of " << slow(text);
    }
    EXPECT_GT(taken, 50000);
    // the lengths of the programs' trees take the shortcut
    for (const char *text : {"0.06502374", "0.00048243", "1.0", "0.1", "12.345678"}) {
        std::string out;
        EXPECT_TRUE(copy_plain_length(text, out)) << text;
    }
}

TEST(SingleTree, ChosenByNumber)
{
    // The choice of one tree belongs to the window; without one, the name
    // proposed for it is taken as it is.
    testsupport::TempDir dir;
    testsupport::write_file(dir / "x.nbs", "#c\n#Here is the list of the 2 species used:\nHomo_sapiens Pan_troglodytes\n");
    testsupport::write_file(dir / "x.tre", "[ lh=-1 ](Homo_sapie:1,Pan_troglo:2);\n(Pan_troglo,Homo_sapie)[0.5];\n"
                                           "[ lh=-3 ](Pan_troglo:3,Homo_sapie:4);\n");
    drap_interact = 0;
    file_nb = dir / "x.";
    ASSERT_EQ(read_file_nb(), 0);
    file_tre = dir / "x.tre";
    debut_file = dir / "x";
    first_read_tre();
    ASSERT_EQ(nb_diff_arbre, 3);
    struct Case {
        int n;
        const char *file, *content, *err;
    } cases[] = {
        {2, "x_1.arb", "#c\n(Pan_troglodytes:1.0,Homo_sapiens:1.0);\n", ""},
        // a comment opening the line is dropped, the tree after it kept
        {3, "x_2.arb", "#c\n(Pan_troglodytes:3.00000,Homo_sapiens:4.00000);\n", ""},
        {4, nullptr, nullptr, "There are only 3 trees and you requested tree #4\n"},
        {0, nullptr, nullptr, "There is no tree #0: the trees are numbered from 1 to 3\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        CaptureStderr();
        analyse_file_single(c.n);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        if (c.file) {
            EXPECT_EQ(testsupport::read_file(dir / c.file), c.content);
        }
    }
    EXPECT_FALSE(testsupport::exists(dir / "x_0.arb"));
    EXPECT_FALSE(testsupport::exists(dir / "x_3.arb"));
}
