// The DOS name mapping of the Linux target driven by a script of steps, as
// a run drives it: folders and files made, removed, renamed and shut to
// listing in a tree of the script's own, the index's bound changed, more
// input read, and names opened for reading.  Each name's answer is checked
// against a walk of the tree that keeps nothing from one name to the next.
// Every string of bytes is a script, so that a fuzzer can write them too.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// Plays the script in a fresh tree below TMPDIR (or /tmp), with drive X:
// mapped to a folder of it and a folder of it as the current directory;
// the tree goes, and the current directory is put back, when it is done.
// Names never reach outside the tree.  Yields "" when every answer agreed
// with the walk, else the step that differed and the steps before it.
std::string play_index_script(const uint8_t *script, size_t n);
