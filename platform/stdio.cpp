// Buffered streams over the target's handles.  A stream is a handle, a
// direction, a sticky error flag and, for writing, a buffer that goes out in
// large blocks of whole items.  Reads go straight into the caller's memory,
// since the program reads each sprite file once, in one piece; so only one
// buffer exists, for the one stream that writes.
#include "glue.h"
#include "platform.h"

enum { STREAMS = 2 };

// Declared here, as a freestanding target has no header for it: there it
// is libc.cpp's, which moves whole words, where the builtin would move the
// record a byte at a time.
extern "C" void *memcpy(void *to, const void *from, size_t n);

struct Stream {
    sys_handle handle;
    bool in_use;
    bool writing;
    bool failed;
    unsigned item;    // the size of the items now pending
    unsigned pending; // bytes in the write buffer, always whole items
};

// The program never holds more than the landscape file and one sprite file.
static Stream streams[STREAMS];
static bool write_buf_taken;

// Why the latest failure happened: a code of the target's, or one of the
// streams' own below zero.
enum { BAD_MODE = -1, NO_STREAM = -2 };
static int failure;

void note_failure(int code) { failure = code; }

static Stream *free_stream(bool writing)
{
    if (writing && write_buf_taken)
        return nullptr;
    for (Stream &t : streams)
        if (!t.in_use)
            return &t;
    return nullptr;
}

Stream *stream_open(const char *path, const char *mode)
{
    bool writing = mode[0] == 'w';
    if (!writing && mode[0] != 'r') {
        failure = BAD_MODE;
        return nullptr;
    }
    Stream *s = free_stream(writing);
    if (!s) {
        failure = NO_STREAM;
        return nullptr;
    }
    sys_handle handle = sys_open(path, writing);
    if (handle == NO_HANDLE) {
        failure = sys_error();
        return nullptr;
    }
    *s = Stream{handle, true, writing, false, 0, 0};
    write_buf_taken |= writing;
    return s;
}

size_t stream_read(void *data, size_t size, size_t count, Stream *s)
{
    if (!s || s->writing || size == 0)
        return 0;
    unsigned char *p = static_cast<unsigned char *>(data);
    size_t want = size * count, got = 0;
    while (got < want) {
        size_t asked = want - got;
        if (asked > SYS_MAX_TRANSFER)
            asked = SYS_MAX_TRANSFER;
        long n = sys_read(s->handle, p + got, asked);
        if (n <= 0) {
            if (n < 0) {
                s->failed = true;
                failure = sys_error();
            }
            break;
        }
        got += n;
        // A file that yields less than asked is at its end; a FIFO or a
        // device has given what it holds now.  Asking again would cost a
        // call that yields nothing.
        if (static_cast<size_t>(n) < asked)
            break;
    }
    return got / size;
}

// Hands n bytes of whole items to the file, which keeps whole items only.
static bool write_items(Stream *s, const unsigned char *p, unsigned long n)
{
    if (s->failed)
        return false;
    if (sys_write(s->handle, p, n, s->item) == static_cast<long>(n))
        return true;
    s->failed = true;
    failure = sys_error();
    return false;
}

static bool flush(Stream *s)
{
    bool ok = s->pending == 0 || write_items(s, sys_write_buffer, s->pending);
    s->pending = 0;
    return ok;
}

size_t stream_write(const void *data, size_t size, size_t count, Stream *s)
{
    if (!s || !s->writing || s->failed || size == 0 || size > sys_write_buffer_size)
        return 0;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    if (size != s->item && !flush(s))
        return 0;
    s->item = size;
    for (size_t i = 0; i < count; i++, p += size) {
        if (s->pending + size > sys_write_buffer_size && !flush(s))
            return i;
        memcpy(sys_write_buffer + s->pending, p, size);
        s->pending += size;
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
            failure = sys_error();
        ok = false;
    }
    s->in_use = false;
    if (s->writing)
        write_buf_taken = false;
    return ok && !s->failed ? 0 : -1;
}

void stream_close_all(void)
{
    for (Stream &s : streams)
        if (s.in_use)
            stream_close(&s);
}

const char *why_failed(void)
{
    switch (failure) {
    case 0: return "unknown error";
    case BAD_MODE: return "bad open mode";
    case NO_STREAM: return "no stream free";
    default: return sys_message(failure);
    }
}
