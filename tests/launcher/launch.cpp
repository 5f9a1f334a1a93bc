// LAUNCH.COM: runs a DOS program as MS-DOS would, with its standard error in
// a file, and ends with the program's exit status.  DOS itself offers no way
// to send a program's standard error anywhere but the console.
//
//     LAUNCH MODE ERRFILE PROGRAM [ARGUMENTS]
//
// MODE shows the program what DOSBox alone never does:
//     -       nothing more;
//     Mn      the program's memory block is n paragraphs, and no larger,
//             and it starts with SP where MS-DOS puts it: two bytes below
//             the block's top, where DOSBox would put it at 0xFFFE;
//     B       a Ctrl-C arrives when standard input runs dry;
//     W       every file created meets a write-protected disk;
//     A       every file created is access denied, as a host that keeps a
//             file from being written answers;
//     F       every write to a file (handle 5 or more) after the first
//             meets a write-protected disk, as when a disk is swapped;
//     P       a write of more than 150 bytes to a file (handle 5 or more)
//             falls 150 short, as on a full disk;
//     C       as P, and a Ctrl-C arrives at the seek that follows the
//             short write;
//     D       a Ctrl-C arrives while the first line is written to standard
//             error;
//     S       the memory that the program is loaded into holds 0xFF bytes,
//             as a former program may leave it, and a Ctrl-C arrives at its
//             first IOCTL call, which its start-up makes;
//     I, E    standard input, standard error is closed; IE closes both,
//             and either may follow the letter of another mode;
//     N       standard input is NUL.
// For B, W, A, F, P, C, D and S the launcher sits in front of INT 21h while the
// program runs and calls its INT 23h or INT 24h handler the way DOS does.
// Status 254 means that the launcher itself failed.
#include <stddef.h>

extern "C" char __bss_start[], __bss_end[];

extern "C" void clear_bss()
{
    for (char *p = __bss_start; p < __bss_end; p++)
        *p = 0;
}

// Shared with the INT 21h hook below, which finds them through CS.
extern "C" {
char mode;
char cut_coming;   // C: a write has fallen short
char file_written; // F: a write to a file has gone through
char said;         // D: a line has reached standard error
char asked;        // S: an IOCTL call has come
unsigned short old21[2]; // offset, segment
unsigned short exec_sp;
}

// DOS starts a .COM with all free memory; it keeps only its image, bss
// and stack (com.ld's __memory_need), so that the program can have the rest.
asm(".section .text.entry, \"ax\"\n"
    ".globl _start\n"
    "_start:\n"
    "    cld\n"
    "    movl $__memory_need, %esp\n"
    "    movl %esp, %ebx\n"
    "    shrl $4, %ebx\n"
    "    movw $0x4a00, %ax\n"
    "    int $0x21\n"
    "    calll clear_bss\n"
    "    calll main\n"
    "    movb $0x4c, %ah\n"
    "    int $0x21\n"
    ".text\n");

// The hook: B turns the end of standard input into a Ctrl-C, W answers a
// create with a critical error.  It returns with the flags it has, as DOS
// does, to hand back the carry flag.
asm(".code16\n"
    "hook21:\n"
    "    cmpb $0x3f, %ah\n"
    "    je 1f\n"
    "    cmpb $0x3c, %ah\n"
    "    je 3f\n"
    "    cmpb $0x40, %ah\n"
    "    je 5f\n"
    "    cmpb $0x42, %ah\n"
    "    je 6f\n"
    "    cmpb $0x44, %ah\n"
    "    je 10f\n"
    "chain21:\n"
    "    ljmp *%cs:old21\n"

    "1:  cmpb $0x42, %cs:mode\n"
    "    jne chain21\n"
    "    testw %bx, %bx\n"
    "    jne chain21\n"
    "    pushfw\n"
    "    lcall *%cs:old21\n"
    "    jc 2f\n"
    "    testw %ax, %ax\n"
    "    jnz 2f\n"
    "    movw $0x3f00, %ax\n"
    "    int $0x23\n"
    "    xorw %ax, %ax\n" // a handler that returns lets the read end the input
    "2:  sti\n"
    "    lret $2\n"

    "3:  cmpb $0x41, %cs:mode\n"
    "    jne 12f\n"
    "    movw $5, %ax\n"
    "    stc\n"
    "    sti\n"
    "    lret $2\n"
    "12: cmpb $0x57, %cs:mode\n"
    "    jne chain21\n"
    "    pushw %bx\n"
    "    pushw %cx\n"
    "    pushw %dx\n"
    "    pushw %si\n"
    "    pushw %di\n"
    "    pushw %bp\n"
    "    pushw %ds\n"
    "    pushw %es\n"
    "    movw $0x1d03, %ax\n" // a write to a folder on drive D:; Fail and Retry allowed
    "    xorw %di, %di\n"     // the disk is write-protected
    "    movw %cs, %bp\n"
    "    movw $disk_device, %si\n"
    "    int $0x24\n"
    "    popw %es\n"
    "    popw %ds\n"
    "    popw %bp\n"
    "    popw %di\n"
    "    popw %si\n"
    "    popw %dx\n"
    "    popw %cx\n"
    "    popw %bx\n"
    "    cmpb $3, %al\n"
    "    jne 4f\n"
    "    movw $83, %ax\n" // failed on INT 24h
    "    stc\n"
    "    sti\n"
    "    lret $2\n"
    "4:  movw $0x4c24, %ax\n" // any other answer ends the program, as Abort would
    "    jmp chain21\n"
    "disk_device: .word 0xffff, 0xffff, 0x2000, 0, 0\n"

    "5:  cmpb $0x46, %cs:mode\n"
    "    je 7f\n"
    "    cmpb $0x44, %cs:mode\n"
    "    je 9f\n"
    "    cmpb $0x43, %cs:mode\n"
    "    je 11f\n"
    "    cmpb $0x50, %cs:mode\n"
    "    jne chain21\n"
    "11: cmpw $5, %bx\n"
    "    jb chain21\n"
    "    cmpw $150, %cx\n"
    "    jbe chain21\n"
    "    subw $150, %cx\n"
    "    cmpb $0x43, %cs:mode\n"
    "    jne chain21\n"
    "    movb $1, %cs:cut_coming\n"
    "    jmp chain21\n"

    "6:  cmpb $0, %cs:cut_coming\n"
    "    je chain21\n"
    "    movb $0, %cs:cut_coming\n"
    "    pushaw\n"
    "    pushw %ds\n"
    "    pushw %es\n"
    "    int $0x23\n" // a handler that returns lets the seek go on
    "    popw %es\n"
    "    popw %ds\n"
    "    popaw\n"
    "    jmp chain21\n"

    // F: the first write to a file goes through, every later one that moves
    // bytes meets a write-protected disk, which is answered as W answers it.
    "7:  cmpw $5, %bx\n"
    "    jb chain21\n"
    "    testw %cx, %cx\n"
    "    jz chain21\n"
    "    cmpb $0, %cs:file_written\n"
    "    jne 8f\n"
    "    movb $1, %cs:file_written\n"
    "    jmp chain21\n"
    "8:  pushw %bx\n"
    "    pushw %cx\n"
    "    pushw %dx\n"
    "    pushw %si\n"
    "    pushw %di\n"
    "    pushw %bp\n"
    "    pushw %ds\n"
    "    pushw %es\n"
    "    movw $0x3903, %ax\n" // a write to the data of drive D:; Fail, Retry, Ignore allowed
    "    xorw %di, %di\n"
    "    movw %cs, %bp\n"
    "    movw $disk_device, %si\n"
    "    int $0x24\n"
    "    popw %es\n"
    "    popw %ds\n"
    "    popw %bp\n"
    "    popw %di\n"
    "    popw %si\n"
    "    popw %dx\n"
    "    popw %cx\n"
    "    popw %bx\n"
    "    cmpb $3, %al\n"
    "    jne 4b\n"
    "    movw $83, %ax\n"
    "    stc\n"
    "    sti\n"
    "    lret $2\n"

    // S: the Ctrl-C comes at the first IOCTL call.
    "10: cmpb $0x53, %cs:mode\n"
    "    jne chain21\n"
    "    cmpb $0, %cs:asked\n"
    "    jne chain21\n"
    "    movb $1, %cs:asked\n"
    "    pushaw\n"
    "    pushw %ds\n"
    "    pushw %es\n"
    "    int $0x23\n"
    "    popw %es\n"
    "    popw %ds\n"
    "    popaw\n"
    "    jmp chain21\n"

    // D: the Ctrl-C comes in the middle of the first write to handle 2.
    "9:  cmpw $2, %bx\n"
    "    jne chain21\n"
    "    cmpb $0, %cs:said\n"
    "    jne chain21\n"
    "    movb $1, %cs:said\n"
    "    pushaw\n"
    "    pushw %ds\n"
    "    pushw %es\n"
    "    int $0x23\n"
    "    popw %es\n"
    "    popw %ds\n"
    "    popaw\n"
    "    jmp chain21\n"
    ".code16gcc\n");

extern "C" void hook21();

// INT 21h with AX, BX, CX and DX; yields AX, or -1 with the carry flag.
// *bx_out gets BX as DOS left it.  The launcher runs under DOSBox only,
// which keeps the upper halves of the 32-bit registers.
static long dos(unsigned ax, unsigned bx, unsigned cx, unsigned dx, unsigned *bx_out = nullptr)
{
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "=@ccc"(failed) : "c"(cx), "d"(dx) : "memory");
    if (bx_out)
        *bx_out = bx & 0xFFFF;
    return failed ? -1 : static_cast<long>(ax & 0xFFFF);
}

static unsigned segment()
{
    unsigned short cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

static void say(const char *text)
{
    unsigned n = 0;
    while (text[n])
        n++;
    dos(0x4000, 2, n, reinterpret_cast<unsigned>(text));
}

// Splits off the next word of the command tail, or yields null.
static char *word(char *&p)
{
    while (*p == ' ' || *p == '\t')
        p++;
    if (!*p)
        return nullptr;
    char *w = p;
    while (*p && *p != ' ' && *p != '\t')
        p++;
    if (*p)
        *p++ = 0;
    return w;
}

// Sets the size of the memory block at seg.
static bool resize(unsigned seg, unsigned paragraphs)
{
    bool failed;
    unsigned ax = 0x4A00;
    asm volatile("pushw %%es\n\t"
                 "movw %%dx, %%es\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "+a"(ax), "+b"(paragraphs), "=@ccc"(failed)
                 : "d"(seg)
                 : "memory");
    return !failed;
}

static void poke(unsigned seg, unsigned offset, unsigned short value)
{
    asm volatile("pushw %%es\n\t"
                 "movw %%dx, %%es\n\t"
                 "movw %%cx, %%es:(%%ebx)\n\t"
                 "popw %%es"
                 :
                 : "b"(offset), "c"(value), "d"(seg)
                 : "memory");
}

struct [[gnu::packed]] ExecBlock {
    unsigned short env, tail, tail_seg, fcb1, fcb1_seg, fcb2, fcb2_seg;
    unsigned short sp, ss, ip, cs; // set by a load (AL = 1)
};

// The block that start_loaded() below reads the loaded program's entry from.
extern "C" {
ExecBlock exec_block;
char loaded, exec_failed;
unsigned short block; // M: the paragraphs of the program's block
}

// M: a load gives the program a block of DOS's choosing: all free memory,
// or in some DOS emulators less than is free.  So once the program is
// loaded its block is made block paragraphs long, the end that its PSP
// holds is set to match, and the free memory after it is taken, so that
// the program cannot grow into it.  Called from start_loaded().
extern "C" [[gnu::used]] void size_block()
{
    unsigned psp = exec_block.ss, largest = 0; // a .COM's SS is its PSP
    if (!resize(psp, block)) {
        say("launch: cannot arrange the memory\r\n");
        dos(0x4CFE, 0, 0, 0);
    }
    poke(psp, 2, static_cast<unsigned short>(psp + block));
    dos(0x4800, 0xFFFF, 0, 0, &largest);
    if (largest)
        dos(0x4800, largest, 0, 0);
}

// Fills the largest free block with 0xFF bytes and gives it back, so that a
// program loaded into it finds its bss holding them.
static void soil_free_memory()
{
    unsigned largest = 0;
    dos(0x4800, 0xFFFF, 0, 0, &largest);
    long block = dos(0x4800, largest, 0, 0);
    if (block < 0)
        return;
    for (unsigned seg = block; seg < block + largest; seg += 0x800) {
        unsigned paragraphs = block + largest - seg < 0x800 ? block + largest - seg : 0x800;
        unsigned bytes = paragraphs * 16;
        asm volatile("pushw %%es\n\t"
                     "movw %%dx, %%es\n\t"
                     "xorl %%edi, %%edi\n\t"
                     "movb $0xff, %%al\n\t"
                     "rep stosb\n\t"
                     "popw %%es"
                     : "+c"(bytes)
                     : "d"(seg)
                     : "ax", "di", "memory");
    }
    unsigned ax = 0x4900;
    asm volatile("pushw %%es\n\t"
                 "movw %%dx, %%es\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "+a"(ax)
                 : "d"(static_cast<unsigned>(block))
                 : "memory", "cc");
}

// Starts the program that EXEC with AL = 1 has loaded, as MS-DOS starts a
// .COM: SP two bytes below the top of its block (0xFFFE in one of 64 KiB or
// more), a zero word pushed, every segment register on its PSP.
asm(".code16\n"
    "start_loaded:\n"
    "    cmpw $0, %cs:block\n"
    "    je 3f\n"
    "    cld\n"
    ".code16gcc\n"
    "    calll size_block\n"
    ".code16\n"
    "3:\n"
    "    movw %cs:exec_block+16, %bx\n" // the loaded program's PSP is the current one,
    "    movw %bx, %es\n"                // its parent is the launcher, and it ends
    "    movw $exec_return, %es:0x0a\n"  // by coming back to exec_return
    "    movw %cs, %es:0x0c\n"
    "    movw %cs, %es:0x16\n"
    "    movb $0x50, %ah\n"
    "    int $0x21\n"
    "    movw %cs:exec_block+18, %dx\n" // IP
    "    movw %cs:exec_block+20, %bp\n" // CS
    "    movw %cs:exec_block+16, %ax\n" // SS, the PSP
    "    movw %ax, %es\n"
    "    movw %es:2, %cx\n" // the segment past the block
    "    subw %ax, %cx\n"
    "    cmpw $0x1000, %cx\n"
    "    jae 1f\n"
    "    shlw $4, %cx\n"
    "    subw $2, %cx\n"
    "    jmp 2f\n"
    "1:  movw $0xfffe, %cx\n"
    "2:  cli\n"
    "    movw %ax, %ss\n"
    "    movw %cx, %sp\n"
    "    sti\n"
    "    pushw $0\n"
    "    pushw %bp\n"
    "    pushw %dx\n"
    "    movw %ax, %ds\n"
    "    xorw %ax, %ax\n"
    "    xorw %bx, %bx\n"
    "    lret\n"
    ".code16gcc\n");

// EXEC; DOS 2 keeps no register across it, not even SS:SP.  With
// ms_dos_start the program is loaded (AL = 1) and started by
// start_loaded(); DOS then comes back from the load a second time, when the
// program ends, which loaded tells apart.
static long exec(const char *program, bool ms_dos_start)
{
    unsigned ax = ms_dos_start ? 0x4B01 : 0x4B00;
    loaded = 0;
    asm volatile("pushal\n\t"
                 "movw %%sp, %%cs:exec_sp\n\t"
                 "int $0x21\n"
                 "exec_return:\n\t"
                 "setc %%cs:exec_failed\n\t"
                 "movw %%cs, %%bx\n\t"
                 "movw %%bx, %%ss\n\t"
                 "movzwl %%cs:exec_sp, %%esp\n\t"
                 "movw %%bx, %%ds\n\t"
                 "movw %%bx, %%es\n\t"
                 "cmpb $0, %%cs:loaded\n\t"
                 "jne 2f\n\t"
                 "cmpb $0, %%cs:exec_failed\n\t"
                 "jne 1f\n\t"
                 "cmpw $0x4B01, 28(%%esp)\n\t"
                 "jne 1f\n\t"
                 "movb $1, %%cs:loaded\n\t"
                 "jmp start_loaded\n"
                 // The loaded program has ended: the launcher's PSP is the
                 // current one again, whatever the DOS.
                 "2:\n\t"
                 "movb $0, %%cs:exec_failed\n\t"
                 "movb $0x50, %%ah\n\t"
                 "int $0x21\n"
                 "1:\n\t"
                 "movw %%ax, 28(%%esp)\n\t"
                 "popal\n\t"
                 "cld"
                 : "+a"(ax)
                 : "b"(&exec_block), "d"(program)
                 : "memory", "cc");
    return exec_failed ? -1 : 0;
}

int main()
{
    // The PSP, at offset 0, holds the tail: a count at 80h, the text at 81h.
    char *p = reinterpret_cast<char *>(0x81);
    p[*reinterpret_cast<unsigned char *>(0x80)] = 0;
    char *how = word(p), *err_file = word(p), *program = word(p);
    if (!program)
        return 254;
    mode = how[0];

    long err = dos(0x3C00, 0, 0, reinterpret_cast<unsigned>(err_file));
    if (err < 0 || dos(0x4600, err, 2, 0) < 0)
        return 254;
    dos(0x3E00, err, 0, 0);

    // The program's tail: a count, a blank and the arguments, then CR.
    static char tail[128];
    unsigned n = 0;
    for (; p[n] && n < 125; n++)
        tail[n + 2] = p[n];
    tail[0] = static_cast<char>(n ? n + 1 : 0);
    tail[1] = ' ';
    tail[n ? n + 2 : 1] = '\r';

    if (mode == 'M') {
        for (const char *d = how + 1; *d >= '0' && *d <= '9'; d++)
            block = static_cast<unsigned short>(block * 10 + (*d - '0'));
        if (!block)
            return 254;
    }
    for (const char *m = how; *m; m++)
        if (*m == 'I' || *m == 'E')
            dos(0x3E00, *m == 'I' ? 0 : 2, 0, 0);
    if (mode == 'N') {
        long nul = dos(0x3D00, 0, 0, reinterpret_cast<unsigned>("NUL"));
        if (nul < 0 || dos(0x4600, nul, 0, 0) < 0)
            return 254;
        dos(0x3E00, nul, 0, 0);
    }
    if (mode == 'S')
        soil_free_memory();
    unsigned seg = segment();
    bool hooked = mode == 'B' || mode == 'W' || mode == 'A' || mode == 'F' || mode == 'P' ||
                  mode == 'C' || mode == 'D' || mode == 'S';
    if (hooked) {
        unsigned off = 0;
        unsigned short vseg;
        asm volatile("pushw %%es\n\t"
                     "int $0x21\n\t"
                     "movw %%es, %1\n\t"
                     "popw %%es"
                     : "=b"(off), "=r"(vseg)
                     : "a"(0x3521)
                     : "memory");
        old21[0] = off;
        old21[1] = vseg;
        dos(0x2521, 0, 0, reinterpret_cast<unsigned>(hook21));
    }

    unsigned short cs = seg;
    exec_block = {0,  static_cast<unsigned short>(reinterpret_cast<unsigned>(tail)),
                  cs, 0x5C,
                  cs, 0x6C,
                  cs, 0,
                  0,  0,
                  0};
    long ran = exec(program, mode == 'M');

    if (hooked) {
        asm volatile("pushw %%ds\n\t"
                     "movw %%cx, %%ds\n\t"
                     "int $0x21\n\t"
                     "popw %%ds"
                     :
                     : "a"(0x2521), "c"(old21[1]), "d"(old21[0])
                     : "memory");
    }
    if (ran < 0) {
        say("launch: cannot run the program\r\n");
        return 254;
    }
    return dos(0x4D00, 0, 0, 0) & 0xFF;
}
