// The landscape file among the sprite files on Linux: a names list that
// names it, under any name or link, is a mistake, whose record would be
// whatever of the file had reached the disk.
#pragma once

// The landscape file is open as fd.
void keep_landscape(int fd);

// Whether fd, a file just opened, is the landscape file.
bool is_landscape(int fd);
