// DOS names on DOS: DOS itself gives drive letters, backslashes and case
// rules; the program hands it each name as the shared rules read it, and
// knows the landscape file by its canonical name.
#include "names.h"

#include "../dosname.h"
#include "call.h"

char dos_name[128];

// One with a byte that DOS refuses is refused here by the shared rule, as
// not every DOS looks past the 8.3 that a part keeps.  One that ends in a
// separator, or in "." after one, can only be a folder, which never opens;
// some DOS emulators open "X.SPR\" as the file.  Each "/" is made "\": some
// DOS emulators call a missing folder after "/" a missing file.  One that
// does not fit is longer than any path that DOS reads.  Each name comes
// here, so the bytes are moved and searched by string instructions.
bool for_dos(const char *name)
{
    const char *refused = dos_refused_byte(name);
    unsigned n = static_cast<unsigned>(refused - name);
    if (*refused || n >= sizeof dos_name) {
        error = 3;
        return false;
    }
    __builtin_memcpy(dos_name, name, n + 1);
    char *end = dos_name + n;
    for (char *p = dos_name; p < end;) {
        unsigned left = static_cast<unsigned>(end - p);
        asm("repne scasb" : "+D"(p), "+c"(left) : "a"('/') : "memory");
        if (p[-1] == '/')
            p[-1] = '\\';
    }
    if (end > dos_name && end[-1] == '.')
        end--;
    if (end > dos_name && end[-1] == '\\') {
        error = 3;
        return false;
    }
    return true;
}

// The canonical form of the name in dos_name, as DOS gives it (INT 21h
// AH=60h, from DOS 3 on): its drive, its folders from the root and its
// parts in 8.3 and in upper case, with SUBST and JOIN seen through.  False
// when DOS has none for it.
static bool truename(char out[128])
{
    unsigned a = 0x6000, c = 0, d = 0;
    bool failed;
    asm volatile("calll dos_call"
                 : "+a"(a), "+c"(c), "+d"(d), "=@ccc"(failed)
                 : "b"(0), "S"(dos_name), "D"(out)
                 : "memory");
    return !failed;
}

// The landscape file's canonical name, once it is open: a names list that
// names it, under any spelling, is a mistake, whose record would be
// whatever of it had reached the disk.
static char landscape[128];

void keep_landscape()
{
    if (!truename(landscape))
        landscape[0] = 0;
}

bool is_landscape()
{
    static char canonical[128];
    if (!landscape[0] || !truename(canonical))
        return false;
    const char *a = canonical, *b = landscape;
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}
