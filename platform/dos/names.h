// DOS names as the program hands them to DOS (names.cpp).
#pragma once

#include "target.h"

// The name that DOS is given.
extern char dos_name[128];

// Puts name in dos_name as DOS is to be given it; false, with the error
// noted, for a name that DOS finds no file by.
bool for_dos(const char *name);

// The landscape file, whose name is in dos_name, has been created; and
// whether the file that dos_name names now is that one.
void keep_landscape();
bool is_landscape();
