// Loaded with LD_PRELOAD under a test: fails, with EIO, every read() of
// standard input after the first, as a disk or a terminal line would fail
// once some names have come.
#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

extern "C" ssize_t read(int fd, void *buf, size_t size)
{
    using Real = ssize_t (*)(int, void *, size_t);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "read"));
    static int reads_of_stdin;
    if (fd == 0 && reads_of_stdin++ > 0) {
        errno = EIO;
        return -1;
    }
    return real(fd, buf, size);
}
