// The seam's calls on MS-DOS, through INT 21h: files, standard input,
// output and error.  DOS itself gives the read-only attribute and refuses
// a folder; what it is asked for is the name as names.cpp hands it over.
#include "call.h"
#include "interrupt.h"
#include "messages.h"
#include "names.h"

// IOCTL's device information has bit 7 set for a character device.
static bool is_device(sys_handle handle)
{
    unsigned info = 0;
    return dos_dx(0x4400, handle, 0, nullptr, &info) >= 0 && (info & 0x80);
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
    if (handle >= 0 && for_write)
        keep_landscape();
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

// Standard input that the caller left closed is at its end, without a read
// (start.cpp): what stands on handle 0 then is NUL, which some DOS
// emulators read as endless zero bytes.
bool input_closed;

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

void sys_write_stderr_at_once(const char *text, unsigned n) { sys_write_stderr(text, n); }

// DOS cannot tell which file a handle is.
bool sys_stderr_is(const char *) { return false; }

int sys_write_stdout(const char *text, unsigned n)
{
    take_break();
    long r = n ? dos(0x4000, 1, n, text) : 0;
    if (r >= 0 && r != static_cast<long>(n))
        error = DISK_FULL;
    return r == static_cast<long>(n) ? 0 : -1;
}

