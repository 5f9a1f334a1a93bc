// What the Windows startup needs of the glue, beside glue.h.
#pragma once

// Takes the standard handles as they are at the start and installs the
// console control handler.  Runs before main, and before any file opens.
void windows_start(void);

// Whether the program runs alone on a console of its own, as when started
// from Explorer, reading names from that console.
bool started_alone(void);

// Asks for a key on the console, and waits for it.
void wait_for_key(void);
