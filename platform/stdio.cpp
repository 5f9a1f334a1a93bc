// Buffered streams over the target's handles.  A stream is a handle, a
// direction, a sticky error flag and, for writing, a buffer that goes out in
// large blocks.  Reads go straight into the caller's memory, since the
// program reads each sprite file once, in one piece.
#include "glue.h"
#include "platform.h"

enum { STREAMS = 2, BUFFER = 8192 };

struct Stream {
    int handle;
    bool in_use;
    bool writing;
    bool failed;
    unsigned pending;
    unsigned char buf[BUFFER];
};

// The program never holds more than the landscape file and one sprite file.
static Stream streams[STREAMS];

static const char *stream_why;

Stream *stream_open(const char *path, const char *mode)
{
    Stream *s = nullptr;
    for (Stream &t : streams)
        if (!t.in_use) {
            s = &t;
            break;
        }
    if (!s) {
        stream_why = "no stream free";
        return nullptr;
    }
    bool writing = mode[0] == 'w';
    if (!writing && mode[0] != 'r') {
        stream_why = "bad open mode";
        return nullptr;
    }
    int handle = sys_open(path, writing);
    if (handle < 0) {
        stream_why = sys_why();
        return nullptr;
    }
    s->handle = handle;
    s->in_use = true;
    s->writing = writing;
    s->failed = false;
    s->pending = 0;
    return s;
}

size_t stream_read(void *data, size_t size, size_t count, Stream *s)
{
    if (!s || s->writing || size == 0)
        return 0;
    unsigned char *p = static_cast<unsigned char *>(data);
    size_t want = size * count, got = 0;
    while (got < want) {
        long n = sys_read(s->handle, p + got, want - got);
        if (n <= 0) {
            if (n < 0)
                s->failed = true;
            break;
        }
        got += n;
    }
    return got / size;
}

static bool flush(Stream *s)
{
    if (s->pending && !s->failed &&
        sys_write(s->handle, s->buf, s->pending) != static_cast<long>(s->pending)) {
        s->failed = true;
        stream_why = sys_why();
    }
    s->pending = 0;
    return !s->failed;
}

size_t stream_write(const void *data, size_t size, size_t count, Stream *s)
{
    if (!s || !s->writing || s->failed || size == 0)
        return 0;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    size_t left = size * count;
    while (left) {
        if (s->pending == BUFFER && !flush(s))
            return 0;
        size_t n = BUFFER - s->pending;
        if (n > left)
            n = left;
        for (size_t i = 0; i < n; i++)
            s->buf[s->pending + i] = p[i];
        s->pending += n;
        p += n;
        left -= n;
    }
    return count;
}

int stream_error(Stream *s) { return !s || s->failed; }

int stream_close(Stream *s)
{
    if (!s)
        return -1;
    bool ok = !s->writing || flush(s);
    if (sys_close(s->handle) != 0) {
        if (ok)
            stream_why = sys_why();
        ok = false;
    }
    s->in_use = false;
    return ok && !s->failed ? 0 : -1;
}

const char *why_failed(void) { return stream_why ? stream_why : "unknown error"; }

void warn(const char *text, const char *arg, const char *why)
{
    char line[256];
    unsigned n = 0;
    const char *parts[] = {"spritepack: ", text, arg, why ? ": " : nullptr, why};
    for (const char *part : parts)
        for (; part && *part && n < sizeof line - 1; part++)
            line[n++] = *part;
    line[n++] = '\n';
    sys_write_stderr(line, n);
}
