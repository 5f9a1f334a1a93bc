// The seam's calls on Linux: files, standard input, output and error.  Files
// are reached through the DOS name mapping; the read-only attribute is the
// owner's write bit, honoured even for root, and nothing a name can point at
// may block the run.  A signal that asks the run to end is taken at the start
// of each call (interrupt.h).
#include "../dosname.h"
#include "../glue.h"
#include "interrupt.h"
#include "landscape.h"
#include "target.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Whether an entry that exists and did not open with ENOENT is a dangling
// link.
static bool dangling_link(const DosTarget &t)
{
    struct stat st;
    return lstat(t.path, &st) == 0 && S_ISLNK(st.st_mode);
}

// Reports a failed open_found(); creating tells that the file was to be
// created.
static int fail_open(const char *name, const DosTarget &t, bool creating)
{
    int err = errno;
    if (!t.exists && t.list_error)
        return fail_listing(t);
    return fail(name, t, err == ENOENT && t.exists && dangling_link(t) ? DANGLING_LINK : err,
                creating);
}

// Sprite files are read without moving their access times, as backup tools
// read, which spares a look at the clock for each file.  The system allows
// that for the caller's own files only, unless the caller is privileged;
// after the first refusal the run reads as any reader does.
static int read_flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOATIME;

// Opens path without waiting, but for a lease that another program holds on
// the file (a file server's), which is broken in its own time.
static int open_path(const char *path, int flags)
{
    int fd = open(path, flags);
    if (fd < 0 && errno == EPERM && (flags & O_NOATIME)) {
        read_flags &= ~O_NOATIME;
        flags &= ~O_NOATIME;
        fd = open(path, flags);
    }
    if (fd < 0 && errno == EWOULDBLOCK && (flags & O_NONBLOCK))
        fd = open(path, flags & ~O_NONBLOCK);
    return fd;
}

// Opens the entry that name stands for, once more when the folder's
// listing proves out of date.  Yields -1 with errno when there is none.
static int open_found(const char *name, int flags, DosTarget &t)
{
    for (int tries = 0;; tries++) {
        t = find_dos_name(name);
        if (t.refused) {
            errno = t.refused == DOS_IS_DEVICE ? IS_DEVICE : ENOENT;
            return -1;
        }
        if (t.error || !t.exists || t.type == DT_DIR) {
            errno = t.error ? t.error : t.exists ? EISDIR : ENOENT;
            return -1;
        }
        int fd = open_path(t.path, flags);
        if (fd >= 0 || errno != ENOENT || tries || dangling_link(t)) {
            return fd;
        }
        dos_stale();
    }
}

// A sprite file's first bytes, read at its open.  A folder opens for
// reading, and only a read tells that it is one; read at once, it is
// refused at the open, as every target refuses it, at no cost to a plain
// file, whose read this is.  A record takes 400 of these bytes.
static struct {
    sys_handle handle = NO_HANDLE;
    unsigned len, at;
    int err; // the read's errno, for the first sys_read to give
    char bytes[512];
} ahead;

// Reads ahead from fd, just opened for name, which led to t.  Yields fd,
// or -1 for a folder or the landscape file.
static int read_ahead(const char *name, const DosTarget &t, int fd)
{
    if (is_landscape(fd)) {
        close(fd);
        return fail(name, t, IS_LANDSCAPE, false);
    }
    ssize_t r = read(fd, ahead.bytes, sizeof ahead.bytes);
    if (r < 0 && errno == EISDIR) {
        close(fd);
        return fail(name, t, EISDIR, false);
    }
    ahead.handle = fd;
    ahead.len = r > 0 ? static_cast<unsigned>(r) : 0;
    ahead.at = 0;
    // A FIFO or a terminal that has nothing now has nothing to give.
    ahead.err = r < 0 && errno != EAGAIN && errno != EINTR ? errno : 0;
    return fd;
}

// Non-blocking, so that a FIFO or a terminal named as a sprite file yields
// what it holds now instead of waiting for a writer.  The quick answer costs
// no call besides the open; only a name that it cannot open is looked up in
// full.
static int open_for_reading(const char *name)
{
    DosTarget t = quick_dos_name(name);
    if (t.path && t.type != DT_DIR) {
        int fd = open_path(t.path, read_flags);
        if (fd >= 0)
            return read_ahead(name, t, fd);
        if (errno != ENOENT && errno != ENOTDIR)
            return fail_open(name, t, false);
        if (t.type != DT_UNKNOWN)
            dos_stale(); // the listing is out of date
    }
    int fd = open_found(name, read_flags, t);
    if (fd < 0)
        return fail_open(name, t, false);
    return read_ahead(name, t, fd);
}

// Empties an existing entry only after it has been seen to be writable.
// The landscape file that is the run's own standard input would be emptied
// before its names are read, and one that is its standard output or error
// would take in what is written there: each is refused, standard input
// first.  Standard error that is the file is put on /dev/null, as a closed
// one is, so that not even the refusal lands in the file.
static bool same_file(int fd, const struct stat &st)
{
    struct stat std;
    return fstat(fd, &std) == 0 && std.st_dev == st.st_dev && std.st_ino == st.st_ino;
}

bool sys_stderr_is(const char *name)
{
    struct stat errors, st;
    if (fstat(2, &errors) != 0 || !S_ISREG(errors.st_mode))
        return false;
    DosTarget t = find_dos_name(name);
    return !t.refused && !t.error && t.exists && stat(t.path, &st) == 0 && same_file(2, st);
}

static int in_use_as(const struct stat &st)
{
    if (!S_ISREG(st.st_mode))
        return 0;
    bool errors = same_file(2, st);
    int null = errors ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    if (null >= 0) {
        dup2(null, 2);
        close(null);
    }
    return same_file(0, st) ? IS_STDIN : same_file(1, st) ? IS_STDOUT : errors ? IS_STDERR : 0;
}

static int empty_for_writing(const char *name, const DosTarget &t, int fd)
{
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (int use = in_use_as(st))
        err = use;
    else if (!(st.st_mode & S_IWUSR))
        err = EACCES;
    else if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)
        err = errno;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        err = errno;
    if (err) {
        close(fd);
        return fail(name, t, err == EACCES ? READ_ONLY : err, true);
    }
    return fd;
}

// An existing entry is reused; a folder does not open for writing.  A new
// file takes the name's own spelling.  One that another program made since
// the lookup is there after all, and is emptied as one that was there.
static int open_for_writing(const char *name)
{
    for (int tries = 0;; tries++) {
        DosTarget t;
        int fd = open_found(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, t);
        if (fd >= 0)
            return empty_for_writing(name, t, fd);
        // The system refuses a read-only file to a user as it refuses a
        // file of another's; the owner's write bit tells which.
        struct stat st;
        if (errno == EACCES && stat(t.path, &st) == 0 && S_ISREG(st.st_mode) &&
            !(st.st_mode & S_IWUSR))
            return fail(name, t, READ_ONLY, true);
        // A FIFO opens for writing once a program reads it; none does yet.
        if (errno == ENXIO && t.type != DT_REG && stat(t.path, &st) == 0 && S_ISFIFO(st.st_mode))
            return fail(name, t, NO_READER, true);
        if (errno != ENOENT || t.error || t.exists || t.list_error || t.refused)
            return fail_open(name, t, true);
        fd = open(t.path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST || tries == 2) {
            if (fd < 0)
                return fail(name, t, errno, true);
            dos_stale(); // its folder has a new entry
            return fd;
        }
        dos_stale();
    }
}

// An interrupt that comes while an open waits (for another program to give
// up its lease on the file) ends the run as any other does, and the name
// gets no record.
sys_handle sys_open(const char *name, int for_write)
{
    take_interrupt();
    int fd = for_write ? open_for_writing(name) : open_for_reading(name);
    if (for_write && fd >= 0)
        keep_landscape(fd);
    if (interrupt_signal && !interrupt_ending) {
        if (fd >= 0)
            close(fd);
        end_run();
    }
    return fd;
}

// Gives what was read ahead from the file just opened, then what follows.
static long read_on(void *buf, unsigned n)
{
    if (ahead.err) {
        ahead.handle = NO_HANDLE;
        return failed(ahead.err);
    }
    unsigned k = n < ahead.len - ahead.at ? n : ahead.len - ahead.at;
    memcpy(buf, ahead.bytes + ahead.at, k);
    ahead.at += k;
    if (ahead.at < ahead.len)
        return k;
    sys_handle handle = ahead.handle;
    ahead.handle = NO_HANDLE;
    // Only a read that filled the bytes may have left more in the file.
    if (k == n || ahead.len < sizeof ahead.bytes)
        return k;
    long r = sys_read(handle, static_cast<char *>(buf) + k, n - k);
    return r < 0 ? (k ? k : r) : k + r;
}

long sys_read(sys_handle handle, void *buf, unsigned n)
{
    take_interrupt();
    if (handle == ahead.handle)
        return read_on(buf, n);
    ssize_t r;
    do
        r = read(handle, buf, n);
    while (r < 0 && errno == EINTR);
    if (r < 0 && errno == EAGAIN)
        return 0;
    if (r < 0)
        failed(errno);
    return r;
}

// The handle last asked about, and whether it is a regular file.
static sys_handle known_handle = NO_HANDLE;
static bool known_regular;

static bool is_regular(sys_handle handle)
{
    if (handle != known_handle) {
        struct stat st;
        known_regular = fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
        known_handle = handle;
    }
    return known_regular;
}

// A pipe or a device as the landscape file may keep a write waiting for its
// reader; an interrupt ends that wait, and then the last records are only
// written out as far as the reader takes them at once.
static unsigned write_all(sys_handle handle, const char *p, unsigned n, bool file)
{
    if (!file) {
        waiting_write = static_cast<int>(handle);
        if (interrupt_ending)
            fcntl(handle, F_SETFL, fcntl(handle, F_GETFL) | O_NONBLOCK);
    }
    unsigned done = 0;
    while (done < n) {
        if (!file && interrupt_signal && !interrupt_ending) {
            failed(EINTR);
            break;
        }
        ssize_t r = write(handle, p + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            // Only an interrupt makes the wait end without a write.
            failed(r < 0 ? errno == EAGAIN ? EINTR : errno : ENOSPC);
            break;
        }
        done += r;
    }
    return done;
}

// A fatal signal that arrives inside write() to a file cuts it short at a
// page, and one that comes before a short write is cut back ends the run
// with a part of an item in the file; so every signal waits until the
// write is whole or cut back.  A pipe or a device may keep a write waiting
// for its reader, so its writes stay open to signals.
long sys_write(sys_handle handle, const void *buf, unsigned n, unsigned item)
{
    take_interrupt();
    bool file = is_regular(handle);
    sigset_t all, before;
    sigfillset(&all);
    if (file)
        sigprocmask(SIG_BLOCK, &all, &before);
    unsigned done = write_all(handle, static_cast<const char *>(buf), n, file);
    if (file && done < n && done % item) {
        off_t end = lseek(handle, 0, SEEK_CUR);
        if (end >= 0)
            (void)!ftruncate(handle, end - done % item);
    }
    if (file)
        sigprocmask(SIG_SETMASK, &before, nullptr);
    return done;
}

int sys_close(sys_handle handle)
{
    take_interrupt();
    if (handle == known_handle)
        known_handle = NO_HANDLE;
    if (handle == ahead.handle)
        ahead.handle = NO_HANDLE;
    return close(handle) == 0 ? 0 : failed(errno);
}

// An interrupt that comes while the run waits here ends it at once.
static long read_stdin(void *buf, unsigned n)
{
    for (;;) {
        waiting_for_input = 1;
        take_interrupt();
        ssize_t r = read(0, buf, n);
        int err = errno;
        if (r < 0 && err == EAGAIN) {
            pollfd p = {0, POLLIN, 0};
            poll(&p, 1, -1);
        }
        waiting_for_input = 0;
        if (r >= 0)
            return r;
        if (err != EAGAIN && err != EINTR)
            return failed(err);
    }
}

// Standard input is read in large blocks, so that the folders are checked
// once per block rather than once per name.  That is soon enough: whoever
// writes the names and changes a folder in between has changed it before
// the read that delivers the later name, so a check after that read sees
// the change; the names that one read delivers were all given before it.
// A pipe holds 64 KiB; a names file is checked once however it is read
// (below), so a larger block would only crowd the caches.
static unsigned char input[1 << 16];
static unsigned input_at, input_len;

long sys_read_stdin(void *buf, unsigned n)
{
    if (input_at == input_len) {
        long r = read_stdin(input, sizeof input);
        if (r <= 0)
            return r;
        dos_input_read(0);
        input_at = 0;
        input_len = static_cast<unsigned>(r);
    }
    if (n > input_len - input_at)
        n = input_len - input_at;
    memcpy(buf, input + input_at, n);
    input_at += n;
    return n;
}

// Waits until fd takes more; false once an interrupt has come, which ends
// the wait.  The interrupts are held until the wait begins, so that one
// that comes before it is not missed.
static bool wait_to_write(int fd)
{
    sigset_t held, before;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigprocmask(SIG_BLOCK, &held, &before);
    if (!interrupt_signal) {
        pollfd p = {fd, POLLOUT, 0};
        ppoll(&p, 1, nullptr, &before);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return !interrupt_signal;
}

// SIGPIPE is ignored (see start.cpp), so a reader that has gone makes the
// write fail with EPIPE.  A reader that is only slow is waited for, but not
// once an interrupt has come, which makes standard error non-blocking.
// Yields 0 or an errno.
static int write_std(int fd, const char *text, unsigned n)
{
    while (n) {
        ssize_t r = write(fd, text, n);
        if (r < 0 && errno == EAGAIN) {
            if (!wait_to_write(fd))
                return EINTR;
            continue;
        }
        if (r < 0 && errno == EINTR && !interrupt_signal)
            continue;
        if (r <= 0)
            return r < 0 ? errno : EIO;
        text += r;
        n -= r;
    }
    return 0;
}

// 256 records a write, 25 pages of the file: each write begins and ends at
// a page's edge, which the page cache takes fastest.
unsigned char sys_write_buffer[256 * 400];
const unsigned sys_write_buffer_size = sizeof sys_write_buffer;
const char sys_line_end[] = "\n";
const int sys_escapes = ESCAPE_C1_BYTES;
const char sys_drive_help[] = "Drive D: is the folder in DOS_DRIVE_D, else D or d here; it must hold "
                              "DISK/VELDOR.";
const char sys_manual_help[] = "The manual: man spritepack";
const char sys_command[] = "spritepack";

// A diagnostic that cannot be delivered is dropped.
void sys_write_stderr(const char *text, unsigned n) { write_std(2, text, n); }

// Standard error no longer waits once an interrupt has come (interrupt.h).
void sys_write_stderr_at_once(const char *text, unsigned n) { write_std(2, text, n); }

int sys_write_stdout(const char *text, unsigned n)
{
    int err = write_std(1, text, n);
    return err ? failed(err) : 0;
}

