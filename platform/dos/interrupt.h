// Ctrl-C and Ctrl-Break on DOS, held back where a run must not end, and
// taken at the start of the next call of the glue.
#pragma once

#include "target.h"

// A Ctrl-C that comes while a write and its cut back, or a diagnostic, are
// under way would end the run in the middle of them, with part of an item
// in the file or a line said twice; the INT 23h handler (interrupt.cpp)
// leaves it waiting while holding_break is set, and it is taken at the
// start of the next call.
extern "C" volatile unsigned char holding_break, break_waiting;
void take_waiting_break();

// Takes a Ctrl-C that waits: the run ends here.  Costs a test when none
// waits, as every call makes it.
[[gnu::always_inline]] inline void take_break()
{
    if (break_waiting)
        take_waiting_break();
}
