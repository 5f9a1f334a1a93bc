// Loaded with LD_PRELOAD under a test: the wall clock reads an hour ahead,
// so that a folder made a moment ago looks long settled, as most folders
// are, and its listing is trusted for later input while its times stay.
#include <dlfcn.h>
#include <time.h>

extern "C" int clock_gettime(clockid_t clock, struct timespec *t)
{
    using Real = int (*)(clockid_t, struct timespec *);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
    int r = real(clock, t);
    if (r == 0 && clock == CLOCK_REALTIME)
        t->tv_sec += 3600;
    return r;
}
