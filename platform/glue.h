// What each target provides below the shared streams and word reader.  These
// are the only functions that talk to the operating system; each target
// implements them once, in its own folder.
#pragma once

// Opens a file by its DOS name.  With for_write the file is created, or
// emptied when it exists; otherwise an existing file is opened for reading.
// Yields a handle of 0 or more, or -1.  Directories never open.
int sys_open(const char *name, int for_write);

// Move up to n bytes.  Yield the count moved, 0 at the end of a file, or -1
// on an error.  A write that moves less than n bytes has failed.
long sys_read(int handle, void *buf, unsigned n);
long sys_write(int handle, const void *buf, unsigned n);

// Yields 0, or -1 when the system refuses the close.  The handle is gone
// either way.
int sys_close(int handle);

// Reads up to n bytes of standard input as they arrive, without waiting to
// fill buf.  Yields the count, 0 at the end, or -1 on an error.
long sys_read_stdin(void *buf, unsigned n);

// Writes n bytes to standard error.
void sys_write_stderr(const char *text, unsigned n);

// Why the latest failed call above failed.
const char *sys_why(void);
