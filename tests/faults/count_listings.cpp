// Loaded with LD_PRELOAD under a test: counts the folders that the program
// reads to their end, and writes the count to the file that
// SPRITEPACK_LISTINGS names when the program ends.
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>

static long listings;

extern "C" ssize_t getdents64(int fd, void *buf, size_t size)
{
    using Real = ssize_t (*)(int, void *, size_t);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getdents64"));
    ssize_t n = real(fd, buf, size);
    listings += n == 0;
    return n;
}

__attribute__((destructor)) static void report()
{
    const char *path = getenv("SPRITEPACK_LISTINGS");
    FILE *f = path ? fopen(path, "w") : nullptr;
    if (f) {
        fprintf(f, "%ld\n", listings);
        fclose(f);
    }
}
