// residue.cpp: residue codes of one alignment character.
//
// Nucleotides: a code 1..15 is a set of bases as four bits (A 8, C 4, G 2,
// T/U 1), 0 a gap, 16 undetermined. Proteins: the twenty amino acids 1..20 in
// alphabetical order, 0 a gap, 21 undetermined. -1: not a residue. Only the
// characters from blank (32) to 'Y' (89) can give a code; lower case gives -1.
#include "narv.h"

#include <array>

namespace narv {

namespace {

struct CodeTable {
    std::array<signed char, 256> code;
};

CodeTable make_table(const char *const *letters, const int *codes, int n)
{
    CodeTable t;
    t.code.fill(-1);
    for (int i = 0; i < n; i++)
        for (const char *p = letters[i]; *p; p++)
            t.code[static_cast<unsigned char>(*p)] = static_cast<signed char>(codes[i]);
    return t;
}

const char *const arn_letters[] = {"-*$", "TU", "G", "K", "C", "Y", "S", "B", "A",
                                   "W",   "R",  "D", "M", "H", "V", "N", " ?X"};
const int arn_codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

const char *const prot_letters[] = {"-*$", "A", "C", "D", "E", "F", "G", "H", "I", "K", "L", "M",
                                    "N",   "P", "Q", "R", "S", "T", "V", "W", "Y", " ?X"};
const int prot_codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};

const CodeTable arn_table = make_table(arn_letters, arn_codes, 17);
const CodeTable prot_table = make_table(prot_letters, prot_codes, 22);

} // namespace

int code_arn(char c)
{
    return arn_table.code[static_cast<unsigned char>(c)];
}

int code_prot(char c)
{
    return prot_table.code[static_cast<unsigned char>(c)];
}

} // namespace narv
