// The words of the Linux target: errno's own, this target's codes, and what
// an open's failure adds about where it led.  They are kept in plain
// memory, and left out when there is none to be had, so that no failure
// can throw.
#include "target.h"

#include "../advice.h"
#include "../glue.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

// The latest failure, and what its words add when it was an open's: what
// goes before the reason (the host path when it is not just the name
// itself, or the folder that could not be listed), and, when a folder on
// the way to a drive's file is missing, what to do about it.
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

long failed(int err)
{
    error = err;
    free(prefix);
    free(advice);
    prefix = advice = nullptr;
    return -1;
}

// The folder that holds path, as a shell command line takes it; null when
// memory ran out.
static char *quoted_folder(const char *path)
{
    const char *slash = strrchr(path, '/');
    size_t n = slash ? static_cast<size_t>(slash - path) : 0;
    bool plain = true;
    for (size_t i = 0; i < n; i++)
        plain &= strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                        "0123456789/._-+,:@%",
                        path[i]) != nullptr;
    char *q = static_cast<char *>(malloc(4 * n + 3)), *p = q;
    if (!q)
        return nullptr;
    if (!plain)
        *p++ = '\'';
    for (size_t i = 0; i < n; i++) {
        if (path[i] == '\'') {
            memcpy(p, "'\\''", 4);
            p += 4;
        } else {
            *p++ = path[i];
        }
    }
    if (!plain)
        *p++ = '\'';
    *p = 0;
    return q;
}

// What to do when a folder on the way to a drive's file is missing, or the
// drive's folder is a file; null for any other folder that is a file.
static char *advice_for(const DosTarget &t, bool creating)
{
    char var[] = "DOS_DRIVE_X";
    var[10] = t.drive;
    const char *setting = getenv(var);
    struct stat st;
    DriveFacts f = {t.drive, setting && *setting, t.drive_folder, FOLDER_THERE, nullptr};
    if (stat(t.drive_folder, &st) != 0)
        f.state = FOLDER_MISSING;
    else if (!S_ISDIR(st.st_mode))
        f.state = FOLDER_IS_FILE;
    if (t.error == ENOTDIR && f.state != FOLDER_IS_FILE)
        return nullptr;
    char *folder = creating ? quoted_folder(t.path) : nullptr, *make = nullptr;
    if (folder) {
        const char *words[] = {"mkdir -p ", folder};
        make = joined(words, 2);
        f.make = make;
    }
    size_t size = 3 * (strlen(t.drive_folder) + strlen(t.path)) + 256;
    char *words = static_cast<char *>(malloc(size));
    if (words)
        drive_advice(f, words, static_cast<unsigned>(size));
    free(folder);
    free(make);
    return words;
}

// Memory that runs out is said to, whoever found it so, with no more words.
int fail(const char *name, const DosTarget &t, int err, bool creating)
{
    if (err == ENOMEM)
        return failed(NO_MEMORY | OPENING);
    failed(err | OPENING);
    if (strcmp(t.path, name) != 0) {
        const char *words[] = {t.path, ": "};
        prefix = joined(words, 2);
    }
    if (t.drive && (t.error == ENOENT || t.error == ENOTDIR))
        advice = advice_for(t, creating);
    return -1;
}

int fail_listing(const DosTarget &t)
{
    failed(t.list_error | OPENING);
    const char *words[] = {"cannot list folder ", t.list_folder, ": "};
    prefix = joined(words, 3);
    return -1;
}

int sys_error(void) { return error; }

const char *sys_message(int code)
{
    static char *words;
    int plain = code & ~OPENING;
    const char *reason = plain == READ_ONLY       ? "file is read-only"
                         : plain == DANGLING_LINK ? "symbolic link to a missing file"
                         : plain == NO_MEMORY     ? "out of memory"
                         : plain == IS_STDIN      ? "file is in use as standard input"
                         : plain == IS_STDOUT     ? "file is in use as standard output"
                         : plain == IS_STDERR     ? "file is in use as standard error"
                         : plain == IS_DEVICE     ? "is a device"
                         : plain == NO_READER     ? "is a pipe that no program reads yet"
                         : plain == IS_LANDSCAPE  ? "is the landscape file"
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
