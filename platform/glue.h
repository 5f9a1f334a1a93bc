// What each target provides below the shared streams and word reader.  These
// are the only functions that talk to the operating system; each target
// implements them once, in its own folder.
#pragma once

// Opens a file by its DOS name.  With for_write the file is created, or
// emptied when it exists; otherwise an existing file is opened for reading.
// Yields a handle of 0 or more, or -1.  A folder never opens for writing;
// for reading, either it does not open or its reads fail.
int sys_open(const char *name, int for_write);

// Reads up to n bytes.  Yields the count moved, 0 at the end of a file, or
// -1 on an error.  A read yields 0 when a device or a pipe has nothing now,
// rather than waiting.
long sys_read(int handle, void *buf, unsigned n);

// Writes n bytes, which are whole items of item bytes each.  Yields n, or
// less when the write falls short; a file is then cut back to the last whole
// item it took, so that it never ends inside one.  No signal ends the run
// between the start of the write and the cut.
long sys_write(int handle, const void *buf, unsigned n, unsigned item);

// Yields 0, or -1 when the system refuses the close.  The handle is gone
// either way.
int sys_close(int handle);

// Reads up to n bytes of standard input as they arrive, without waiting to
// fill buf.  Yields the count, 0 at the end, or -1 on an error.
long sys_read_stdin(void *buf, unsigned n);

// Writes n bytes of a diagnostic to standard error; a line ends in "\n",
// which a target whose console needs it turns into CR LF.  A diagnostic that
// cannot be delivered is dropped: it never ends the run.
void sys_write_stderr(const char *text, unsigned n);

// Why the latest failed call above failed.
const char *sys_why(void);
