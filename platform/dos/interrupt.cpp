// Ctrl-C and Ctrl-Break on DOS: INT 23h ends the run as every target ends
// an interrupted one, once the streams are whole.
#include "interrupt.h"

#include "../platform.h"

volatile unsigned char holding_break, break_waiting;
extern "C" volatile unsigned char breaking; // the run is already ending

void take_waiting_break()
{
    if (!breaking) {
        breaking = 1;
        end_interrupted();
    }
}

extern "C" [[noreturn, gnu::used]] void break_taken() { end_interrupted(); }

void sys_end_interrupted(void)
{
    asm volatile("int $0x21" : : "a"(0x4CFF));
    __builtin_unreachable();
}

// INT 23h: DOS calls it on the program's stack with the registers of the
// call it interrupted, so only the segments are known.  While the glue
// holds Ctrl-C back, or once the records go out, DOS goes on with its
// call; a Ctrl-C held back waits for the glue to take it.
asm(".code16\n"
    ".globl break_handler\n"
    "break_handler:\n"
    "    cmpb $0, %cs:holding_break\n"
    "    je 2f\n"
    "    movb $1, %cs:break_waiting\n"
    "    iret\n"
    "2:  cmpb $0, %cs:breaking\n"
    "    jne 1f\n"
    "    movb $1, %cs:breaking\n"
    "    movw %cs, %ax\n"
    "    movw %ax, %ds\n"
    "    movw %ax, %es\n"
    "    cld\n"
    "    movzwl %sp, %esp\n"
    "    calll break_taken\n"
    "1:  iret\n"
    ".code16gcc\n"
    ".data\n"
    ".globl breaking\n"
    "breaking: .byte 0\n"
    ".text\n");
