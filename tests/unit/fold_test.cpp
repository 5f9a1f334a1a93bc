// The case folding of the Linux folder index: ASCII letters alone, each of
// them, at every place of a name of every length that the eight-byte loads
// and their overlapping tails cover.
#include "spelling.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool lower_letter(int c) { return c >= 'a' && c <= 'z'; }
bool letter(int c) { return lower_letter(c) || (c >= 'A' && c <= 'Z'); }

// The name of n bytes of filler with byte c at place i.
std::string with(int c, size_t i, size_t n, char filler)
{
    std::string s(n, filler);
    s[i] = static_cast<char>(c);
    return s;
}

// Every byte, alone among digits or among letters of either case: a letter
// matches its other case, and so does a name of it under the same hash;
// no other byte matches the byte that differs from it in the bit of case.
TEST(Fold, EveryLetterAndNoOtherByteMatchesItsOtherCase)
{
    for (char filler : {'0', 'q', 'Q'}) {
        for (size_t n = 1; n <= 19; n++) {
            for (size_t i = 0; i < n; i++) {
                for (int c = 0; c < 256; c++) {
                    std::string a = with(c, i, n, filler), b = with(c ^ 0x20, i, n, filler);
                    SCOPED_TRACE("byte " + std::to_string(c) + " at " + std::to_string(i) + " of " +
                                 std::to_string(n) + " among " + filler);
                    ASSERT_EQ(compare(a.data(), a.data(), n), EXACT);
                    if (letter(c)) {
                        ASSERT_EQ(compare(a.data(), b.data(), n), FOLDED);
                        ASSERT_EQ(fold_hash(a.data(), n), fold_hash(b.data(), n));
                    } else {
                        ASSERT_EQ(compare(a.data(), b.data(), n), DIFFERENT);
                    }
                }
            }
        }
    }
}

// upper() turns each of the eight bytes of a word into upper case on its
// own, whatever the others are.
TEST(Fold, UpperChangesTheLowerCaseLettersAlone)
{
    for (int c = 0; c < 256; c++) {
        for (int other : {0, int('0'), int('a'), int('z'), int('A'), 0x7F, 0x80, 0xE1, 0xFF}) {
            for (size_t i = 0; i < 8; i++) {
                std::string s = with(c, i, 8, static_cast<char>(other)), want = s;
                for (char &ch : want)
                    if (lower_letter(static_cast<unsigned char>(ch)))
                        ch = static_cast<char>(ch - 'a' + 'A');
                ASSERT_EQ(upper(word(s.data(), 8)), word(want.data(), 8))
                    << "byte " << c << " at " << i << " among " << other;
            }
        }
    }
}

} // namespace
