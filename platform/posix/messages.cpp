// The words of the Linux target: errno's own, this target's codes, and what
// an open's failure adds about where it led.  They are kept in plain
// memory, and left out when there is none to be had, so that no failure
// can throw.
#include "target.h"

#include "../advice.h"
#include "../glue.h"
#include "../reasons.h"
#include "../text.h"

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

// The strings of parts, up to a null, one after the other in memory of
// their own; null when memory ran out.
static char *joined(const char *const parts[])
{
    size_t len = 0;
    for (const char *const *p = parts; *p; p++)
        len += strlen(*p);
    char *s = static_cast<char *>(malloc(len + 1));
    if (s)
        join(s, static_cast<unsigned>(len + 1), parts);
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
    const char *setting = getenv(drive_variable(t.drive).name);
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
        const char *words[] = {"mkdir -p ", folder, nullptr};
        make = joined(words);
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
        const char *words[] = {t.path, ": ", nullptr};
        prefix = joined(words);
    }
    if (t.drive && (t.error == ENOENT || t.error == ENOTDIR))
        advice = advice_for(t, creating);
    return -1;
}

int fail_listing(const DosTarget &t)
{
    failed(t.list_error | OPENING);
    const char *words[] = {"cannot list folder ", t.list_folder, ": ", nullptr};
    prefix = joined(words);
    return -1;
}

int sys_error(void) { return error; }

// This target's codes in the shared words; errno's in strerror()'s.
static const char *reason_of(int code)
{
    switch (code) {
    case READ_ONLY: return words_of(Reason::ReadOnly);
    case DANGLING_LINK: return words_of(Reason::DanglingLink);
    case NO_MEMORY: return words_of(Reason::OutOfMemory);
    case IS_STDIN: return words_of(Reason::InUseAsInput);
    case IS_STDOUT: return words_of(Reason::InUseAsOutput);
    case IS_STDERR: return words_of(Reason::InUseAsErrors);
    case IS_DEVICE: return words_of(Reason::Device);
    case NO_READER: return words_of(Reason::NoReader);
    case IS_LANDSCAPE: return words_of(Reason::Landscape);
    }
    // strerror() finds no memory for the words of an unknown code.
    const char *words = strerror(code);
    return words ? words : "unknown error";
}

const char *sys_message(int code)
{
    static char *words;
    const char *reason = reason_of(code & ~OPENING);
    if (code != error || !(code & OPENING) || (!prefix && !advice))
        return reason;
    free(words);
    const char *parts[] = {prefix ? prefix : "", reason, advice ? advice : "", nullptr};
    words = joined(parts);
    return words ? words : reason;
}
