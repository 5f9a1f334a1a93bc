// The one way into DOS: INT 21h through a stub that keeps the compiler's
// registers whole, and the latest failure that it noted.  What is inline
// here is made in place, as its arguments are mostly constants.
#pragma once

#include "target.h"

// The latest failure: a DOS error code, or one of this target's own.
extern int error;

// Notes the error of a DOS call that failed, and yields -1.
long failed_call(unsigned code);

// Calls DOS (INT 21h, through dos_call in call.cpp) with AX, BX, CX and DX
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
