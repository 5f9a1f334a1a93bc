// How a part's spelling is chosen among the entries of a folder, for the
// targets that find DOS names in folders of their own: a part matches the
// entries spelled as it is ignoring ASCII case (bytes from 0x80 up are
// matched as they are), and of those the exact spelling comes first, then
// the byte-wise smallest.  Names are folded to upper case, hashed and
// compared eight bytes at a time, as the Linux index fills its listings'
// tables and looks spellings up by them.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The bytes of a name eight at a time, the first at the lowest, and zeros
// beyond the end of the name.  A short tail is read in two loads that may
// overlap, which put the same bytes in the same places.
inline uint64_t word(const char *s, size_t n)
{
    if (n >= 8) {
        uint64_t w;
        __builtin_memcpy(&w, s, 8);
        return w;
    }
    if (n >= 4) {
        uint32_t lo, hi;
        __builtin_memcpy(&lo, s, 4);
        __builtin_memcpy(&hi, s + n - 4, 4);
        return lo | static_cast<uint64_t>(hi) << 8 * (n - 4);
    }
    if (n == 0)
        return 0;
    auto at = [s](size_t i) {
        return static_cast<uint64_t>(static_cast<unsigned char>(s[i])) << 8 * i;
    };
    return at(0) | at(n / 2) | at(n - 1);
}

// The word with each of its bytes from 'a' to 'z' in upper case: a byte
// below 0x80 gains its top bit from + 0x1F when it is 'a' or above, and
// from + 0x05 when it is above 'z'.
inline uint64_t upper(uint64_t w)
{
    const uint64_t ones = 0x0101010101010101ULL, tops = 0x80 * ones;
    uint64_t low = w & ~tops;
    uint64_t letters = (low + 0x1F * ones) & ~(low + 0x05 * ones) & ~w & tops;
    return w - (letters >> 2);
}

// The hash of the n bytes at s from seed, with ASCII case folded away or
// kept.
inline uint64_t hash_of(const char *s, size_t n, uint64_t seed, bool folded)
{
    uint64_t h = seed * 0x9E3779B97F4A7C15ULL;
    for (;; s += 8, n -= 8) {
        uint64_t w = word(s, n);
        h = (h ^ (folded ? upper(w) : w)) * 0xFF51AFD7ED558CCDULL;
        if (n <= 8)
            break;
    }
    h ^= h >> 29;
    return h * 0xC4CEB9FE1A85EC53ULL;
}

// The hash of the n bytes at s, the same for every spelling that differs
// from them in ASCII case alone.
inline uint32_t fold_hash(const char *s, size_t n)
{
    uint64_t h = hash_of(s, n, n, true);
    return static_cast<uint32_t>(h ^ h >> 32);
}

// How the n bytes at a compare with those at b.
enum Match { DIFFERENT, FOLDED, EXACT };

inline Match compare(const char *a, const char *b, size_t n)
{
    Match m = EXACT;
    for (;; a += 8, b += 8, n -= 8) {
        uint64_t x = word(a, n), y = word(b, n);
        if (x != y) {
            if (upper(x) != upper(y))
                return DIFFERENT;
            m = FOLDED;
        }
        if (n <= 8)
            return m;
    }
}

inline bool same_folded(const char *a, const char *b, size_t n)
{
    return compare(a, b, n) != DIFFERENT;
}

// Whether the spelling at a comes before the one at b, both of the n bytes
// of the part at part ignoring case: the exact spelling first, then
// byte-wise order.
inline bool spelled_before(const char *a, const char *b, const char *part, size_t n)
{
    bool exact_a = __builtin_memcmp(a, part, n) == 0, exact_b = __builtin_memcmp(b, part, n) == 0;
    if (exact_a != exact_b)
        return exact_a;
    return __builtin_memcmp(a, b, n) < 0;
}
