// The platform calls in a web page, over what the page hands the module
// (host.h).  Names are found among the chosen folders by names.cpp; the
// page only lists folders and moves bytes.  Nothing the page holds can
// block: a read yields what the file has, and a write takes all or none.
#include "../platform.h"
#include "../text.h"
#include "host.h"
#include "start.h"
#include "target.h"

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

// The landscape file, once it is open: a names list that names it is a
// mistake, whose record would be whatever of it had reached the page.
static int landscape_folder = -1, landscape_entry = -1;

static void keep_landscape(const char *name, const NameTarget &t)
{
    NameTarget made = t.entry >= 0 ? t : find_name(name, false);
    landscape_folder = made.error ? -1 : made.folder;
    landscape_entry = made.entry;
}

// A create empties an existing file, refusing a read-only one; a new file
// takes the name's own spelling.  A folder opens neither way, nor does a
// device: the page has none, and the name alone says which names are.
sys_handle sys_open(const char *name, int for_write)
{
    take_stop();
    if (!for_write)
        host_sprite_named(name, length_of(name));
    NameTarget t = find_name(name, for_write && making_folders);
    if (t.error && !(for_write && t.error == NAME_NO_FILE && t.leaf))
        return fail_open(name, t, name_errors[t.error], for_write);
    if (t.error == NAME_FOUND && t.kind == HOST_FOLDER)
        return fail_open(name, t, IS_FOLDER, for_write);
    if (for_write && t.kind == HOST_READ_ONLY_FILE)
        return fail_open(name, t, READ_ONLY, for_write);
    if (!for_write && t.folder == landscape_folder && t.entry == landscape_entry)
        return fail_open(name, t, IS_LANDSCAPE, for_write);
    int h = open_found(t, for_write);
    if (h < 0)
        return fail_open(name, t, for_write ? NO_OUTPUT : UNREADABLE, for_write);
    if (for_write) {
        keep_landscape(name, t);
    } else {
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

// The page's diagnostics go to the page, never into a file.
bool sys_stderr_is(const char *) { return false; }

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
