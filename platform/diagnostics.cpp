// The diagnostic writer: each problem is one line on standard error, and
// having had one fails the run.
#include "glue.h"
#include "platform.h"
#include "text.h"

static bool any_warning;

int warned(void) { return any_warning; }

// A line goes out in one write when it fits the buffer, so that runs
// sharing a pipe do not mix their lines (a pipe keeps writes of 512 bytes
// whole); a longer one goes out in pieces and still ends in one line end.
static char line[512];
static unsigned line_len;

static void put_char(char c)
{
    if (line_len == sizeof line) {
        sys_write_stderr(line, line_len);
        line_len = 0;
    }
    line[line_len++] = c;
}

static void put_hex(unsigned char c)
{
    static const char hex[] = "0123456789abcdef";
    put_char('\\');
    put_char('x');
    put_char(hex[c >> 4]);
    put_char(hex[c & 15]);
}

// The length of the well-formed UTF-8 character that starts at p, or 0.
// It looks no further than the first byte that cannot belong to it, so a
// string's terminating zero ends the look.
static unsigned utf8_length(const unsigned char *p)
{
    unsigned n = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 ? 2 : 0;
    if (p[0] > 0xF4)
        return 0;
    for (unsigned i = 1; i < n; i++)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    // Overlong forms, surrogates and code points beyond U+10FFFF.
    if ((p[0] == 0xE0 && p[1] < 0xA0) || (p[0] == 0xED && p[1] >= 0xA0) ||
        (p[0] == 0xF0 && p[1] < 0x90) || (p[0] == 0xF4 && p[1] >= 0x90))
        return 0;
    return n;
}

// Whether the n bytes at p, one character, could break the line, drive the
// terminal or hide themselves there: control bytes everywhere, and, as the
// target's terminal takes them, the C1 controls and the invisible U+FEFF.
static bool hidden(const unsigned char *p, unsigned n)
{
    if (p[0] < 0x20 || p[0] == 0x7F)
        return true;
    if (sys_escapes == SHOW_HIGH_BYTES)
        return false;
    if (n == 2)
        return p[0] == 0xC2 && p[1] < 0xA0;
    if (n == 3)
        return p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;
    return n == 1 && sys_escapes == ESCAPE_C1_BYTES && p[0] >= 0x80 && p[0] < 0xA0;
}

// A name or a setting is shown so that the user sees what differs from what
// they typed: each hidden byte as \xHH.
static void put_text(const char *text)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (p && *p) {
        unsigned n = sys_escapes == SHOW_HIGH_BYTES ? 1 : utf8_length(p);
        if (n == 0)
            n = 1;
        bool escape = hidden(p, n);
        for (unsigned i = 0; i < n; i++, p++)
            escape ? put_hex(*p) : put_char(static_cast<char>(*p));
    }
}

void warn(const char *text, const char *arg, const char *why)
{
    any_warning = true;
    put_text("spritepack: ");
    put_text(text);
    put_text(arg);
    if (why) {
        put_text(": ");
        put_text(why);
    }
    for (const char *end = sys_line_end; *end; end++)
        put_char(*end);
    sys_write_stderr(line, line_len);
    line_len = 0;
}

// The last line of an interrupted run goes out in a buffer of its own, as
// the run may stand inside a diagnostic whose line is half made.
void end_interrupted(void)
{
    stream_close_all();
    any_warning = true;
    static char said[40];
    unsigned n = append(said, 0, sizeof said, "spritepack: interrupted");
    sys_write_stderr_at_once(said, append(said, n, sizeof said, sys_line_end));
    sys_end_interrupted();
}
