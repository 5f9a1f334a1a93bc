// INT 21h for the C code, and the critical-error handler that keeps DOS
// from asking "Abort, Retry, Fail?"; see call.h.
#include "call.h"

int error;

// What DOS handed the critical-error handler (INT 24h) for the call in
// progress: the low byte of DI, plus 0x100 to tell it from no error.
extern "C" volatile unsigned short critical_error;
volatile unsigned short critical_error;

// INT 24h: DOS asks what to do about a drive that is not ready, a write-
// protected disk or the like.  The answer is Fail (AL = 3), so that the
// call fails with an error and the run goes on by its rules, instead of
// DOS asking "Abort, Retry, Fail?" on the console.  Only DOS calls 01h-0Ch
// would be allowed here, so the handler calls none.
asm(".code16\n"
    ".globl critical_error_handler\n"
    "critical_error_handler:\n"
    "    movw %di, %cs:critical_error\n"
    "    movb $1, %cs:critical_error+1\n"
    "    movb $3, %al\n"
    "    iret\n"
    ".code16gcc\n");

// A fault that INT 24h saw stands for the call's own error code.
static void note_error(unsigned code)
{
    error = critical_error ? CRITICAL | (critical_error & 0xFF) : code;
}

// The rare end of a call that failed, kept out of each caller's way.
[[gnu::noinline]] long failed_call(unsigned code)
{
    note_error(code);
    return -1;
}

// INT 21h for the C code (dos_out() in target.h), with AX, BX, CX and DX as
// DOS takes them; AX, CX, DX and the carry flag come back as DOS leaves
// them.  DOS and resident programs are 16-bit code that may change the
// upper halves of the 32-bit registers in which the compiler keeps values,
// so all of them are saved and restored around the call, and the upper
// halves of AX, CX and DX come back as they went in.  ESP's upper half is
// zero throughout the program.  The carry flag goes in clear, for the calls
// that do not set it.  One copy of this serves every call.
asm(".text\n"
    ".globl dos_call\n"
    "dos_call:\n"
    "    movw $0, critical_error\n"
    "    pushal\n"
    "    clc\n"
    "    int $0x21\n"
    "    movw %ax, 28(%esp)\n"
    "    movw %cx, 24(%esp)\n"
    "    movw %dx, 20(%esp)\n"
    "    popal\n"
    "    movzwl %sp, %esp\n"
    "    cld\n"
    "    retl\n");
