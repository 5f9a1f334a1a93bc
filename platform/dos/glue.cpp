// The platform calls on MS-DOS, through INT 21h.  DOS itself gives drive
// letters, backslashes, case rules and the read-only attribute.
#include "../glue.h"
#include "../advice.h"
#include "../dosname.h"

// The latest failure: a DOS error code, or one of this target's own.
enum {
    CRITICAL = 0x100,
    IS_DEVICE = 0x200,
    DISK_FULL,
    IS_FOLDER,
    READ_ONLY_FILE,
    NO_FOLDER,
    IS_LANDSCAPE
};
static int error;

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
[[gnu::noinline]] static long failed_call(unsigned code)
{
    note_error(code);
    return -1;
}

// INT 21h for the C code, with AX, BX, CX and DX as DOS takes them; AX, CX,
// DX and the carry flag come back as DOS leaves them.  DOS and resident
// programs are 16-bit code that may change the upper halves of the 32-bit
// registers in which the compiler keeps values, so all of them are saved
// and restored around the call, and the upper halves of AX, CX and DX come
// back as they went in.  ESP's upper half is zero throughout the program.
// The carry flag goes in clear, for the calls that do not set it.  One
// copy of this serves every call.
asm(".text\n"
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

// Calls DOS; yields AX and leaves CX and DX in *cx_out and *dx_out, or
// yields -1 with the error noted when DOS reports an error by the carry
// flag.  It is made in place, as its arguments are mostly constants.
[[gnu::always_inline]] static inline long
dos_out(unsigned ax, unsigned bx, unsigned cx, const void *dx, unsigned *cx_out, unsigned *dx_out)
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

[[gnu::always_inline]] static inline long dos_dx(unsigned ax, unsigned bx, unsigned cx,
                                                 const void *dx, unsigned *dx_out)
{
    return dos_out(ax, bx, cx, dx, nullptr, dx_out);
}

[[gnu::always_inline]] static inline long dos(unsigned ax, unsigned bx, unsigned cx, const void *dx)
{
    return dos_out(ax, bx, cx, dx, nullptr, nullptr);
}

// A Ctrl-C that comes while a write and its cut back, or a diagnostic, are
// under way would end the run in the middle of them, with part of an item
// in the file or a line said twice; the INT 23h handler (start.cpp) leaves
// it waiting instead, and it is taken at the start of the next call.
extern "C" {
volatile unsigned char holding_break, break_waiting;
extern volatile unsigned char breaking; // the run is already ending
[[noreturn]] void interrupted();
}

[[gnu::noinline]] static void take_waiting_break()
{
    if (!breaking) {
        breaking = 1;
        interrupted();
    }
}

// Costs a test when no Ctrl-C waits, as every call makes it.
[[gnu::always_inline]] static inline void take_break()
{
    if (break_waiting)
        take_waiting_break();
}

// IOCTL's device information has bit 7 set for a character device.
static bool is_device(sys_handle handle)
{
    unsigned info = 0;
    return dos_dx(0x4400, handle, 0, nullptr, &info) >= 0 && (info & 0x80);
}

// The name that DOS is given, each "/" made "\": some DOS emulators call
// a missing folder after "/" a missing file.
static char dos_name[128];

// Puts name in dos_name; yields false, with the error noted, for a name
// that DOS finds no file by.  One with a byte that DOS refuses is refused
// here by the shared rule, as not every DOS looks past the 8.3 that a part
// keeps.  One that ends in a separator, or in "." after one, can only be a
// folder, which never opens; some DOS emulators open "X.SPR\" as the file.
// One that does not fit is longer than any path that DOS reads.  Each name
// comes here, so the bytes are moved and searched by string instructions.
static bool for_dos(const char *name)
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

// The canonical form of the name in dos_name, as DOS gives it (INT 21h AH=60h,
// from DOS 3 on): its drive, its folders from the root and its parts in 8.3
// and in upper case, with SUBST and JOIN seen through.  False when DOS has
// none for it.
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

static bool is_landscape()
{
    static char canonical[128];
    if (!landscape[0] || !truename(canonical))
        return false;
    const char *a = canonical, *b = landscape;
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}

// Whether the folder at name is there.
static bool folder_there(const char *name)
{
    unsigned attributes;
    return dos_out(0x4300, 0, 0, name, &attributes, nullptr) >= 0 && (attributes & 0x10);
}

static unsigned put(char *to, unsigned at, unsigned size, const char *s)
{
    while (*s && at + 1 < size)
        to[at++] = *s++;
    to[at] = 0;
    return at;
}

// The words of NO_FOLDER: DOS's, and what to do about it.
static char no_folder[128];

// The create of dos_name found no path: says how to make its folder, by
// MD for each folder from the first one missing, as MD makes one at a time;
// or, for a drive that DOS does not have, that it is not there.
static void advise()
{
    char drive = dos_name[0] & ~0x20;
    if (dos_name[1] != ':')
        return;
    static char make[96];
    unsigned m = 0;
    // The free space of a drive that is not there is 0xFFFF.
    bool there = dos(0x3600, 0, 0, reinterpret_cast<const void *>(drive - 'A' + 1)) != 0xFFFF;
    for (char *p = dos_name + 3; there && *p; p++) {
        if (*p != '\\')
            continue;
        *p = 0;
        if (m || !folder_there(dos_name))
            m = put(make, put(make, m, sizeof make, m ? ", then MD " : "MD "), sizeof make,
                    dos_name);
        *p = '\\';
    }
    unsigned n = put(no_folder, 0, sizeof no_folder, "path not found");
    if (!there || m)
        dos_drive_advice(drive, there ? make : nullptr, no_folder + n, sizeof no_folder - n);
    error = NO_FOLDER;
}

// Whether an existing entry may be emptied: DOS's create refuses a folder
// and a read-only file, but some DOS emulators create over both, or call
// either a missing file; so the attributes are asked for first.  A hidden
// or system file is emptied and keeps its attributes, which the create is
// given.  *found tells that the entry is there.
static bool may_create(const char *name, unsigned *attributes, bool *found)
{
    enum { READ_ONLY = 0x01, HIDDEN = 0x02, SYSTEM = 0x04, FOLDER = 0x10 };
    *found = dos_out(0x4300, 0, 0, name, attributes, nullptr) >= 0;
    if (!*found) {
        *attributes = 0;
        return true; // the create finds out why
    }
    error = *attributes & FOLDER ? IS_FOLDER : *attributes & READ_ONLY ? READ_ONLY_FILE : 0;
    *attributes &= HIDDEN | SYSTEM;
    return error == 0;
}

// Creates name, or empties it.  A plain file that is there and yet cannot
// be created is one that the emulator's host keeps from being written,
// which it calls missing: it is read-only to the program.
static long create(const char *name)
{
    unsigned attributes;
    bool found;
    if (!may_create(name, &attributes, &found))
        return -1;
    long handle = dos(0x3C00, 0, attributes, name);
    if (handle < 0 && found && (error == 2 || error == 5))
        error = READ_ONLY_FILE;
    if (handle < 0 && error == 3)
        advise();
    return handle;
}

// The create truncates an existing file; an open for reading opens an
// existing one.  A device (CON, NUL, PRN, AUX, COM1, LPT1 ...) opens under
// any folder and with any extension; it would wait for a key or a line, or
// give endless zeros, so it is refused.
sys_handle sys_open(const char *name, int for_write)
{
    take_break();
    if (!for_dos(name))
        return NO_HANDLE;
    if (!for_write && is_landscape()) {
        error = IS_LANDSCAPE;
        return NO_HANDLE;
    }
    long handle = for_write ? create(dos_name) : dos(0x3D00, 0, 0, dos_name);
    if (handle >= 0 && for_write && !truename(landscape))
        landscape[0] = 0;
    if (handle >= 0 && is_device(handle)) {
        dos(0x3E00, handle, 0, nullptr);
        error = IS_DEVICE;
        return NO_HANDLE;
    }
    return handle;
}

long sys_read(sys_handle handle, void *buf, unsigned n)
{
    take_break();
    return dos(0x3F00, handle, n, buf);
}

// DOS cuts a file at its position when asked to write no bytes.
static void cut_back(sys_handle handle, unsigned extra)
{
    unsigned high = 0;
    long low = dos_dx(0x4201, handle, 0, nullptr, &high);
    if (low >= 0) {
        unsigned long end = (static_cast<unsigned long>(high) << 16 | low) - extra;
        if (dos(0x4200, handle, end >> 16, reinterpret_cast<const void *>(end & 0xFFFF)) >= 0)
            dos(0x4000, handle, 0, nullptr);
    }
}

// The reason of a short write stays "disk full" whatever the cut meets.
long sys_write(sys_handle handle, const void *buf, unsigned n, unsigned item)
{
    take_break();
    holding_break = 1;
    long r = dos(0x4000, handle, n, buf);
    if (r >= 0 && r != static_cast<long>(n)) {
        if (r % item)
            cut_back(handle, r % item);
        error = DISK_FULL;
    }
    holding_break = 0;
    return r;
}

int sys_close(sys_handle handle)
{
    take_break();
    return dos(0x3E00, handle, 0, nullptr) < 0 ? -1 : 0;
}

// Standard input that the caller left closed is at its end, without a read:
// what stands on handle 0 then is NUL, which some DOS emulators read as
// endless zero bytes.
static bool input_closed;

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

// From the console DOS hands over one line at a time, as it is entered.
long sys_read_stdin(void *buf, unsigned n)
{
    take_break();
    return input_closed ? 0 : dos(0x3F00, 0, n, buf);
}

unsigned char sys_write_buffer[8192];
const unsigned sys_write_buffer_size = sizeof sys_write_buffer;
const char sys_line_end[] = "\r\n";
const int sys_escapes = SHOW_HIGH_BYTES;
const char sys_drive_help[] = "Drive D: is DOS's own drive D:; it must hold DISK\\VELDOR.";
const char sys_manual_help[] = "The manual: README.TXT, or man spritepack on Linux.";
const char sys_command[] = "SPRITEPK";

// No write of zero bytes: on a file that would cut it.  A diagnostic that
// does not go out leaves the reason of the failure it reports as it was.
void sys_write_stderr(const char *text, unsigned n)
{
    int reason = error;
    holding_break = 1;
    if (n)
        dos(0x4000, 2, n, text);
    holding_break = 0;
    error = reason;
}

int sys_write_stdout(const char *text, unsigned n)
{
    take_break();
    long r = n ? dos(0x4000, 1, n, text) : 0;
    if (r >= 0 && r != static_cast<long>(n))
        error = DISK_FULL;
    return r == static_cast<long>(n) ? 0 : -1;
}

int sys_error(void) { return error; }

const char *sys_message(int code)
{
    switch (code) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case CRITICAL | 0: return "disk is write-protected";
    case CRITICAL | 2: return "drive not ready";
    case IS_DEVICE: return "is a device";
    case IS_LANDSCAPE: return "is the landscape file";
    case DISK_FULL: return "disk full";
    case IS_FOLDER: return "is a folder";
    case READ_ONLY_FILE: return "file is read-only";
    case NO_FOLDER: return no_folder;
    default: return code & CRITICAL ? "disk or device error" : "DOS error";
    }
}
