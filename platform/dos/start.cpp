// Entry of the .COM: DOS enters at offset 0x100 with every segment register
// on the program's segment and SP at the top of the block it gave, or at
// 0xFFFE when the block is larger.  Before anything else the entry makes
// sure that it can run at all: the compiler's code needs a 386, and the
// image, the bss and the stack must fit the block.  Either failure is said
// on standard error, with status 255, having written nothing but a few
// words of stack.  DOS leaves the bss holding whatever ran before.
//
// The compiler's 16-bit code addresses through 32-bit registers, so the high
// word of ESP must be zero, and no access may reach past offset 0xFFFF,
// where a real 386 faults: the stack starts a little below the block's top.
#include "../options.h"
#include "../platform.h"
#include "call.h"

// Laid out by com.ld; __memory_need is the offset past the lowest stack byte.
extern "C" char __bss_start[], __bss_end[], __memory_need[];

extern "C" void *memset(void *to, int c, size_t n); // libc.cpp's

// The entry's assembly calls these, which the link cannot see.
extern "C" [[gnu::used]] void clear_bss() { memset(__bss_start, 0, __bss_end - __bss_start); }

// The command tail, at offset 80h of the PSP: its length, then its text,
// ending in a CR.  It is split as every target splits a command line.  The
// default DTA shares its bytes, so this runs before any call that uses the
// DTA.
extern "C" [[gnu::used]] void take_command_line()
{
    char *psp;
    asm("" : "=r"(psp) : "0"(0)); // the PSP is at offset 0, where C sees no object
    char *tail = psp + 0x81;
    unsigned n = static_cast<unsigned char>(psp[0x80]);
    tail[n < 127 ? n : 126] = 0;
    char *words[64];
    int status = take_options(split_words(tail, words, 64), words);
    if (status >= 0) {
        asm volatile("int $0x21" : : "a"(0x4C00 | status));
        __builtin_unreachable();
    }
}

// Standard input that the caller left closed is at its end (seam.cpp).
extern bool input_closed;

// A handle of 0, 1 or 2 that the caller left closed would be the next file
// opened, and a diagnostic would land in the landscape file; so each one
// closed is opened on NUL, which takes its number, DOS giving out the
// lowest free handle.  Runs before main.
extern "C" [[gnu::used]] void open_standard_handles()
{
    for (unsigned handle = 0; handle < 3; handle++) {
        if (dos(0x4400, handle, 0, nullptr) >= 0)
            continue;
        input_closed |= handle == 0;
        dos(0x3D02, 0, 0, "NUL");
    }
}

// Until the CPU is known to be a 386, only 8086 instructions may run: an
// 8086 keeps FLAGS bits 12-15 set, a 286 in real mode keeps them clear, and
// only a 386 or later lets a program change them.  The flags DOS gave are
// put back afterwards, the interrupt flag among them.
asm(".section .text.entry, \"ax\"\n"
    ".code16\n"
    ".globl _start\n"
    "_start:\n"
    "    cld\n"
    "    pushfw\n"
    "    popw %bx\n"
    "    movw %bx, %ax\n"
    "    andb $0x0f, %ah\n"
    "    pushw %ax\n"
    "    popfw\n"
    "    pushfw\n"
    "    popw %ax\n"
    "    andb $0xf0, %ah\n"
    "    cmpb $0xf0, %ah\n"
    "    je no_386\n"
    "    movw %bx, %ax\n"
    "    orb $0x70, %ah\n"
    "    pushw %ax\n"
    "    popfw\n"
    "    pushfw\n"
    "    popw %ax\n"
    "    pushw %bx\n"
    "    popfw\n"
    "    testb $0x70, %ah\n"
    "    jnz memory_check\n"
    "no_386:\n"
    "    movw $cpu_text, %dx\n"
    "    movw $cpu_text_end - cpu_text, %cx\n"
    "quit:\n" // says DS:DX, CX bytes, on standard error and ends the run
    "    movw $2, %bx\n"
    "    movb $0x40, %ah\n"
    "    int $0x21\n"
    "    movw $0x4cff, %ax\n"
    "    int $0x21\n"

    // The block ends at the segment in PSP offset 2.  MS-DOS sets SP two
    // bytes below the block's top, or to 0xFFFE in a block of 64 KiB or
    // more, and DOSBox to 0xFFFE in any block: so the stack's top is SP
    // rounded up to a paragraph, or the block's end where that is lower,
    // and never above 0xFFF0.  The word that DOS pushed there is not
    // needed: the run never returns to it.  Nothing has been written yet
    // but the stack DOS set up.
    "memory_check:\n"
    "    movzwl 2, %eax\n"
    "    movw %cs, %dx\n"
    "    movzwl %dx, %edx\n"
    "    subl %edx, %eax\n"
    "    shll $4, %eax\n"
    "    movzwl %sp, %esp\n"
    "    addl $15, %esp\n"
    "    andl $-16, %esp\n"
    "    cmpl %eax, %esp\n"
    "    jbe 1f\n"
    "    movl %eax, %esp\n"
    "1:  cmpl $0xfff0, %esp\n"
    "    jbe 2f\n"
    "    movl $0xfff0, %esp\n"
    "2:  cmpl $__memory_need, %esp\n"
    "    jae enough_memory\n"
    "    movw $memory_text, %dx\n"
    "    movw $memory_text_end - memory_text, %cx\n"
    "    jmp quit\n"

    // The bss is cleared before a handler that reads it can run.  DOS puts
    // the program's own vectors 23h and 24h back when it ends.
    "enough_memory:\n"
    ".code16gcc\n"
    "    calll clear_bss\n"
    ".code16\n"
    "    movw $break_handler, %dx\n"
    "    movw $0x2523, %ax\n"
    "    int $0x21\n"
    "    movw $critical_error_handler, %dx\n"
    "    movw $0x2524, %ax\n"
    "    int $0x21\n"
    ".code16gcc\n"
    "    calll open_standard_handles\n"
    "    calll take_command_line\n"
    "    calll main\n"
    "    movb $0x4c, %ah\n" // exit, with the low eight bits of main's result
    "    int $0x21\n"

    ".section .rodata\n"
    "cpu_text: .ascii \"spritepack: needs a 386 or later\\r\\n\"\n"
    "cpu_text_end:\n"
    "memory_text: .ascii \"spritepack: not enough memory\\r\\n\"\n"
    "memory_text_end:\n"
    ".text\n");
