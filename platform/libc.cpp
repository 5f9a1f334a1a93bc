// What the compiler may call behind the program's back, for Windows and the
// page, which have no C library (DOS has its own, in platform/dos).  Built
// without loop pattern recognition, so these loops do not turn into calls
// to themselves.
#include <stddef.h>

extern "C" void *memcpy(void *to, const void *from, size_t n)
{
    char *d = static_cast<char *>(to);
    const char *s = static_cast<const char *>(from);
    while (n--)
        *d++ = *s++;
    return to;
}

extern "C" void *memset(void *to, int c, size_t n)
{
    char *d = static_cast<char *>(to);
    while (n--)
        *d++ = static_cast<char>(c);
    return to;
}

extern "C" int memcmp(const void *a, const void *b, size_t n)
{
    const unsigned char *x = static_cast<const unsigned char *>(a);
    const unsigned char *y = static_cast<const unsigned char *>(b);
    for (; n; n--, x++, y++)
        if (*x != *y)
            return *x < *y ? -1 : 1;
    return 0;
}
