// Strings and arrays that grow in plain malloc'd memory, for the DOS name
// mapping of the Linux target.  Nothing here throws: a call that finds no
// memory yields false or null and leaves what it had as it was.
#pragma once

#include <stddef.h>

// Room for need items of size bytes in items, which has room for *cap.
// Yields the items, moved perhaps, or null with the items as they were.
void *grow_array(void *items, size_t *cap, size_t need, size_t size);

// A string that only grows; p is null until it first holds something, and
// then always ends in a zero.
struct Buf {
    char *p;
    size_t len, cap;
};

// Room for n more bytes and the zero.
bool buf_room(Buf &b, size_t n);

bool buf_add(Buf &b, const char *s, size_t n);
bool buf_set(Buf &b, const char *s, size_t n);
void buf_cut(Buf &b, size_t n);

inline const char *text(const Buf &b) { return b.p ? b.p : ""; }

// A host path as open(2) takes it: the empty path is the current directory.
inline const char *host(const Buf &path) { return path.len ? path.p : "."; }

// Adds a part to a host path, after a separator unless it ends in one.
bool path_add(Buf &path, const char *name, size_t n);
