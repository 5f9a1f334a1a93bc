// FLOOR.COM: the floor for the DOS program, making the DOS calls that it
// makes and little else.  Per name: open, the device check, one read of 400
// bytes straight into the output buffer, close; the names come one to a
// line in reads of 512 bytes, and the landscape file is written in blocks
// of 20 records.  No word rule, no name check, no diagnostic, and no record
// completed from the one before.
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
    "    movl $0xfff0, %esp\n"
    "    calll clear_bss\n"
    "    calll main\n"
    "    movb $0x4c, %ah\n"
    "    int $0x21\n"
    ".text\n");

// INT 21h with AX, BX, CX and DX; yields AX, or -1 with the carry flag.
static long dos(unsigned ax, unsigned bx, unsigned cx, const void *dx, unsigned *dx_out = nullptr)
{
    unsigned d = reinterpret_cast<unsigned>(dx);
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "+d"(d), "=@ccc"(failed) : "b"(bx), "c"(cx) : "memory");
    if (dx_out)
        *dx_out = d & 0xFFFF;
    return failed ? -1 : static_cast<long>(ax & 0xFFFF);
}

enum { RECORD = 400, RECORDS = 20 };

static char out[RECORD * RECORDS];
static char in[512];
static char name[128];

int main()
{
    long landscape = dos(0x3C00, 0, 0, "D:\\DISK\\VELDOR\\LANDSCP1.DAT");
    unsigned pending = 0, len = 0, at = 0, got = 0;
    for (;;) {
        if (at == got) {
            long n = dos(0x3F00, 0, sizeof in, in);
            if (n <= 0)
                break;
            got = static_cast<unsigned>(n);
            at = 0;
        }
        char c = in[at++];
        if (c != '\r' && c != '\n') {
            if (len + 1 < sizeof name)
                name[len++] = c;
            continue;
        }
        if (len == 0)
            continue;
        name[len] = 0;
        char *record = out + pending * RECORD;
        long f = dos(0x3D00, 0, 0, name);
        if (f >= 0) {
            unsigned info;
            dos(0x4400, f, 0, nullptr, &info);
            dos(0x3F00, f, RECORD, record);
            dos(0x3E00, f, 0, nullptr);
        }
        if (++pending == RECORDS) {
            dos(0x4000, landscape, sizeof out, out);
            pending = 0;
        }
        bool stop = len > 1 && name[1] == '0';
        len = 0;
        if (stop)
            break;
    }
    if (pending)
        dos(0x4000, landscape, pending * RECORD, out);
    return dos(0x3E00, landscape, 0, nullptr) < 0 ? 255 : 0;
}
