// The little C library the program runs on: buffered binary streams, one
// word from standard input and a diagnostic line.  Every target provides it;
// only the calls declared in glue.h differ between targets.
#pragma once

#include <stddef.h>

// A stream is opened by path and mode and owns its buffer until it is closed.
// A stream that never opened is a null pointer: every call accepts it, reads
// and writes move nothing, and closing it yields -1.
struct Stream;

// Mode "rb" opens an existing file for reading; "wb" creates the file, or
// empties it when it exists.  Yields a null pointer when the open fails.
Stream *stream_open(const char *path, const char *mode);

// Block read and block write of count items of size bytes.  Both yield the
// number of complete items moved.  A failed write marks the stream, and a
// marked stream takes no further data.  An item larger than 8 KiB may be
// more than a target's write buffer holds, and such a write moves nothing.
size_t stream_read(void *data, size_t size, size_t count, Stream *s);
size_t stream_write(const void *data, size_t size, size_t count, Stream *s);

// Nonzero when the stream never opened or a transfer on it has failed.
int stream_error(Stream *s);

// Writes out pending data and gives the stream back, even on failure.
// Yields 0, or -1 when the stream never opened, any transfer on it failed,
// or the system refused the close.
int stream_close(Stream *s);

// Writes out and closes every open stream, as a C library's exit() does.
void stream_close_all(void);

// Ends a run that Ctrl-C or its kin interrupted, the same way on every
// target: the whole records made so far go out, the landscape file is
// closed, "interrupted" is said, and the process ends as the target's
// callers expect (sys_end_interrupted).  For each target's interrupt code,
// once, where the streams are whole.
[[noreturn]] void end_interrupted(void);

// Why the latest failed open, transfer or close, or the latest read error
// on standard input, failed, in words fit for a user.
const char *why_failed(void);

// Makes a code of the target's the reason that why_failed() gives, for the
// failures that the platform finds outside the streams.
void note_failure(int code);

enum { WORD_REFUSED = -3, WORD_FAILED = -2, WORD_END = -1, WORD_READ = 1, WORD_TOO_LONG = 2 };

// Reads one word of standard input into buf, as "%s" does in text mode:
// carriage returns are dropped, a Ctrl-Z or a read error ends the input,
// and white space or a zero byte ends a word and is taken too.  A word of
// size characters or more is read whole, but only its first size - 1 are
// kept; the result then is WORD_TOO_LONG.  At the end of the input buf is
// left as it was and the result is WORD_END, or WORD_FAILED the first time
// when a read error ended it.  size is at least 1.
//
// A UTF-8 byte-order mark at the very start is skipped, as editors on
// Windows write one.  UTF-16 text, known by its mark or, without one, by a
// zero byte in most of its first 16 letters, holds no name that could be
// read: the input ends at once, having been said to be UTF-16 on standard
// error, and the result is WORD_REFUSED, then WORD_END.
int read_word(char *buf, size_t size);

// Writes "spritepack: " text arg, then ": " why when why is not null, as
// one line on standard error.  arg may be null.
void warn(const char *text, const char *arg, const char *why);

// Nonzero once warn() has been called: the run has had a problem to tell,
// whether or not the line could be delivered.
int warned(void);
