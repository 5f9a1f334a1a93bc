// Loaded with LD_PRELOAD under a test: while the file that INJECT_NOMEM
// names exists, every allocation fails, as when memory has run out.  The
// real allocator is the next one in line (the C library's, or the
// sanitizer's); what dlsym() itself needs before that is known comes from
// a small block of our own, never given back.
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

using Malloc = void *(*)(size_t);
using Realloc = void *(*)(void *, size_t);
using Calloc = void *(*)(size_t, size_t);
using Free = void (*)(void *);

Malloc real_malloc;
Realloc real_realloc;
Calloc real_calloc;
Free real_free;
bool finding;

alignas(16) char early[1 << 14];
size_t early_used;

bool is_early(const void *p) { return p >= early && p < early + sizeof early; }

void *early_block(size_t n)
{
    n = (n + 15) & ~size_t(15);
    if (early_used + n > sizeof early)
        return nullptr;
    early_used += n;
    return early + early_used - n;
}

bool find_real()
{
    if (real_free)
        return true;
    if (finding)
        return false;
    finding = true;
    real_malloc = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "malloc"));
    real_realloc = reinterpret_cast<Realloc>(dlsym(RTLD_NEXT, "realloc"));
    real_calloc = reinterpret_cast<Calloc>(dlsym(RTLD_NEXT, "calloc"));
    real_free = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "free"));
    finding = false;
    return real_free != nullptr;
}

bool out_of_memory()
{
    const char *flag = getenv("INJECT_NOMEM");
    if (flag && access(flag, F_OK) == 0) {
        errno = ENOMEM;
        return true;
    }
    return false;
}

} // namespace

extern "C" void *malloc(size_t n)
{
    if (!find_real())
        return early_block(n);
    return out_of_memory() ? nullptr : real_malloc(n);
}

extern "C" void *calloc(size_t count, size_t size)
{
    if (!find_real()) {
        void *p = size && count > ~size_t(0) / size ? nullptr : early_block(count * size);
        return p ? memset(p, 0, count * size) : nullptr;
    }
    return out_of_memory() ? nullptr : real_calloc(count, size);
}

extern "C" void *realloc(void *p, size_t n)
{
    if (!find_real() || is_early(p)) {
        void *q = malloc(n);
        if (q && p) {
            size_t left = static_cast<size_t>(early + sizeof early - static_cast<char *>(p));
            memcpy(q, p, n < left ? n : left);
        }
        return q;
    }
    return out_of_memory() ? nullptr : real_realloc(p, n);
}

extern "C" void free(void *p)
{
    if (p && !is_early(p) && find_real())
        real_free(p);
}
