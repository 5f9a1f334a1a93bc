// What each target provides below the shared streams and word reader.  These
// are the only functions that talk to the operating system; each target
// implements them once, in its own folder.
#pragma once

#include <stdint.h>

// An open file: a DOS or POSIX file number, or a Win32 HANDLE.  No valid
// handle is NO_HANDLE.
typedef intptr_t sys_handle;
#define NO_HANDLE (static_cast<sys_handle>(-1))

// Opens a file by its DOS name.  With for_write the file is created, or
// emptied when it exists; otherwise an existing file is opened for reading.
// Yields NO_HANDLE on failure.  A folder never opens for writing; for
// reading, either it does not open or its reads fail.
sys_handle sys_open(const char *name, int for_write);

// Reads up to n bytes.  Yields the count moved, 0 at the end of a file, or
// -1 on an error.  A read yields 0 when a device or a pipe has nothing now,
// rather than waiting.
long sys_read(sys_handle h, void *buf, unsigned n);

// Writes n bytes, which are whole items of item bytes each.  Yields n, or
// less when the write falls short; a file is then cut back to the last whole
// item it took, so that it never ends inside one.  For a file, no signal or
// Ctrl-C ends the run between the start of the write and the cut; a pipe or
// a device may keep a write waiting for its reader, and a signal may end
// that wait.
long sys_write(sys_handle h, const void *buf, unsigned n, unsigned item);

// Yields 0, or -1 when the system refuses the close.  The handle is gone
// either way.
int sys_close(sys_handle h);

// Reads up to n bytes of standard input as they arrive, without waiting to
// fill buf.  Yields the count, 0 at the end, or -1 on an error.
long sys_read_stdin(void *buf, unsigned n);

// The DOS target moves at most 65,535 bytes in one call of sys_read,
// sys_write or sys_read_stdin; callers never ask for more.
enum { SYS_MAX_TRANSFER = 65535 };

// The buffer of the one stream that writes, which goes out in writes of as
// many whole items as it holds; no item may be larger.  Its size is the
// target's: large on Linux, so that a write covers whole pages of the file,
// and small on DOS, whose one 64 KiB segment holds the program, its data
// and its stack, and whose writes move at most SYS_MAX_TRANSFER bytes.
extern unsigned char sys_write_buffer[];
extern const unsigned sys_write_buffer_size;

// Writes n bytes of a diagnostic to standard error.  A diagnostic that
// cannot be delivered is dropped: it never ends the run.
void sys_write_stderr(const char *text, unsigned n);

// Writes n bytes, the line that says that the run was interrupted, to
// standard error as far as it takes them at once: once an interrupt has
// come, nothing may wait.
void sys_write_stderr_at_once(const char *text, unsigned n);

// Whether standard error is the file that a DOS name stands for, as the
// name is found now; nothing is made or opened for writing.  A refusal
// given before the landscape file is opened must not land in it either.
bool sys_stderr_is(const char *name);

// Ends the process of a run that was interrupted, as its callers expect:
// by the same signal on Linux, with status 255 on DOS and Windows.
[[noreturn]] void sys_end_interrupted(void);

// Writes n bytes to standard output, for the usage and the version.
// Yields 0, or -1 when they could not all be written.
int sys_write_stdout(const char *text, unsigned n);

// How a line of a diagnostic ends: "\n", or "\r\n" where the console moves
// down a line on LF alone.
extern const char sys_line_end[];

// Which bytes from 0x80 up a diagnostic shows as \xHH, as the target's
// terminal would take them: none where they are letters of the DOS code
// page; the UTF-8 forms of the C1 controls and of U+FEFF where a terminal
// may read UTF-8; and also a lone byte from 0x80 to 0x9F where that is a C1
// control itself.
enum { SHOW_HIGH_BYTES, ESCAPE_UTF8_CONTROLS, ESCAPE_C1_BYTES };
extern const int sys_escapes;

// For the usage: how drive D: is found on this target, and where the
// manual is, each one line without its line end.
extern const char sys_drive_help[];
extern const char sys_manual_help[];

// The command that starts the program, as the usage and the refusal of an
// argument show it: the name that its users type.
extern const char sys_command[];

// Why the latest failed call above failed, as a code of the target's: the
// system's own error number, or one that the target adds.  Never 0.
int sys_error(void);

// The code in words fit for a user.  This is the one place where a target
// turns codes into words.  For the code of the latest failure, the words may
// name more about it, such as the host path that an open tried.
const char *sys_message(int code);
