// What the files of the DOS target share among themselves, beside glue.h:
// the codes of its own.  The target is built as one unit, so that what its
// headers make inline costs no call.
#pragma once

#include "../glue.h"

// Codes of this target's own, beside DOS's error codes.  A fault that the
// critical-error handler saw is CRITICAL with DOS's code for it.
enum {
    CRITICAL = 0x100,
    IS_DEVICE = 0x200,
    DISK_FULL,
    IS_FOLDER,
    READ_ONLY_FILE,
    NO_FOLDER,
    IS_LANDSCAPE,
};
