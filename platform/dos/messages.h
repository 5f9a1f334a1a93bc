// The words of the DOS target's failures (messages.cpp).
#pragma once

#include "target.h"

// The create of dos_name found no path: its words say what to do about it.
void advise();
