// What the files of the Linux target share among themselves, beside glue.h:
// the codes of its own and the words of an open's failure.
#pragma once

#include "dospath.h"

// Codes of this target's own, beside errno's.  An open's failure carries
// OPENING, so that no other failure's code takes on its path and advice.
enum {
    READ_ONLY = 0x10000,
    DANGLING_LINK,
    NO_MEMORY,
    IS_STDIN,
    IS_STDOUT,
    IS_STDERR,
    IS_DEVICE,
    NO_READER,
    IS_LANDSCAPE,
    OPENING = 0x40000000,
};

// Makes err the latest failure, with no words of an open's; yields -1.
long failed(int err);

// Makes err the latest failure of opening name, which led to t, with the
// host path tried and, where a folder on the way is missing, what to do
// about it; creating tells that the file was to be created.  Yields -1.
int fail(const char *name, const DosTarget &t, int err, bool creating);

// The entry could only have been found by a listing that was refused.
int fail_listing(const DosTarget &t);
