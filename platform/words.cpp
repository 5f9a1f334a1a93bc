// The word reader: "%s" on standard input in text mode, shared by every
// target over sys_read_stdin.
#include "glue.h"
#include "platform.h"

static unsigned char input[512];
static unsigned pos, len;
static bool ended; // a Ctrl-Z, a read error or the end: nothing more is read

// The next byte of text without taking it, or -1 at the end of the input.
// Carriage returns vanish here, so no later rule ever sees one.
static int peek()
{
    for (;;) {
        if (ended)
            return -1;
        if (pos == len) {
            long n = sys_read_stdin(input, sizeof input);
            if (n <= 0) {
                ended = true;
                return -1;
            }
            pos = 0;
            len = n;
        }
        unsigned char c = input[pos];
        if (c == 0x1A) {
            ended = true;
            return -1;
        }
        if (c != '\r')
            return c;
        pos++;
    }
}

static bool separates(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == 0;
}

int read_word(char *buf, size_t size)
{
    int c;
    while ((c = peek()) >= 0 && separates(c))
        pos++;
    if (c < 0)
        return WORD_END;
    size_t n = 0;
    bool cut = false;
    for (; c >= 0 && !separates(c); c = peek()) {
        if (n < size - 1)
            buf[n++] = static_cast<char>(c);
        else
            cut = true;
        pos++;
    }
    buf[n] = 0;
    return cut ? WORD_TOO_LONG : WORD_READ;
}
