// Loaded with LD_PRELOAD under a test: another program makes the landscape
// file between the program's lookup, which found none, and its create, as
// a second run started at the same moment would.  It happens once.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <unistd.h>

extern "C" int open(const char *path, int flags, ...)
{
    using Real = int (*)(const char *, int, ...);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "open"));
    static bool fired;
    va_list ap;
    va_start(ap, flags);
    int mode = (flags & O_CREAT) ? va_arg(ap, int) : 0;
    va_end(ap);
    size_t n = strlen(path);
    if (!fired && (flags & O_CREAT) && (flags & O_EXCL) && n >= 12 &&
        strcmp(path + n - 12, "landscp1.dat") == 0) {
        fired = true;
        int other = real(path, O_WRONLY | O_CREAT, 0644);
        if (other >= 0) {
            (void)!write(other, "another run's records", 21);
            close(other);
        }
    }
    return real(path, flags, mode);
}

extern "C" int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    int mode = (flags & O_CREAT) ? va_arg(ap, int) : 0;
    va_end(ap);
    return open(path, flags, mode);
}
