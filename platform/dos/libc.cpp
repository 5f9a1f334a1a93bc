// What the compiler may call behind the program's back, on DOS.  A record
// is copied once per name, so the copy is the processor's own string move,
// not a loop, and it moves four bytes at a step; in 16-bit code it moves
// through SI, DI and CX, which hold the offsets.
#include <stddef.h>

extern "C" void *memcpy(void *to, const void *from, size_t n)
{
    void *d = to;
    size_t words = n / 4, rest = n % 4;
    asm volatile("rep movsl" : "+D"(d), "+S"(from), "+c"(words) : : "memory");
    asm volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(rest) : : "memory");
    return to;
}

extern "C" void *memset(void *to, int c, size_t n)
{
    void *d = to;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return to;
}
