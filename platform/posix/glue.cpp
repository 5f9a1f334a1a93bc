// The platform calls on Linux.  Files are reached through the DOS name
// mapping; the read-only attribute is the owner's write bit, honoured even
// for root, and nothing a name can point at may block the run.
#include "../glue.h"
#include "dospath.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Codes of this target's own, beside errno's.  An open's failure carries
// OPENING, so that no other failure's code takes on its path and advice.
enum { READ_ONLY = 0x10000, DANGLING_LINK, NO_MEMORY, OPENING = 0x40000000 };

// The latest failure, and what its words add when it was an open's: what
// goes before the reason (the host path when it is not just the name
// itself, or the folder that could not be listed), and, when a folder on
// the way to a drive's file is missing, how to map the drive, since the
// drive's folder may be the wrong one.  They are in plain memory, and left
// out when there is none to be had.
static int error;
static char *prefix, *advice;

// The n strings of parts, one after the other; null when memory ran out.
static char *joined(const char *const *parts, int n)
{
    size_t len = 0;
    for (int i = 0; i < n; i++)
        len += strlen(parts[i]);
    char *s = static_cast<char *>(malloc(len + 1)), *p = s;
    for (int i = 0; s && i < n; i++) {
        size_t k = strlen(parts[i]);
        memcpy(p, parts[i], k);
        p += k;
    }
    if (s)
        *p = 0;
    return s;
}

static long failed(int err)
{
    error = err;
    free(prefix);
    free(advice);
    prefix = advice = nullptr;
    return -1;
}

// Memory that runs out is said to, whoever found it so, with no more words.
static int fail(const char *name, const DosTarget &t, int err)
{
    if (err == ENOMEM)
        return failed(NO_MEMORY | OPENING);
    failed(err | OPENING);
    if (strcmp(t.path, name) != 0) {
        const char *words[] = {t.path, ": "};
        prefix = joined(words, 2);
    }
    if (t.drive && t.error == ENOENT) {
        const char drive[] = {t.drive, 0};
        const char *words[] = {"; drive ",         drive, ": is the folder ",    t.drive_folder,
                               ", set DOS_DRIVE_", drive, " to map it elsewhere"};
        advice = joined(words, 7);
    }
    return -1;
}

// The entry could only have been found by a listing that was refused.
static int fail_listing(const DosTarget &t)
{
    failed(t.list_error | OPENING);
    const char *words[] = {"cannot list folder ", t.list_folder, ": "};
    prefix = joined(words, 3);
    return -1;
}

// Whether an entry that exists did not open with ENOENT: a dangling link.
static bool missing(const DosTarget &t)
{
    struct stat st;
    return lstat(t.path, &st) == 0 && S_ISLNK(st.st_mode);
}

// Reports a failed open_found().
static int fail_open(const char *name, const DosTarget &t)
{
    int err = errno;
    if (!t.exists && t.list_error)
        return fail_listing(t);
    return fail(name, t, err == ENOENT && t.exists && missing(t) ? DANGLING_LINK : err);
}

// Opens path without waiting, but for a lease that another program holds on
// the file (a file server's), which is broken in its own time.
static int open_path(const char *path, int flags)
{
    int fd = open(path, flags);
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
        if (t.error || !t.exists || t.type == DT_DIR) {
            errno = t.error ? t.error : t.exists ? EISDIR : ENOENT;
            return -1;
        }
        int fd = open_path(t.path, flags);
        if (fd >= 0 || errno != ENOENT || tries || missing(t)) {
            return fd;
        }
        dos_stale();
    }
}

// Non-blocking, so that a FIFO or a terminal named as a sprite file yields
// what it holds now instead of waiting for a writer.  The quick answer costs
// no call besides the open; only a name that it cannot open is looked up in
// full.  A folder that opens is not asked about: reading it fails with
// EISDIR, which costs nothing on the way of a plain file.
static int open_for_reading(const char *name)
{
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    DosTarget t = quick_dos_name(name);
    if (t.path && t.type != DT_DIR) {
        int fd = open_path(t.path, flags);
        if (fd >= 0)
            return fd;
        if (errno != ENOENT && errno != ENOTDIR)
            return fail_open(name, t);
        if (t.type != DT_UNKNOWN)
            dos_stale(); // the listing is out of date
    }
    int fd = open_found(name, flags, t);
    if (fd < 0)
        return fail_open(name, t);
    return fd;
}

// Empties an existing entry only after it has been seen to be writable.
static int empty_for_writing(const char *name, const DosTarget &t, int fd)
{
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!(st.st_mode & S_IWUSR))
        err = EACCES;
    else if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)
        err = errno;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        err = errno;
    if (err) {
        close(fd);
        return fail(name, t, err == EACCES ? READ_ONLY : err);
    }
    return fd;
}

// An existing entry is reused; a folder does not open for writing.  A new
// file takes the name's own spelling.
static int open_for_writing(const char *name)
{
    DosTarget t;
    int fd = open_found(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, t);
    if (fd >= 0)
        return empty_for_writing(name, t, fd);
    if (errno != ENOENT || t.error || t.exists || t.list_error)
        return fail_open(name, t);
    fd = open(t.path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(name, t, errno);
    dos_stale(); // its folder has a new entry
    return fd;
}

sys_handle sys_open(const char *name, int for_write)
{
    return for_write ? open_for_writing(name) : open_for_reading(name);
}

long sys_read(sys_handle handle, void *buf, unsigned n)
{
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

static unsigned write_all(sys_handle handle, const char *p, unsigned n)
{
    unsigned done = 0;
    while (done < n) {
        ssize_t r = write(handle, p + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            failed(r < 0 ? errno : ENOSPC);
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
    bool file = is_regular(handle);
    sigset_t all, before;
    sigfillset(&all);
    if (file)
        sigprocmask(SIG_BLOCK, &all, &before);
    unsigned done = write_all(handle, static_cast<const char *>(buf), n);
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
    if (handle == known_handle)
        known_handle = NO_HANDLE;
    return close(handle) == 0 ? 0 : failed(errno);
}

static long read_stdin(void *buf, unsigned n)
{
    for (;;) {
        ssize_t r = read(0, buf, n);
        if (r >= 0)
            return r;
        if (errno == EAGAIN) {
            pollfd p = {0, POLLIN, 0};
            poll(&p, 1, -1);
        } else if (errno != EINTR) {
            return failed(errno);
        }
    }
}

// Standard input is read in large blocks, so that the folders are checked
// once per block rather than once per name.  That is soon enough: whoever
// writes the names and changes a folder in between has changed it before
// the read that delivers the later name, so a check after that read sees
// the change; the names that one read delivers were all given before it.
static unsigned char input[1 << 18];
static unsigned input_at, input_len;

long sys_read_stdin(void *buf, unsigned n)
{
    if (input_at == input_len) {
        long r = read_stdin(input, sizeof input);
        if (r <= 0)
            return r;
        dos_recheck();
        input_at = 0;
        input_len = static_cast<unsigned>(r);
    }
    if (n > input_len - input_at)
        n = input_len - input_at;
    memcpy(buf, input + input_at, n);
    input_at += n;
    return n;
}

// SIGPIPE is ignored (see start.cpp), so a reader that has gone makes the
// write fail with EPIPE, and the diagnostic is dropped.  A reader that is
// only slow is waited for.
const char sys_line_end[] = "\n";

void sys_write_stderr(const char *text, unsigned n)
{
    while (n) {
        ssize_t r = write(2, text, n);
        if (r < 0 && errno == EAGAIN) {
            pollfd p = {2, POLLOUT, 0};
            poll(&p, 1, -1);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return;
        text += r;
        n -= r;
    }
}

int sys_error(void) { return error; }

const char *sys_message(int code)
{
    static char *words;
    int plain = code & ~OPENING;
    const char *reason = plain == READ_ONLY       ? "file is read-only"
                         : plain == DANGLING_LINK ? "symbolic link to a missing file"
                         : plain == NO_MEMORY     ? "out of memory"
                                                  : strerror(plain);
    if (!reason) // strerror() finds no memory for the words of an unknown code
        reason = "unknown error";
    if (code != error || !(code & OPENING) || (!prefix && !advice))
        return reason;
    free(words);
    const char *parts[] = {prefix ? prefix : "", reason, advice ? advice : ""};
    words = joined(parts, 3);
    return words ? words : reason;
}
