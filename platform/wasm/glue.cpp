// The platform calls in a web page, over what the page hands the module
// (host.h).  Names are found among the chosen folders by names.cpp; the
// page only lists folders and moves bytes.  Nothing the page holds can
// block: a read yields what the file has, and a write takes all or none.
#include "../glue.h"
#include "../platform.h"
#include "host.h"
#include "names.h"
#include "start.h"

// The latest failure, as a code of this target's own.
enum {
    NO_FILE = 1,
    NO_PATH,
    IS_FOLDER,
    IS_DEVICE,
    READ_ONLY,
    UNREADABLE,
    CHANGED,
    NO_MEMORY,
    NO_OUTPUT
};
static int error;
static char advice[160]; // for an open that failed on a missing folder
static bool opening_to_write;

static long failed(int code)
{
    error = code;
    advice[0] = 0;
    return -1;
}

static unsigned length(const char *s)
{
    unsigned n = 0;
    while (s[n])
        n++;
    return n;
}

// Appends at most n bytes of s to buf, which holds at bytes of size.
static unsigned append(char *buf, unsigned at, unsigned size, const char *s, unsigned n)
{
    for (unsigned i = 0; i < n && s[i] && at + 1 < size; i++)
        buf[at++] = s[i];
    buf[at] = 0;
    return at;
}

static unsigned append(char *buf, unsigned at, unsigned size, const char *s)
{
    return append(buf, at, size, s, length(s));
}

// A file to create whose folder is missing: which folders the chosen one
// must hold, as the page shows no empty folder unless it made it.
static void give_advice(const char *name, const NameTarget &t)
{
    unsigned n = 0, size = sizeof advice;
    const char *folder = name + 2, *end = t.leaf ? t.leaf : folder + length(folder);
    while (end > folder && (end[-1] == '\\' || end[-1] == '/'))
        end--;
    while (folder < end && (*folder == '\\' || *folder == '/'))
        folder++;
    char letter[] = {t.drive, 0};
    n = append(advice, n, size, "; drive ");
    n = append(advice, n, size, letter);
    n = append(advice, n, size, ": is the folder ");
    n = append(advice, n, size, letter);
    n = append(advice, n, size, " of the chosen folder, which must hold ");
    append(advice, n, size, folder, static_cast<unsigned>(end - folder));
}

static sys_handle fail_open(const char *name, const NameTarget &t, int code)
{
    failed(code);
    if (code == NO_PATH && opening_to_write && t.drive)
        give_advice(name, t);
    return NO_HANDLE;
}

// A Stop asked for in the page ends the run as Ctrl-C does on the other
// targets: the records made so far go out whole, and the run says so.  It
// is looked at between two names, before a read of the names list or an
// open, so that every name begun has its record.
static void take_stop(void)
{
    static bool stopping;
    if (stopping || !host_stop_asked())
        return;
    stopping = true;
    stream_close_all();
    warn("interrupted", nullptr, nullptr);
    host_exit(255);
}

static const int name_errors[] = {0, NO_FILE, NO_PATH, IS_DEVICE, NO_MEMORY};

// The sprite file being read, for the page's picture.
static sys_handle sprite = NO_HANDLE;
static unsigned sprite_bytes;

static sys_handle open_found(const NameTarget &t, int for_write)
{
    if (!for_write)
        return host_file_open(t.folder, t.entry);
    int h = host_file_create(t.folder, t.entry, t.leaf, t.leaf_len);
    if (h >= 0 && t.entry < 0)
        folder_grew(t.folder);
    return h;
}

// A create empties an existing file, refusing a read-only one; a new file
// takes the name's own spelling.  A folder opens neither way, nor does a
// device: the page has none, and the name alone says which names are.
sys_handle sys_open(const char *name, int for_write)
{
    take_stop();
    opening_to_write = for_write;
    if (!for_write)
        host_sprite_named(name, length(name));
    NameTarget t = find_name(name, for_write && making_folders);
    if (t.error && !(for_write && t.error == NAME_NO_FILE && t.leaf))
        return fail_open(name, t, name_errors[t.error]);
    if (t.error == NAME_FOUND && t.kind == HOST_FOLDER)
        return fail_open(name, t, IS_FOLDER);
    if (for_write && t.kind == HOST_READ_ONLY_FILE)
        return fail_open(name, t, READ_ONLY);
    int h = open_found(t, for_write);
    if (h < 0)
        return fail_open(name, t, for_write ? NO_OUTPUT : UNREADABLE);
    if (!for_write) {
        sprite = h;
        sprite_bytes = 0;
    }
    return h;
}

long sys_read(sys_handle h, void *buf, unsigned n)
{
    int r = host_file_read(static_cast<int>(h), buf, n);
    if (r < 0)
        return failed(r == HOST_FILE_CHANGED ? CHANGED : UNREADABLE);
    if (h == sprite)
        sprite_bytes += r;
    return r;
}

// The page's writes move all or nothing, so no item is ever cut.
long sys_write(sys_handle h, const void *buf, unsigned n, unsigned)
{
    if (host_file_write(static_cast<int>(h), buf, n) == static_cast<int>(n))
        return n;
    failed(NO_MEMORY);
    return 0;
}

int sys_close(sys_handle h)
{
    if (h == sprite) {
        host_sprite_read(sprite_bytes);
        sprite = NO_HANDLE;
    }
    host_file_close(static_cast<int>(h));
    return 0;
}

long sys_read_stdin(void *buf, unsigned n)
{
    take_stop();
    return host_stdin_read(buf, n);
}

void sys_write_stderr(const char *text, unsigned n) { host_stderr_write(text, n); }

int sys_write_stdout(const char *text, unsigned n)
{
    return host_stdout_write(text, n) == 0 ? 0 : failed(NO_OUTPUT);
}

unsigned char sys_write_buffer[8192];
const unsigned sys_write_buffer_size = sizeof sys_write_buffer;
const char sys_line_end[] = "\n";
// Names come as UTF-8, as the browser gives them.
const int sys_escapes = ESCAPE_C1_BYTES;
const char sys_drive_help[] = "Drive D: is the folder D of the chosen folder; it must hold "
                              "DISK\\VELDOR.";
const char sys_manual_help[] = "The manual: the README beside this page.";
const char sys_command[] = "spritepack";

int sys_error(void) { return error; }

const char *sys_message(int code)
{
    static char words[sizeof advice + 40];
    const char *reason = code == NO_FILE      ? "file not found"
                         : code == NO_PATH    ? "path not found"
                         : code == IS_FOLDER  ? "is a folder"
                         : code == IS_DEVICE  ? "is a device"
                         : code == READ_ONLY  ? "file is read-only"
                         : code == UNREADABLE ? "the browser cannot read it"
                         : code == CHANGED    ? "the file changed after the folder was chosen"
                         : code == NO_MEMORY  ? "not enough memory"
                         : code == NO_OUTPUT  ? "the page cannot hold it"
                                              : "unknown error";
    if (code != error || !advice[0])
        return reason;
    append(words, append(words, 0, sizeof words, reason), sizeof words, advice);
    return words;
}
