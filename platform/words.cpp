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
        if (in.pos == in.len) {
            if (in.ended)
                return -1;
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
            in.pos = in.len; // nothing behind it is read
            return -1;
        }
        if (c != '\r')
            return c;
        in.pos++;
    }
}

enum Mark { NO_MARK, UTF8_MARK, UTF16_MARK, MAYBE_MARK };

// What the first n bytes of the input say of a byte-order mark.
static Mark mark_of(const unsigned char *p, unsigned n)
{
    static const unsigned char utf8[] = {0xEF, 0xBB, 0xBF};
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF)))
        return UTF16_MARK;
    for (unsigned i = 0; i < n && i < 3; i++)
        if (p[i] != utf8[i])
            return n == 1 && (p[0] == 0xFF || p[0] == 0xFE) ? MAYBE_MARK : NO_MARK;
    return n >= 3 ? UTF8_MARK : MAYBE_MARK;
}

// Reads the first bytes until they show whether a mark begins the input:
// one that could still be a mark is waited for, as a typed line never
// starts with one and a file hands over its first bytes at once.  Yields
// false for UTF-16 text.
static bool start(TextInput &in)
{
    in.started = true;
    Mark m;
    while ((m = mark_of(in.buf, in.len)) == MAYBE_MARK) {
        long n = in.fill(in.buf + in.len, in.size - in.len);
        if (n <= 0) {
            in.ended = true;
            in.failed = n < 0;
            break;
        }
        in.len += n;
    }
    if (m == UTF8_MARK)
        in.pos = 3;
    if (m != UTF16_MARK)
        return true;
    in.ended = true;
    in.pos = in.len;
    return false;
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
    if (!in.started && !start(in))
        return WORD_REFUSED;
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
static TextInput standard_input = {fill_stdin, stdin_buf, sizeof stdin_buf, 0, 0,
                                    false, false, false};

int read_word(char *word, size_t size)
{
    int r = next_word(standard_input, word, size);
    if (r == WORD_FAILED)
        note_failure(stdin_error);
    if (r == WORD_REFUSED)
        warn("standard input is UTF-16 text; save the names list as plain text", nullptr, nullptr);
    return r;
}
