// What the files of the DOS target share among themselves, beside glue.h:
// the codes of its own, the latest failure, the one way into DOS, Ctrl-C
// held back, and the name that DOS is given.  The target is built as one
// unit, so that what is inline here costs no call.
#pragma once

#include "../glue.h"

// Codes of this target's own, beside DOS's error codes.  A fault that the
// critical-error handler saw is CRITICAL with DOS's code for it.
enum {
    CRITICAL = 0x100,
    IS_DEVICE = 0x200,
    DISK_FULL,
    IS_FOLDER,
    READ_ONLY_FILE,
    NO_FOLDER,
    IS_LANDSCAPE,
};

// The latest failure: a DOS error code, or one of this target's own.
extern int error;

// Notes the error of a DOS call that failed, and yields -1.
long failed_call(unsigned code);

// Calls DOS (INT 21h, through dos_call in glue.cpp) with AX, BX, CX and DX
// as it takes them; yields AX and leaves CX and DX in *cx_out and *dx_out,
// or yields -1 with the error noted when DOS reports an error by the carry
// flag.  It is made in place, as its arguments are mostly constants.
[[gnu::always_inline]] inline long dos_out(unsigned ax, unsigned bx, unsigned cx, const void *dx,
                                           unsigned *cx_out, unsigned *dx_out)
{
    unsigned a = ax, c = cx, d = reinterpret_cast<unsigned>(dx);
    bool failed;
    asm volatile("calll dos_call"
                 : "+a"(a), "+c"(c), "+d"(d), "=@ccc"(failed)
                 : "b"(bx)
                 : "memory");
    // Each went in as a 16-bit value, as a .COM's offsets and counts are.
    if ((a | c | d) > 0xFFFF)
        __builtin_unreachable();
    if (cx_out)
        *cx_out = c;
    if (dx_out)
        *dx_out = d;
    return failed ? failed_call(a) : a;
}

[[gnu::always_inline]] inline long dos_dx(unsigned ax, unsigned bx, unsigned cx, const void *dx,
                                          unsigned *dx_out)
{
    return dos_out(ax, bx, cx, dx, nullptr, dx_out);
}

[[gnu::always_inline]] inline long dos(unsigned ax, unsigned bx, unsigned cx, const void *dx)
{
    return dos_out(ax, bx, cx, dx, nullptr, nullptr);
}

// A Ctrl-C that comes while a write and its cut back, or a diagnostic, are
// under way would end the run in the middle of them, with part of an item
// in the file or a line said twice; the INT 23h handler (interrupt.cpp)
// leaves it waiting while holding_break is set, and it is taken at the
// start of the next call.
extern "C" volatile unsigned char holding_break, break_waiting;
void take_waiting_break();

// Costs a test when no Ctrl-C waits, as every call makes it.
[[gnu::always_inline]] inline void take_break()
{
    if (break_waiting)
        take_waiting_break();
}

// The name that DOS is given (names.cpp).
extern char dos_name[128];

// Puts name in dos_name as DOS is to be given it; false, with the error
// noted, for a name that DOS finds no file by.
bool for_dos(const char *name);

// The landscape file, whose name is in dos_name, has been created; and
// whether the file that dos_name names now is that one.
void keep_landscape();
bool is_landscape();

// The create of dos_name found no path: its words say what to do about it.
void advise();
