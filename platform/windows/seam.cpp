// The seam's calls on Windows, through kernel32 alone: files, standard
// input, output and error.  Drive letters are the machine's own, unless
// DOS_DRIVE_X maps drive X to a folder (names.cpp); case rules
// and the read-only attribute are Windows's own, as they are DOS's own on
// DOS.
#include "target.h"

#include "../platform.h"

HANDLE input = INVALID_HANDLE_VALUE, output = INVALID_HANDLE_VALUE, errors = INVALID_HANDLE_VALUE;
bool input_console;

static HANDLE handle_of(sys_handle h) { return reinterpret_cast<HANDLE>(h); }

// Access is denied for a folder and, to a create, for a read-only file;
// the attributes tell which, at no cost to an open that works.  A read-only
// file that does not open for reading is refused for another reason.
static int refusal(DWORD err, const HostPath &p, bool create)
{
    DWORD attributes = err == ERROR_ACCESS_DENIED ? GetFileAttributesW(p.full) : 0;
    if (err != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES)
        return err;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return IS_FOLDER;
    if (create && (attributes & FILE_ATTRIBUTE_READONLY))
        return ERROR_FILE_READ_ONLY;
    return err;
}

// Whether h, a disk file's handle, is the file there.
static bool same_identity(HANDLE h, const BY_HANDLE_FILE_INFORMATION &there)
{
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(h, &info) &&
           info.dwVolumeSerialNumber == there.dwVolumeSerialNumber &&
           info.nFileIndexHigh == there.nFileIndexHigh && info.nFileIndexLow == there.nFileIndexLow;
}

// Whether h, which may be missing or not a disk file's, is the file there.
static bool same_file(HANDLE h, const BY_HANDLE_FILE_INFORMATION &there)
{
    return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK && same_identity(h, there);
}

// The identity of the file at p, which is opened for neither reading nor
// writing; false when there is none.
static bool identity_of(const HostPath &p, BY_HANDLE_FILE_INFORMATION *there)
{
    HANDLE h = CreateFileW(p.full, FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool known = GetFileInformationByHandle(h, there);
    CloseHandle(h);
    return known;
}

bool sys_stderr_is(const char *name)
{
    static HostPath p;
    BY_HANDLE_FILE_INFORMATION there;
    return GetFileType(errors) == FILE_TYPE_DISK && host_path(name, &p) == 0 &&
           identity_of(p, &there) && same_file(errors, there);
}

// Whether the file at p is one of the run's standard handles: as standard
// input, a create would empty it before its names are read; as standard
// output or error, it would take in what is written there.  Standard input
// is told first.  Standard error that is the file is not written again, so
// that not even the refusal lands in the file.
static int in_use_as(const HostPath &p)
{
    BY_HANDLE_FILE_INFORMATION there;
    if (!identity_of(p, &there))
        return 0;
    bool errors_there = same_file(errors, there);
    if (errors_there)
        errors = INVALID_HANDLE_VALUE;
    return same_file(input, there)    ? IS_STDIN
           : same_file(output, there) ? IS_STDOUT
           : errors_there             ? IS_STDERR
                                      : 0;
}

// The landscape file, once it is open: a names list that names it, under
// any name, is a mistake, whose record would be whatever of it had reached
// the disk.
static BY_HANDLE_FILE_INFORMATION landscape;
static bool landscape_open;

// A create empties an existing file, keeping its attributes, and refuses a
// read-only one or a folder; an open for reading refuses a folder too, and
// the landscape file.
// Devices never open: the name layer refuses DOS's, and the "\\?\"
// prefix leaves Windows no others to find by name; so a handle that is not
// a disk file's is refused all the same.
sys_handle sys_open(const char *name, int for_write)
{
    take_interrupt();
    static HostPath p;
    int err = host_path(name, &p);
    if (err)
        return fail_open(err, p, for_write);
    if (int use = for_write ? in_use_as(p) : 0)
        return fail_open(use, p, for_write);
    HANDLE h;
    if (for_write) {
        // A create that does not name the hidden or system attribute of the
        // file it empties fails.
        DWORD attributes = GetFileAttributesW(p.full);
        DWORD keep = attributes == INVALID_FILE_ATTRIBUTES
                         ? 0
                         : attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        h = CreateFileW(p.full, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        keep ? keep : FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        h = CreateFileW(p.full, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE)
        return fail_open(refusal(GetLastError(), p, for_write), p, for_write);
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return fail_open(IS_DEVICE, p, for_write);
    }
    if (for_write) {
        landscape_open = GetFileInformationByHandle(h, &landscape);
    } else if (landscape_open && same_identity(h, landscape)) {
        CloseHandle(h);
        return fail_open(IS_LANDSCAPE, p, for_write);
    }
    return reinterpret_cast<sys_handle>(h);
}

long sys_read(sys_handle h, void *buf, unsigned n)
{
    take_interrupt();
    DWORD got = 0;
    if (ReadFile(handle_of(h), buf, n, &got, nullptr))
        return got;
    DWORD err = GetLastError();
    return err == ERROR_HANDLE_EOF ? 0 : failed(err);
}

// Writes at start, where the file stands, in one call.  A write that falls
// short is not tried again: under Wine a second try at a file-size limit
// gets a signal that ends the process at once, with status 0 and the last
// record cut in two.  A write at a given offset is one that Wine does not
// try again on its own.
static unsigned write_at(HANDLE h, const void *p, unsigned n, LARGE_INTEGER start, bool placed)
{
    OVERLAPPED at = {};
    at.Offset = start.LowPart;
    at.OffsetHigh = start.HighPart;
    DWORD moved = 0;
    if (!WriteFile(h, p, n, &moved, placed ? &at : nullptr)) {
        failed(GetLastError());
        return 0;
    }
    if (moved < n)
        failed(ERROR_DISK_FULL);
    return moved;
}

// Every handle is a disk file's.  A write that falls short is cut back to
// the last whole item from where the write began; a failed WriteFile need
// not say what it moved, so it is cut back to where it began.  The control
// handler waits for both, as it waits for the lock.
long sys_write(sys_handle handle, const void *buf, unsigned n, unsigned item)
{
    take_interrupt();
    HANDLE h = handle_of(handle);
    LARGE_INTEGER here = {}, start = {}, end = {};
    bool placed = SetFilePointerEx(h, here, &start, FILE_CURRENT);
    unsigned done = write_at(h, buf, n, start, placed);
    if (done < n) {
        done -= done % item;
        end.QuadPart = start.QuadPart + done;
        if (placed && SetFilePointerEx(h, end, nullptr, FILE_BEGIN))
            SetEndOfFile(h);
    }
    return done;
}

int sys_close(sys_handle h)
{
    take_interrupt();
    if (CloseHandle(handle_of(h)))
        return 0;
    return failed(GetLastError());
}

// A folder's read fails with no more than "incorrect function".
static bool is_folder(HANDLE h)
{
    FILE_BASIC_INFO info;
    return GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info) &&
           (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A console hands over a line at a time as it is entered, and ends a read
// with nothing, and ERROR_OPERATION_ABORTED, at a Ctrl-C; the control
// handler then ends the process, so the read is tried again rather than
// taken for the end.  A pipe whose writer has gone is at its end, and so is
// a standard input that is missing.  The wait is where the handler may end
// the run itself.
long sys_read_stdin(void *buf, unsigned n)
{
    while (input != INVALID_HANDLE_VALUE) {
        take_interrupt();
        DWORD got = 0;
        SetLastError(0);
        begin_wait(input);
        BOOL ok = ReadFile(input, buf, n, &got, nullptr);
        DWORD err = GetLastError();
        end_wait();
        take_interrupt();
        if (input_console && got == 0 && err == ERROR_OPERATION_ABORTED)
            continue;
        if (ok)
            return got;
        if (err == ERROR_BROKEN_PIPE || err == ERROR_INVALID_HANDLE)
            return 0;
        if (is_folder(input))
            err = IS_FOLDER;
        return failed(err);
    }
    return 0;
}

unsigned char sys_write_buffer[8192];
const unsigned sys_write_buffer_size = sizeof sys_write_buffer;
const char sys_line_end[] = "\r\n";
const int sys_escapes = ESCAPE_UTF8_CONTROLS;
const char sys_drive_help[] = "Drive D: is this machine's D:, or the folder in DOS_DRIVE_D; it must "
                              "hold DISK\\VELDOR.";
const char sys_manual_help[] = "The manual: README.txt beside spritepack.exe.";
const char sys_command[] = "spritepack";

// A pipe may keep a write waiting for its reader, so the run lets go of its
// lock for the write, as for a read of standard input.  Yields 0, or the
// code of the failure.
static DWORD write_std(HANDLE h, const char *text, unsigned n)
{
    while (n) {
        DWORD moved = 0;
        if (h == INVALID_HANDLE_VALUE)
            return ERROR_INVALID_HANDLE;
        begin_wait(h);
        BOOL ok = WriteFile(h, text, n, &moved, nullptr);
        DWORD err = GetLastError();
        end_wait();
        if (!ok)
            return err;
        if (moved == 0)
            return ERROR_WRITE_FAULT;
        text += moved;
        n -= moved;
    }
    return 0;
}

void sys_write_stderr(const char *text, unsigned n) { write_std(errors, text, n); }

int sys_write_stdout(const char *text, unsigned n)
{
    DWORD err = write_std(output, text, n);
    return err ? failed(err) : 0;
}
