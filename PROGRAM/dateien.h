// The sprite files and the landscape file, and the record that travels
// between them.
#pragma once

// The name of the current sprite file, written by the packing run.
extern char Name[27];

// Creates or empties the landscape file before the first name is read.
// Yields false when it cannot, which has been said.
bool OeffneLandschaft();

// Appends one 400-byte record for the sprite file in Name.  When oeffnen is
// false the file is not even tried, and the record repeats the last one.
void KopiereSatz(bool oeffnen);

// Writes out the landscape file and closes it: 0 when every byte reached
// it and the run had no problem to tell, otherwise -1.
int SchliesseLandschaft();
