// Strings put together in fixed buffers; see text.h.
#include "text.h"

unsigned length_of(const char *s)
{
    unsigned n = 0;
    while (s[n])
        n++;
    return n;
}

unsigned append(char *out, unsigned at, unsigned size, const char *s)
{
    while (*s && at + 1 < size)
        out[at++] = *s++;
    out[at] = 0;
    return at;
}

unsigned join(char *out, unsigned size, const char *const words[])
{
    unsigned at = 0;
    out[0] = 0;
    for (; *words; words++)
        at = append(out, at, size, *words);
    return at;
}

DriveVariable drive_variable(char drive)
{
    return {{'D', 'O', 'S', '_', 'D', 'R', 'I', 'V', 'E', '_', drive, 0}};
}
