// The command line, which each target's start code hands over before main
// runs.  The program reads none: without this, every guess at help would
// empty the landscape file and then wait for names in silence.
#pragma once

// Acts on the words of the command line, the program's own name not among
// them: no word lets the run go on, and the result is -1.  Otherwise the
// usage or the version goes to standard output, or a diagnostic to
// standard error, before anything is opened, and the result is the status
// to end with.
int take_options(int count, char *const words[]);

// Writes the usage to standard output.
void show_usage(void);

// Splits a command line in place into at most most words, as the C library
// splits one: words between blanks and tabs, where double quotes keep
// blanks and go.  Yields the count.
int split_words(char *line, char *words[], int most);
