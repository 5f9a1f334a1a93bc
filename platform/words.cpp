// The word reader: "%s" on standard input in text mode, shared by every
// target over sys_read_stdin.
#include "words.h"

#include "glue.h"
#include "platform.h"

// The next byte of text without taking it, or -1 at the end of the input.
// Carriage returns vanish here, so no later rule ever sees one.
static int peek(TextInput &in)
{
    for (;;) {
        if (in.ended)
            return -1;
        if (in.pos == in.len) {
            long n = in.fill(in.buf, in.size);
            if (n <= 0) {
                in.ended = true;
                in.failed = n < 0;
                return -1;
            }
            in.pos = 0;
            in.len = n;
        }
        unsigned char c = in.buf[in.pos];
        if (c == 0x1A) {
            in.ended = true;
            return -1;
        }
        if (c != '\r')
            return c;
        in.pos++;
    }
}

static bool separates(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == 0;
}

// A byte that is part of a word whatever surrounds it: no separator, no
// carriage return and no Ctrl-Z.
static bool plain(unsigned char c)
{
    return c > ' ' || !(separates(c) || c == '\r' || c == 0x1A);
}

int next_word(TextInput &in, char *word, size_t size)
{
    int c;
    while ((c = peek(in)) >= 0 && separates(c))
        in.pos++;
    if (c < 0) {
        if (!in.failed)
            return WORD_END;
        in.failed = false;
        return WORD_FAILED;
    }
    size_t n = 0;
    bool cut = false;
    // peek() has found a word byte; the plain bytes after it in the buffer
    // are taken in one go, and peek() is asked again only where a run ends.
    for (; c >= 0 && !separates(c); c = peek(in)) {
        do {
            if (n < size - 1)
                word[n++] = static_cast<char>(in.buf[in.pos]);
            else
                cut = true;
        } while (++in.pos < in.len && plain(in.buf[in.pos]));
    }
    word[n] = 0;
    return cut ? WORD_TOO_LONG : WORD_READ;
}

// A read error is reported only once the word that it cut off has been
// used, and opening that word may fail too; so its code is kept at once.
static int stdin_error;

static long fill_stdin(void *buf, unsigned n)
{
    long r = sys_read_stdin(buf, n);
    if (r < 0)
        stdin_error = sys_error();
    return r;
}

static unsigned char stdin_buf[512];
static TextInput standard_input = {fill_stdin, stdin_buf, sizeof stdin_buf, 0, 0, false, false};

int read_word(char *word, size_t size)
{
    int r = next_word(standard_input, word, size);
    if (r == WORD_FAILED)
        note_failure(stdin_error);
    return r;
}
