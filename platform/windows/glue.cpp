// The platform calls on Windows, through kernel32 alone.  Drive letters are
// the machine's own, unless DOS_DRIVE_X maps drive X to a folder; case
// rules, the read-only attribute and devices are Windows's own, as they are
// DOS's own on DOS.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "../glue.h"
#include "../platform.h"
#include "start.h"

// Codes of this target's own beside the system's, in the range that Windows
// leaves to applications.  An open's failure carries OPENING, so that no
// other failure's code takes on its path and advice.
enum : int { IS_DEVICE = 0x20000001, IS_FOLDER, OPENING = 0x40000000 };

// Windows without a long-path manifest opens no longer path; a name's own
// bytes are far fewer.
enum { NAME_CHARS = 1024, PATH_CHARS = 4096, OEM_BYTES = 2 * PATH_CHARS };

static HANDLE input = INVALID_HANDLE_VALUE, output = INVALID_HANDLE_VALUE,
              errors = INVALID_HANDLE_VALUE;
static bool input_console;

// Ctrl-C, Ctrl-Break and a closed console call the control handler on a
// thread of its own, which may end the run only where the streams are
// whole.  The run holds this lock from its start to its end, but for its
// waits for standard input, and looks at the request at the start of each
// call of the glue: the handler ends the run while it waits, or the run
// ends itself at its next call.  No record is ever half-written.
static SRWLOCK running = SRWLOCK_INIT;
static volatile LONG interrupt_requested, interrupt_ending;

[[noreturn]] static void end_interrupted(void)
{
    interrupt_ending = 1;
    stream_close_all();
    warn("interrupted", nullptr, nullptr);
    ExitProcess(255);
}

static void take_interrupt(void)
{
    if (interrupt_requested && !interrupt_ending)
        end_interrupted();
}

// The latest failure, and what its words add when it was an open's: the
// host path when a mapped drive leads there, and, when a drive's folder is
// missing or its drive not ready, how to map the drive.
static int error;
static char where[OEM_BYTES + 2], advice[2 * OEM_BYTES + 128];
static bool opening_to_write; // the open under way creates its file

static long failed(DWORD err)
{
    error = err ? static_cast<int>(err) : ERROR_GEN_FAILURE;
    where[0] = advice[0] = 0;
    return -1;
}

static HANDLE handle_of(sys_handle h) { return reinterpret_cast<HANDLE>(h); }

// The name in wide characters, its parts once "." and ".." are done, and
// the host path built from them.
struct Segment {
    unsigned at, len;
    bool folder; // a separator follows it
};
static wchar_t wide_name[NAME_CHARS];
static Segment parts[NAME_CHARS];
static unsigned part_count;
static wchar_t path[PATH_CHARS];
static unsigned path_len;
static wchar_t drive;     // the name's upper-case drive letter, or 0
static unsigned root_len; // the length of the drive's folder in path
static bool mapped;       // DOS_DRIVE_X names that folder

static bool separator(wchar_t c) { return c == L'\\' || c == L'/'; }

static bool dot_dot(const Segment &p)
{
    return p.len == 2 && wide_name[p.at] == L'.' && wide_name[p.at + 1] == L'.';
}

// A part may hold none of the characters that Windows gives a meaning of
// its own: ':' would name a stream (or a drive), '?' opens the "\??\"
// prefix that hands a path to the kernel unchanged, and '*', '<', '>' and
// '"' are wildcards there.  Nor may it end in a dot: Windows drops such
// dots, and "a.spr.." would open a.spr.  So a part of dots alone, beyond
// "." and "..", is refused too.
static bool allowed(const Segment &p)
{
    for (unsigned i = p.at; i < p.at + p.len; i++) {
        wchar_t c = wide_name[i];
        if (c < 0x20 || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
            c == L'>' || c == L'|')
            return false;
    }
    return wide_name[p.at + p.len - 1] != L'.';
}

// Adds the part that starts at from, as DOS reads it: the dot of an empty
// extension goes, "." is nothing, and ".." takes back the part before it
// but never climbs above where the name starts, except in a name relative
// to the current directory.
static int add_part(unsigned from, unsigned len, bool folder, bool relative)
{
    Segment p = {from, len, folder};
    const wchar_t *s = wide_name + from;
    unsigned dots = 0;
    for (unsigned i = 0; i < len; i++)
        dots += s[i] == L'.';
    if (len > 1 && s[len - 1] == L'.' && dots == 1)
        p.len--;
    if (p.len == 0 || (p.len == 1 && s[0] == L'.'))
        return 0;
    if (dot_dot(p)) {
        if (part_count && !dot_dot(parts[part_count - 1]))
            part_count--;
        else if (relative)
            parts[part_count++] = {from, 2, true};
        return 0;
    }
    if (!allowed(p))
        return ERROR_INVALID_NAME;
    parts[part_count++] = p;
    return 0;
}

static int split(unsigned at, unsigned end, bool relative)
{
    part_count = 0;
    while (at < end) {
        unsigned stop = at;
        while (stop < end && !separator(wide_name[stop]))
            stop++;
        int err = add_part(at, stop - at, stop < end, relative);
        if (err)
            return err;
        at = stop < end ? stop + 1 : stop;
    }
    return 0;
}

static int put(const wchar_t *s, unsigned n)
{
    if (path_len + n >= PATH_CHARS)
        return ERROR_FILENAME_EXCED_RANGE;
    for (unsigned i = 0; i < n; i++)
        path[path_len++] = s[i];
    path[path_len] = 0;
    return 0;
}

// The folder that stands for a drive: DOS_DRIVE_X when it is set and not
// empty, else the machine's own drive X:.  The setting is the user's, so
// it may lead anywhere, a share too.
static int put_drive_root(void)
{
    wchar_t var[] = L"DOS_DRIVE_X";
    var[10] = drive;
    DWORD n = GetEnvironmentVariableW(var, path, PATH_CHARS);
    if (n >= PATH_CHARS)
        return ERROR_FILENAME_EXCED_RANGE;
    mapped = n > 0;
    path_len = n;
    int err = 0;
    if (!mapped) {
        wchar_t own[] = {drive, L':'};
        err = put(own, 2);
    }
    root_len = path_len;
    if (!err && !separator(path[path_len - 1]))
        err = put(L"\\", 1);
    return err;
}

// A name of a folder opens no file: a folder that is there is said to be
// one, rather than a path not found, which would send the user to map a
// drive that works.
static int folder_named(void)
{
    DWORD attributes = GetFileAttributesW(path_len ? path : L".");
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return IS_FOLDER;
    return ERROR_PATH_NOT_FOUND;
}

// Turns a DOS name into the host path to open.  The path is built only of
// a drive's folder, a separator that stands for the root of the current
// drive, or nothing (the current directory), followed by plain parts; so
// no name reaches a share ("\\server\share", which is the root of the
// current drive, then parts, as DOS reads it), the device namespace
// ("\\.\", "\\?\") or a stream ("file:stream").  "X:name" starts at drive
// X's root, as a mapped drive has no current directory.  Names are bytes
// in the OEM code page, which is DOS's.
static int build_path(const char *name)
{
    drive = 0;
    mapped = false;
    path_len = root_len = 0;
    path[0] = 0;
    unsigned n = 0;
    while (name[n] && n < NAME_CHARS)
        n++;
    if (n == NAME_CHARS)
        return ERROR_FILENAME_EXCED_RANGE;
    int wide =
        n ? MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, name, n, wide_name, NAME_CHARS) : 0;
    if (n && wide <= 0)
        return ERROR_INVALID_NAME;
    unsigned end = wide, at = 0;
    wchar_t c = end ? wide_name[0] & ~0x20 : 0;
    if (end >= 2 && c >= L'A' && c <= L'Z' && wide_name[1] == L':') {
        drive = c;
        at = 2;
    }
    bool rooted = !drive && end && separator(wide_name[0]);
    int err = split(at + rooted, end, !drive && !rooted);
    if (err)
        return err;
    if (drive)
        err = put_drive_root();
    else if (rooted)
        err = put(L"\\", 1);
    for (unsigned i = 0; !err && i < part_count; i++) {
        if (i)
            err = put(L"\\", 1);
        if (!err)
            err = put(wide_name + parts[i].at, parts[i].len);
    }
    // A name that ends in a separator, or in nothing, names a folder.
    if (!err && (!part_count || parts[part_count - 1].folder))
        err = folder_named();
    return err;
}

// Copies wide characters into out in the OEM code page, as the names came.
static unsigned oem(const wchar_t *s, unsigned n, char *out, unsigned size)
{
    int r = n ? WideCharToMultiByte(CP_OEMCP, 0, s, n, out, size - 1, nullptr, nullptr) : 0;
    unsigned len = r > 0 ? r : 0;
    out[len] = 0;
    return len;
}

static unsigned append(char *buf, unsigned at, unsigned size, const char *s)
{
    while (*s && at + 1 < size)
        buf[at++] = *s++;
    buf[at] = 0;
    return at;
}

// Whether the first n characters of path name a folder that is there.
static bool folder_there(unsigned n)
{
    static wchar_t folder[PATH_CHARS];
    for (unsigned i = 0; i < n; i++)
        folder[i] = path[i];
    folder[n] = 0;
    DWORD attributes = GetFileAttributesW(folder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The first n characters of path in the OEM code page, in the quotes that
// cmd needs for them.
static unsigned quoted(unsigned n, char *out, unsigned size)
{
    bool quote = false;
    for (unsigned i = 0; i < n; i++)
        for (const char *c = " &()[]{}^=;!'+,`~"; *c; c++)
            quote |= path[i] == static_cast<wchar_t>(*c);
    unsigned at = quote ? append(out, 0, size, "\"") : 0;
    at += oem(path, n, out + at, size - at);
    return quote ? append(out, at, size, "\"") : at;
}

// What to do when a folder on the way to a drive's file is missing: a
// drive's folder that the user named is not there, the machine has no such
// drive, or the file's folder is not there; for a file to create, that is a
// folder to make.
static void give_advice(void)
{
    char letter[] = {static_cast<char>(drive), 0};
    unsigned n = 0, size = sizeof advice;
    if (mapped && !folder_there(root_len)) {
        n = append(advice, n, size, "; DOS_DRIVE_");
        n = append(advice, n, size, letter);
        n = append(advice, n, size, " names the folder ");
        n += oem(path, root_len, advice + n, size - n);
        append(advice, n, size, ", which does not exist");
        return;
    }
    if (opening_to_write && (mapped || folder_there(root_len + 1))) {
        unsigned folder = path_len;
        while (folder > root_len && !separator(path[folder - 1]))
            folder--;
        n = append(advice, n, size, "; make the folder with mkdir ");
        n += quoted(folder - 1, advice + n, size - n);
        if (!mapped) {
            n = append(advice, n, size, ", or set DOS_DRIVE_");
            n = append(advice, n, size, letter);
            n = append(advice, n, size, " to the folder that stands for drive ");
            n = append(advice, n, size, letter);
            append(advice, n, size, ":");
        }
        return;
    }
    n = append(advice, n, size, "; drive ");
    n = append(advice, n, size, letter);
    if (mapped) {
        n = append(advice, n, size, ": is the folder ");
        n += oem(path, root_len, advice + n, size - n);
        n = append(advice, n, size, ", set DOS_DRIVE_");
        n = append(advice, n, size, letter);
        append(advice, n, size, " to map it elsewhere");
    } else {
        n = append(advice, n, size, ": is this machine's own, set DOS_DRIVE_");
        n = append(advice, n, size, letter);
        append(advice, n, size, " to map it to a folder");
    }
}

static sys_handle fail_open(int err)
{
    failed(err);
    error |= OPENING;
    if (mapped) {
        unsigned n = oem(path, path_len, where, sizeof where - 2);
        append(where, n, sizeof where, ": ");
    }
    if (drive && (err == ERROR_PATH_NOT_FOUND || err == ERROR_NOT_READY))
        give_advice();
    return NO_HANDLE;
}

// Access is denied for a folder and, to a create, for a read-only file;
// the attributes tell which, at no cost to an open that works.  A read-only
// file that does not open for reading is refused for another reason.
static int refusal(DWORD err, bool create)
{
    DWORD attributes = err == ERROR_ACCESS_DENIED ? GetFileAttributesW(path) : 0;
    if (err != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES)
        return err;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return IS_FOLDER;
    if (create && (attributes & FILE_ATTRIBUTE_READONLY))
        return ERROR_FILE_READ_ONLY;
    return err;
}

// A create empties an existing file and refuses a read-only one or a
// folder; an open for reading refuses a folder too.  A device (CON, NUL,
// COM1, "nul.txt" under any folder ...) opens, but would wait for a key or
// give endless zeros, so any handle that is not a disk file is refused.
sys_handle sys_open(const char *name, int for_write)
{
    take_interrupt();
    opening_to_write = for_write;
    int err = build_path(name);
    if (err)
        return fail_open(err);
    HANDLE h = for_write ? CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr)
                         : CreateFileW(path, GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail_open(refusal(GetLastError(), for_write));
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return fail_open(IS_DEVICE);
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
        ReleaseSRWLockExclusive(&running);
        BOOL ok = ReadFile(input, buf, n, &got, nullptr);
        DWORD err = GetLastError();
        AcquireSRWLockExclusive(&running);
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

const char sys_line_end[] = "\r\n";
const int sys_escapes = ESCAPE_UTF8_CONTROLS;
const char sys_drive_help[] = "Drive D: is this machine's D:, or the folder in DOS_DRIVE_D; it must "
                              "hold DISK\\VELDOR.";
const char sys_manual_help[] = "The manual: README.txt beside spritepack.exe.";

// Yields 0, or the code of the failure.
static DWORD write_std(HANDLE h, const char *text, unsigned n)
{
    while (n) {
        DWORD moved = 0;
        if (h == INVALID_HANDLE_VALUE)
            return ERROR_INVALID_HANDLE;
        if (!WriteFile(h, text, n, &moved, nullptr))
            return GetLastError();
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

int sys_error(void) { return error; }

// Windows's own words for a code, in the OEM code page, without the full
// stop and line end that they come with.
static const char *system_words(int code)
{
    static wchar_t wide[512];
    static char words[1024];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, wide, sizeof wide / sizeof wide[0], nullptr);
    while (n && (wide[n - 1] == L'.' || wide[n - 1] == L'\r' || wide[n - 1] == L'\n' ||
                 wide[n - 1] == L' '))
        n--;
    if (n && oem(wide, n, words, sizeof words))
        return words;
    char digits[12], *d = digits + sizeof digits;
    unsigned value = code;
    *--d = 0;
    do
        *--d = static_cast<char>('0' + value % 10);
    while (value /= 10);
    append(words, append(words, 0, sizeof words, "Windows error "), sizeof words, d);
    return words;
}

// The common codes in the short words of the other targets.
static const char *reason(int code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND: return "file not found";
    case ERROR_PATH_NOT_FOUND: return "path not found";
    case ERROR_TOO_MANY_OPEN_FILES: return "too many open files";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_INVALID_HANDLE: return "invalid handle";
    case ERROR_INVALID_DRIVE: return "invalid drive";
    case ERROR_WRITE_PROTECT: return "disk is write-protected";
    case ERROR_NOT_READY: return "drive not ready";
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return "disk or device error";
    case ERROR_SHARING_VIOLATION: return "file is in use";
    case ERROR_LOCK_VIOLATION: return "file is locked";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return "disk full";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return "invalid name";
    case ERROR_FILENAME_EXCED_RANGE: return "name too long";
    case ERROR_FILE_READ_ONLY: return "file is read-only";
    case IS_DEVICE: return "is a device";
    case IS_FOLDER: return "is a folder";
    default: return system_words(code);
    }
}

const char *sys_message(int code)
{
    static char words[sizeof where + sizeof advice + 1024];
    const char *r = reason(code & ~OPENING);
    if (code != error || !(code & OPENING))
        return r;
    unsigned n = append(words, 0, sizeof words, where);
    n = append(words, n, sizeof words, r);
    append(words, n, sizeof words, advice);
    return words;
}

// Ctrl-C, Ctrl-Break, a closed console, a logoff or a shutdown: once the
// run stands where its streams are whole, the records made so far go out
// and the run ends as a failed one.  A handler that returned would let
// Windows end the process in the middle of a write.
static BOOL WINAPI interrupted(DWORD)
{
    interrupt_requested = 1;
    AcquireSRWLockExclusive(&running);
    end_interrupted();
}

// A standard handle that is missing or not open is never used: a handle
// that the caller passed without opening it may well be the number that a
// later open yields, and a diagnostic would land in the landscape file.
static HANDLE standard(DWORD which)
{
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    SetLastError(0);
    if (GetFileType(h) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
        return INVALID_HANDLE_VALUE;
    return h;
}

// A drive without a disk fails its call instead of asking in a message box,
// as the DOS program answers Fail to DOS's question.
void windows_start(void)
{
    AcquireSRWLockExclusive(&running);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    input = standard(STD_INPUT_HANDLE);
    DWORD mode;
    input_console = input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode);
    output = standard(STD_OUTPUT_HANDLE);
    errors = standard(STD_ERROR_HANDLE);
    SetConsoleCtrlHandler(interrupted, TRUE);
}

// Explorer starts a console program on a console of its own, which closes
// with it: a run there would wait in silence for names typed, and the
// window would vanish with any message.  Standard input that console, and
// no other process on it, tells such a start.
bool started_alone(void)
{
    DWORD processes[2];
    return input_console && GetConsoleProcessList(processes, 2) == 1;
}

void wait_for_key(void)
{
    static const char text[] = "Press a key to close this window.\r\n";
    sys_write_stdout(text, sizeof text - 1);
    FlushConsoleInputBuffer(input);
    INPUT_RECORD r;
    DWORD got;
    while (ReadConsoleInputW(input, &r, 1, &got) &&
           !(got == 1 && r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown))
        ;
}
