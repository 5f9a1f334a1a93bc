// Loaded with LD_PRELOAD under a test: fails, once, the getdents64() that
// follows one which filled more than half of its buffer, as a disk would
// fail halfway through the listing of a big folder.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <sys/types.h>

extern "C" ssize_t getdents64(int fd, void *buf, size_t size)
{
    using Real = ssize_t (*)(int, void *, size_t);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getdents64"));
    static bool armed, fired;
    if (armed && !fired) {
        fired = true;
        errno = EIO;
        return -1;
    }
    ssize_t n = real(fd, buf, size);
    armed = n > static_cast<ssize_t>(size / 2);
    return n;
}
