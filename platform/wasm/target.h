// What the files of the page's target share among themselves, beside
// glue.h: the codes of its own and how a failure is noted.
#pragma once

#include "../glue.h"
#include "names.h"

// Codes of this target's own, as sys_error() gives them.
enum {
    NO_FILE = 1,
    NO_PATH,
    IS_FOLDER,
    IS_DEVICE,
    READ_ONLY,
    UNREADABLE,
    CHANGED,
    NO_MEMORY,
    NO_OUTPUT,
    IS_LANDSCAPE,
};

// Makes code the latest failure; yields -1.
long failed(int code);

// Makes code the latest failure of opening name, which led to t, with
// what to do about a missing folder of a file to create.  Yields NO_HANDLE.
sys_handle fail_open(const char *name, const NameTarget &t, int code, bool creating);

// Ends the run here if the user has asked it to stop (interrupt.cpp).
void take_stop(void);
