// How the case table's runners start the page's module under node on a
// case, as the page runs it (wasm_run.js), and how it words each line: for
// its own test and for the random run.
#pragma once

#include "cases.h"
#include "fixture.h"
#include "process.h"

#include <string>
#include <vector>

// What a folder picked in a browser meets of the table's needs.
extern const unsigned wasm_has;

// Why the module cannot run here, or "".
std::string wasm_unable(const std::string &node);

// The line in which the page's module says s.
std::string wasm_line(const Said &s);

// The run of the module on c, laid out in dir, by node, as the page starts
// a run with env.
Child wasm_child(const Case &c, const std::string &dir, const std::string &node,
                 const std::vector<std::string> &env = {});
