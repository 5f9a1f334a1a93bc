// The words of the Windows target: its codes and Windows's own in the short
// words of the other targets where they have them, and what an open's
// failure adds about where it led.
#include "target.h"

#include "../advice.h"
#include "../reasons.h"
#include "../text.h"

// The latest failure, and what its words add when it was an open's: the
// host path when a mapped drive leads there, and, when a drive's folder is
// missing or its drive not ready, what to do about it.
static int error;
static char where[OEM_BYTES + 2], advice[3 * OEM_BYTES + 128];

long failed(DWORD err)
{
    error = err ? static_cast<int>(err) : ERROR_GEN_FAILURE;
    where[0] = advice[0] = 0;
    return -1;
}

int sys_error(void) { return error; }

unsigned oem(const wchar_t *s, unsigned n, char *out, unsigned size)
{
    int r = n ? WideCharToMultiByte(CP_OEMCP, 0, s, n, out, size - 1, nullptr, nullptr) : 0;
    unsigned len = r > 0 ? r : 0;
    out[len] = 0;
    return len;
}

// What stands where the first n characters of p lead: for a drive of the
// machine's own, whether the machine has that drive at all.
static DriveFolder state_of(const HostPath &p, unsigned n)
{
    static wchar_t full[PATH_CHARS + 8];
    long_form(p.shown, n, full);
    DWORD attributes = GetFileAttributesW(full);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? FOLDER_THERE : FOLDER_IS_FILE;
    wchar_t root[] = {p.drive, L':', L'\\', 0};
    if (!p.mapped && GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR)
        return FOLDER_NO_DRIVE;
    return FOLDER_MISSING;
}

// The folder of the file that p leads to, in the quotes that cmd needs.
static const char *make_command(const HostPath &p)
{
    static char command[OEM_BYTES + 16];
    unsigned folder = p.len;
    while (folder > p.root_len && p.shown[folder - 1] != L'\\')
        folder--;
    bool quote = false;
    for (unsigned i = 0; i + 1 < folder; i++)
        for (const char *c = " &()[]{}^=;!'+,`~"; *c; c++)
            quote |= p.shown[i] == static_cast<wchar_t>(*c);
    unsigned at = append(command, 0, sizeof command, quote ? "mkdir \"" : "mkdir ");
    at += oem(p.shown, folder ? folder - 1 : 0, command + at, sizeof command - at);
    append(command, at, sizeof command, quote ? "\"" : "");
    return command;
}

sys_handle fail_open(int err, const HostPath &p, bool creating)
{
    failed(err);
    error |= OPENING;
    if (p.mapped && !p.blank) {
        unsigned n = oem(p.shown, p.len, where, sizeof where - 2);
        append(where, n, sizeof where, ": ");
    }
    if (p.blank) {
        const DriveVariable v = drive_variable(static_cast<char>(p.drive));
        unsigned n = append(advice, append(advice, 0, sizeof advice, "; "), sizeof advice, v.name);
        append(advice, n, sizeof advice, " holds only blanks, which name no folder");
    } else if (p.drive && (err == ERROR_PATH_NOT_FOUND || err == ERROR_NOT_READY)) {
        static char folder[OEM_BYTES];
        oem(p.shown, p.root_len, folder, sizeof folder);
        DriveFacts f = {static_cast<char>(p.drive), p.mapped, p.mapped ? folder : nullptr,
                        state_of(p, p.root_len), creating ? make_command(p) : nullptr};
        drive_advice(f, advice, sizeof advice);
    }
    return NO_HANDLE;
}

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

// The common codes in the shared words.
static const char *reason(int code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND: return words_of(Reason::FileNotFound);
    case ERROR_PATH_NOT_FOUND: return words_of(Reason::PathNotFound);
    case ERROR_TOO_MANY_OPEN_FILES: return words_of(Reason::TooManyFiles);
    case ERROR_ACCESS_DENIED: return words_of(Reason::AccessDenied);
    case ERROR_INVALID_HANDLE: return words_of(Reason::InvalidHandle);
    case ERROR_INVALID_DRIVE: return words_of(Reason::InvalidDrive);
    case ERROR_WRITE_PROTECT: return words_of(Reason::WriteProtected);
    case ERROR_NOT_READY: return words_of(Reason::NotReady);
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return words_of(Reason::DeviceError);
    case ERROR_SHARING_VIOLATION: return words_of(Reason::InUse);
    case ERROR_LOCK_VIOLATION: return words_of(Reason::Locked);
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return words_of(Reason::DiskFull);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return words_of(Reason::InvalidName);
    case ERROR_FILENAME_EXCED_RANGE: return words_of(Reason::NameTooLong);
    case ERROR_FILE_READ_ONLY: return words_of(Reason::ReadOnly);
    case IS_DEVICE: return words_of(Reason::Device);
    case IS_FOLDER: return words_of(Reason::Folder);
    case IS_STDIN: return words_of(Reason::InUseAsInput);
    case IS_STDOUT: return words_of(Reason::InUseAsOutput);
    case IS_STDERR: return words_of(Reason::InUseAsErrors);
    case IS_LANDSCAPE: return words_of(Reason::Landscape);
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
