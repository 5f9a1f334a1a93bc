// Loaded with LD_PRELOAD under a test: standard input's file system says it
// is NFS, whose times may lag behind what another machine appended, so that
// a names file there is never taken for unchanged.
#include <dlfcn.h>
#include <linux/magic.h>
#include <sys/vfs.h>

extern "C" int fstatfs(int fd, struct statfs *s)
{
    using Real = int (*)(int, struct statfs *);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fstatfs"));
    int r = real(fd, s);
    if (r == 0 && fd == 0)
        s->f_type = NFS_SUPER_MAGIC;
    return r;
}
