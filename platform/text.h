// Strings put together in buffers of a fixed size, for the targets without
// a C library as for the others.  Nothing here overruns a buffer: what does
// not fit is left out, and the result always ends in a zero byte.
#pragma once

// The length of s, for the targets without strlen().
unsigned length_of(const char *s);

// Copies s into out from at on, out holding size bytes, and yields where
// the copy ends.
unsigned append(char *out, unsigned at, unsigned size, const char *s);

// Writes the words, up to a null, one after the other into out, which
// holds size bytes, and yields the length.
unsigned join(char *out, unsigned size, const char *const words[]);

// The setting that maps drive X (upper case) to a folder, DOS_DRIVE_X.
struct DriveVariable {
    char name[12];
};
DriveVariable drive_variable(char drive);
