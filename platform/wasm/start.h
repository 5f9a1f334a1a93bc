// What the entry tells the glue of the run that the page asked for.
#pragma once

// The page makes the landscape file's folders when the chosen folder lacks
// them, as a folder picker shows no empty folder.
extern bool making_folders;
