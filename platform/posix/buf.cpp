// Strings and arrays that grow in plain malloc'd memory; see buf.h.
#include "buf.h"

#include "folders.h"

#include <string.h>

void *grow_array(void *items, size_t *cap, size_t need, size_t size)
{
    if (need <= *cap)
        return items;
    // Doubles from 16: with no room yet and a need of 40, n goes 16, 32, 64.
    size_t n = *cap ? *cap * 2 : 16;
    while (n < need)
        n *= 2;
    void *p = resize(items, n * size);
    if (p)
        *cap = n;
    return p;
}

bool buf_room(Buf &b, size_t n)
{
    // Strictly less, as the closing zero needs a byte too; a Buf without memory thus gets some
    // even when n is 0.
    if (b.len + n < b.cap)
        return true;
    size_t cap = b.cap ? b.cap : 64;
    while (cap <= b.len + n)
        cap *= 2;
    char *p = static_cast<char *>(resize(b.p, cap));
    if (!p)
        return false;
    b.p = p;
    b.cap = cap;
    return true;
}

bool buf_add(Buf &b, const char *s, size_t n)
{
    if (!buf_room(b, n))
        return false;
    // memcpy must not get a null s, even for no bytes.
    if (n)
        memcpy(b.p + b.len, s, n);
    b.len += n;
    b.p[b.len] = 0;
    return true;
}

bool buf_set(Buf &b, const char *s, size_t n)
{
    b.len = 0;
    return buf_add(b, s, n);
}

// n is at most b.len, since the bytes past it hold no text.
void buf_cut(Buf &b, size_t n)
{
    b.len = n;
    if (b.p)
        b.p[n] = 0;
}

bool path_add(Buf &path, const char *name, size_t n)
{
    // An empty path gets no separator, which would make a relative path start at the root.
    if (path.len && path.p[path.len - 1] != '/' && !buf_add(path, "/", 1))
        return false;
    return buf_add(path, name, n);
}
