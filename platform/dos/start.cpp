// Entry of the .COM: DOS enters at offset 0x100 with every segment register
// on the program's segment.  The compiler's 16-bit code addresses through
// 32-bit registers, so the high word of ESP must be zero, and no access may
// reach past offset 0xFFFF, where a real 386 faults: the stack starts a
// little below DOS's.  DOS leaves the bss holding whatever ran before.
extern "C" char __bss_start[], __bss_end[];

extern "C" void clear_bss()
{
    for (char *p = __bss_start; p < __bss_end; p++)
        *p = 0;
}

asm(".section .text.entry, \"ax\"\n"
    ".globl _start\n"
    "_start:\n"
    "    cld\n"
    "    movzwl %sp, %esp\n"
    "    andl $-16, %esp\n"
    "    calll clear_bss\n"
    "    calll main\n"
    "    movb $0x4c, %ah\n" // exit, with the low eight bits of main's result
    "    int $0x21\n"
    ".text\n");
