// What the Windows startup needs of the glue, beside glue.h.
#pragma once

// Takes the standard handles as they are at the start and installs the
// console control handler.  Runs before main, and before any file opens.
void windows_start(void);
