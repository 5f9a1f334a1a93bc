// The word reader: "%s" on standard input in text mode, shared by every
// target over sys_read_stdin.
#include "words.h"

#include "glue.h"
#include "platform.h"

// The byte kept behind the text in the buffer.  It is no word byte, so a
// scan for the end of a word needs no test for the end of the text.
enum { STOP = 0 };

// Every byte above ' ' is part of a word.  Of the others, these end a run
// of word bytes: a separator (GAP: the zero byte, tab, line feed, vertical
// tab, form feed and space) ends the word, a carriage return vanishes and a
// Ctrl-Z ends the input.
enum Kind : unsigned char { PART, GAP, CR, CTRL_Z };
static const unsigned char low_kind[' ' + 1] = {
    GAP,  PART, PART, PART, PART,   PART, PART, PART, PART, GAP,  GAP,
    GAP,  GAP,  CR,   PART, PART,   PART, PART, PART, PART, PART, PART,
    PART, PART, PART, PART, CTRL_Z, PART, PART, PART, PART, PART, GAP};

// Reads more text into the buffer behind its first at bytes.  Yields false
// at the end of the input, which a read error or the end of the text makes
// for good.
[[gnu::noinline]] static bool read_more(TextInput &in, unsigned at)
{
    if (in.ended)
        return false;
    long n = in.fill(in.buf + at, in.size - at);
    if (n <= 0) {
        in.ended = true;
        in.failed = n < 0;
        n = 0;
    }
    in.len = at + n;
    in.buf[in.len] = STOP;
    return n > 0;
}

enum Mark { NO_MARK, UTF8_MARK, UTF16_MARK, MAYBE_MARK };

// How many of the first bytes tell UTF-16 text without a mark: 16 letters.
static const unsigned LOOK = 32;

// Whether the first n bytes are UTF-16 text without a mark, whose high byte
// is zero (at one = 1, little-endian; 0, big-endian) in most letters of a
// names list, where plain text has at most one zero byte between names.
static bool utf16_text(const unsigned char *p, unsigned n, unsigned one)
{
    unsigned letters = (n < LOOK ? n : LOOK) / 2, zero = 0;
    for (unsigned i = 0; i < letters; i++)
        zero += p[2 * i + one] == 0 && p[2 * i + 1 - one] != 0;
    return 4 * zero > 3 * letters;
}

// What the first n bytes of the input say of a byte-order mark, or of UTF-16
// text without one, which a first letter with one zero byte begins; one
// byte alone may begin either.  Once the input has ended, the bytes say all
// there is, and so do those before a Ctrl-Z, which ends the input where it
// stands.
static Mark mark_of(const unsigned char *p, unsigned n, bool ended)
{
    static const unsigned char utf8[] = {0xEF, 0xBB, 0xBF};
    unsigned before = 0;
    while (before < n && p[before] != 0x1A)
        before++;
    if (before < n) {
        n = before;
        ended = true;
    }
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF)))
        return UTF16_MARK;
    if (n >= 2 && (p[0] == 0) != (p[1] == 0)) {
        if (n < LOOK && !ended)
            return MAYBE_MARK;
        return utf16_text(p, n, p[1] == 0) ? UTF16_MARK : NO_MARK;
    }
    for (unsigned i = 0; i < n && i < 3; i++)
        if (p[i] != utf8[i])
            return n == 1 && !ended ? MAYBE_MARK : NO_MARK;
    return n >= 3 ? UTF8_MARK : ended ? NO_MARK : MAYBE_MARK;
}

// Reads the first bytes until they show whether a mark begins the input, or
// UTF-16 text without one: bytes that could still be either are waited
// for, as a typed line never starts with them and a file hands over its
// first bytes at once.  Yields false for UTF-16 text.
static bool start(TextInput &in)
{
    in.started = true;
    Mark m;
    while ((m = mark_of(in.buf, in.len, in.ended)) == MAYBE_MARK)
        read_more(in, in.len);
    if (m == UTF8_MARK)
        in.pos = 3;
    if (m != UTF16_MARK)
        return true;
    in.ended = true;
    in.pos = in.len;
    return false;
}

// The first byte at or after p that ends a run of word bytes.  The STOP
// byte ends every run at the end of the text.
static const unsigned char *run_end(const unsigned char *p)
{
    while (*p > ' ' || low_kind[*p] == PART)
        do
            p++;
        while (*p > ' ');
    return p;
}

// Appends the run of word bytes from run to end at w, keeping only what
// fits in the room left.
static void take(char *&w, size_t &room, bool &cut, const unsigned char *run,
                 const unsigned char *end)
{
    size_t k = end - run;
    if (k > room) {
        k = room;
        cut = true;
    }
    __builtin_memcpy(w, run, k);
    w += k;
    room -= k;
}

int next_word(TextInput &in, char *word, size_t size)
{
    if (!in.started && !start(in))
        return WORD_REFUSED;
    const unsigned char *p = in.buf + in.pos;
    char *w = word;
    size_t room = size - 1; // beside the terminating zero
    bool found = false, cut = false;
    // Each turn takes a run of word bytes, which may be empty, and the byte
    // that ends it.  The separator after the word is taken with it: the
    // next word would only skip it.
    for (;;) {
        const unsigned char *run = p;
        p = run_end(p);
        if (p != run) {
            take(w, room, cut, run, p);
            found = true;
        }
        unsigned char kind = low_kind[*p];
        if (kind == GAP && p != in.buf + in.len) {
            p++;
            if (found)
                break;
        } else if (kind == CR) {
            if (*++p == '\n' && found) {
                p++; // the common line end, taken at once
                break;
            }
        } else if (kind == CTRL_Z) {
            in.ended = true; // it stays, and ends every later call
            break;
        } else if (read_more(in, 0)) {
            p = in.buf;
        } else {
            p = in.buf + in.len;
            break;
        }
    }
    in.pos = p - in.buf;
    if (!found) {
        if (!in.failed)
            return WORD_END;
        in.failed = false;
        return WORD_FAILED;
    }
    *w = 0;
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

static unsigned char stdin_buf[512 + 1];
static TextInput standard_input = {fill_stdin, stdin_buf, sizeof stdin_buf - 1, 0, 0, false,
                                   false,      false};

int read_word(char *word, size_t size)
{
    int r = next_word(standard_input, word, size);
    if (r == WORD_FAILED)
        note_failure(stdin_error);
    if (r == WORD_REFUSED)
        warn("standard input is UTF-16 text; save the names list as plain text", nullptr, nullptr);
    return r;
}
