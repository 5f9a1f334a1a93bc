// What the files of the Windows target share among themselves, beside
// glue.h: the codes of its own, the host path of a DOS name, and the words
// of a failure.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "../glue.h"

// Codes of this target's own beside the system's, in the range that Windows
// leaves to applications.  An open's failure carries OPENING, so that no
// other failure's code takes on its path and advice.
enum : int {
    IS_DEVICE = 0x20000001,
    IS_FOLDER,
    IS_STDIN,
    IS_STDOUT,
    IS_STDERR,
    IS_LANDSCAPE,
    OPENING = 0x40000000
};

// Paths are handed over with the "\\?\" prefix, which lifts MAX_PATH; this
// is the most that the program builds.
enum { PATH_CHARS = 4096, OEM_BYTES = 2 * PATH_CHARS };

// Where a DOS name leads on this machine.
struct HostPath {
    wchar_t shown[PATH_CHARS];     // the path as a user writes it
    wchar_t full[PATH_CHARS + 8];  // the same with the "\\?\" prefix, to open
    unsigned len;                  // of shown
    unsigned root_len;             // the drive's folder in shown
    wchar_t drive;                 // the name's upper-case drive letter, or 0
    bool mapped;                   // DOS_DRIVE_X names the drive's folder
    bool blank;                    // DOS_DRIVE_X holds blanks only, which name none
};

// Builds the host path of a DOS name, whose bytes are in the OEM code page,
// as the shared name layer reads it.  Yields 0, or the code of why the name
// leads nowhere: DOS's own errors for names that DOS refuses, IS_DEVICE for
// a device, IS_FOLDER for a folder that is there.
int host_path(const char *name, HostPath *out);

// Writes into full the path to open for the first len characters of shown:
// with the "\\?\" prefix, "\\?\UNC" for a share, or as it is when it
// has a prefix already.
void long_form(const wchar_t *shown, unsigned len, wchar_t *full);

// The latest failure, as sys_error() gives it.  failed() sets it; an open's
// failure is described with fail_open(), which keeps where it led and what
// to do about it.
long failed(DWORD err);
sys_handle fail_open(int err, const HostPath &p, bool creating);

// The standard handles, INVALID_HANDLE_VALUE where one is missing, and
// whether standard input is a console.
extern HANDLE input, output, errors;
extern bool input_console;

// Holds the run's lock and installs the console control handler, which
// ends the run only where the streams are whole (interrupt.cpp).
void catch_interrupts(void);

// Ends the run here if Ctrl-C or its kin has asked for it.
void take_interrupt(void);

// A wait for h, a standard handle, begins, in which the control handler
// may end the run; and it ends.
void begin_wait(HANDLE h);
void end_wait(void);

// Copies n wide characters into out in the OEM code page, as names come.
unsigned oem(const wchar_t *s, unsigned n, char *out, unsigned size);
