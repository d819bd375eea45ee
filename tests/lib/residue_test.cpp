// Residue codes of both alphabets.
#include "narv.h"

#include <gtest/gtest.h>

using namespace narv;

TEST(ResidueCodes, Nucleotides)
{
    const char *chars = "-*$TUGKCYSBAWRDMHVN ?X";
    // Index i of this table belongs to chars[i]. T, G, C and A carry the bits 1, 2, 4 and 8 and an
    // ambiguity letter is their sum, so Y, for C or T, is 4 + 1 = 5.
    const int codes[] = {0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16, 16};
    for (int i = 0; chars[i]; i++)
        EXPECT_EQ(code_arn(chars[i]), codes[i]) << chars[i];
    // Lower case is refused, and so is the terminating zero byte, which must not pass for the gap
    // code 0.
    for (char c : {'a', 't', 'Z', 'E', 'J', '>', '#', '\r', '\0', char(0xC1)})
        EXPECT_EQ(code_arn(c), -1) << int(c);
    EXPECT_EQ(code_arn('R'), code_arn('A') + code_arn('G'));
    EXPECT_EQ(code_arn('H'), 8 + 4 + 1);
}

TEST(ResidueCodes, Proteins)
{
    const char *letters = "ACDEFGHIKLMNPQRSTVWY";
    for (int i = 0; letters[i]; i++)
        EXPECT_EQ(code_prot(letters[i]), i + 1) << letters[i];
    for (char c : {'-', '*', '$'})
        EXPECT_EQ(code_prot(c), 0);
    for (char c : {' ', '?', 'X'})
        EXPECT_EQ(code_prot(c), 21);
    for (char c : {'B', 'J', 'O', 'U', 'Z', 'a', char(0xC1)})
        EXPECT_EQ(code_prot(c), -1) << c;
}

TEST(ResidueCodes, AlphabetDisplayOrder)
{
    const char *arn = "*UGKCYSBAWRDMHVN ";
    // Each code indexes its own character here, from 0 for the star to 16 for the space.
    for (int k = 0; k < 17; k++)
        EXPECT_EQ(code_arn(arn[k]), k);
    const char *prot = "*ACDEFGHIKLMNPQRSTVWY ";
    for (int k = 0; k < 22; k++)
        EXPECT_EQ(code_prot(prot[k]), k);
}
