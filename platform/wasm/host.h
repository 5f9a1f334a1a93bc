// What the page gives the module: the chosen folders as listings, the bytes
// of their files, standard input, and a place for what the run writes.  The
// page decides nothing about names; it lists a folder, and opens the entry
// that the module picked by its index in that listing.
#pragma once

#define HOST(name) __attribute__((import_module("spritepack"), import_name(#name)))

// The chosen folder, where names without a drive start and drives are found.
enum { HOST_ROOT = 0 };

// Kinds of entry in a listing.
enum { HOST_FILE = 1, HOST_FOLDER = 2, HOST_READ_ONLY_FILE = 3 };

extern "C" {
// Writes the words of the command line, each ended by a zero byte, into
// buf; yields their count.  Words that do not fit in size bytes are given
// as one empty word, which no option matches, never as none.
HOST(args) int host_args(char *buf, unsigned size);

// Moves up to n bytes of standard input to buf: the count, 0 at its end.
HOST(stdin_read) int host_stdin_read(void *buf, unsigned n);

HOST(stderr_write) void host_stderr_write(const char *text, unsigned n);

// Yields 0, or -1 when the bytes could not be taken.
HOST(stdout_write) int host_stdout_write(const char *text, unsigned n);

// Writes the listing of a folder into buf, when it fits in size bytes:
// for each entry its kind, its name's length in two bytes, low first, and
// the name in UTF-8.  Yields the listing's length either way.  Entries keep
// their index for the whole run; a new one goes at the end.
HOST(folder_list) unsigned host_folder_list(int folder, void *buf, unsigned size);

// The folder that is entry index of folder.
HOST(folder_of) int host_folder_of(int folder, unsigned index);

// Adds an empty folder named by n bytes at name; yields it, or -1.
HOST(folder_make) int host_folder_make(int folder, const char *name, unsigned n);

// Opens a file for reading.  Yields a handle of 0 or more, or -1.
HOST(file_open) int host_file_open(int folder, unsigned index);

// Opens entry index for writing, emptied, or with index -1 makes a new file
// named by n bytes at name.  Yields a handle, or -1.
HOST(file_create) int host_file_create(int folder, int index, const char *name, unsigned n);

// Both yield the count moved, or -1 when the page cannot read the file or
// hold the bytes; a read yields -2 when the file changed after the folder was
// chosen, which the browser then no longer reads.  A write moves all n bytes
// or none.
enum { HOST_FILE_CHANGED = -2 };
HOST(file_read) int host_file_read(int handle, void *buf, unsigned n);
HOST(file_write) int host_file_write(int handle, const void *buf, unsigned n);

HOST(file_close) void host_file_close(int handle);

// For the page's picture of the result: a sprite file's open is tried for
// the name of n bytes, and then the file gave so many bytes in all before it
// was closed.  A failed open is told by its diagnostic.
// Nonzero once the user has asked the run to stop.
HOST(stop_asked) int host_stop_asked(void);

// Ends the run with status, at once: the page unwinds the module and
// returns status from its export.
[[noreturn]] HOST(exit) void host_exit(int status);

HOST(sprite_named) void host_sprite_named(const char *name, unsigned n);
HOST(sprite_read) void host_sprite_read(unsigned bytes);
}
