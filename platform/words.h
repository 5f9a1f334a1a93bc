// The word reader behind read_word(), over any source of bytes, so that a
// test or a fuzzer can feed it without a process of its own.
#pragma once

#include <stddef.h>

struct TextInput {
    long (*fill)(void *buf, unsigned n); // as sys_read_stdin
    unsigned char *buf;                  // size + 1 bytes: the reader keeps a byte behind the text
    unsigned size, pos, len;
    bool ended;   // a Ctrl-Z, a read error or the end: nothing more is read
    bool failed;  // a read error ended it, and has not been reported yet
    bool started; // the first bytes have been looked at for a byte-order mark
};

// read_word() on in: WORD_READ, WORD_TOO_LONG, WORD_FAILED, WORD_END or, at
// the start of UTF-16 text, WORD_REFUSED, which it leaves to the caller to say.
int next_word(TextInput &in, char *word, size_t size);

