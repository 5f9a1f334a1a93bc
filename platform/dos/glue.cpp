// The platform calls on MS-DOS, through INT 21h.  DOS itself gives drive
// letters, backslashes, case rules and the read-only attribute.
#include "../glue.h"

static const char *why = "";

// Calls INT 21h with AX, BX, CX and DX; yields AX, or -1 with why set when
// DOS reports an error by the carry flag.
static long dos(unsigned ax, unsigned bx, unsigned cx, const void *dx)
{
    unsigned result;
    bool failed;
    asm volatile("int $0x21"
                 : "=a"(result), "=@ccc"(failed)
                 : "a"(ax), "b"(bx), "c"(cx), "d"(dx)
                 : "memory");
    result &= 0xFFFF;
    if (!failed)
        return result;
    switch (result) {
    case 2: why = "file not found"; break;
    case 3: why = "path not found"; break;
    case 4: why = "too many open files"; break;
    case 5: why = "access denied"; break;
    default: why = "DOS error"; break;
    }
    return -1;
}

// Create with normal attributes: DOS truncates an existing file and
// refuses a read-only file, a directory or a missing folder.
int sys_open(const char *name, int for_write)
{
    return for_write ? dos(0x3C00, 0, 0, name) : dos(0x3D00, 0, 0, name);
}

long sys_read(int handle, void *buf, unsigned n) { return dos(0x3F00, handle, n, buf); }

long sys_write(int handle, const void *buf, unsigned n)
{
    long r = dos(0x4000, handle, n, buf);
    if (r >= 0 && r < static_cast<long>(n))
        why = "disk full";
    return r;
}

// DOS cuts a file at its position when asked to write no bytes.
void sys_cut(int handle, unsigned long size)
{
    if (dos(0x4200, handle, size >> 16, reinterpret_cast<const void *>(size & 0xFFFF)) >= 0)
        dos(0x4000, handle, 0, nullptr);
}

int sys_close(int handle) { return dos(0x3E00, handle, 0, nullptr) < 0 ? -1 : 0; }

// From the console DOS hands over one line at a time, as it is entered.
long sys_read_stdin(void *buf, unsigned n) { return dos(0x3F00, 0, n, buf); }

void sys_write_stderr(const char *text, unsigned n) { dos(0x4000, 2, n, text); }

const char *sys_why(void) { return why; }
