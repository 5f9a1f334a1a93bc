// The page's module under node as the case table's runners start it and
// word it.
#include "wasm_runner.h"

// A folder picked in a browser may hold long names and two names that
// differ only by case, as the disk holds them; node takes a long command
// line.
const unsigned wasm_has =
    NEEDS_LONG_NAMES | NEEDS_CASE_SENSITIVE_FS | NEEDS_NINE_PORTS | NEEDS_LONG_COMMAND_LINE;

// Why the module cannot run here, or "".
std::string wasm_unable(const std::string &node)
{
    if (std::string(SPRITEPACK_WASM).empty())
        return "spritepack.wasm is not built here";
    if (node.empty())
        return "node is not installed";
    return "";
}

// The page's short words, and its advice for a missing landscape folder.
std::string wasm_line(const Said &s)
{
    const char *words = "(no words of the page)";
    switch (s.why) {
    case Why::None: words = ""; break;
    case Why::NoFile: words = "file not found"; break;
    case Why::NoPath:
    case Why::NotFolder: words = "path not found"; break;
    case Why::Folder: words = "is a folder"; break;
    case Why::Device: words = "is a device"; break;
    case Why::ReadOnly: words = "file is read-only"; break;
    case Why::Landscape: words = "is the landscape file"; break;
    case Why::IoError: words = "the browser cannot read it"; break;
    default: break;
    }
    std::string all = words;
    if (s.about == About::OpenLandscape && s.why == Why::NoPath)
        all += "; drive D: is the folder D of the chosen folder, which must hold DISK\\VELDOR";
    return said_line(s, all, Escapes::Utf8);
}

Child wasm_child(const Case &c, const std::string &dir, const std::string &node,
                 const std::vector<std::string> &env)
{
    Child ch;
    ch.argv = {node, RUN_JS, SPRITEPACK_WASM};
    for (const std::string &word : arguments(c))
        ch.argv.push_back(word);
    ch.dir = dir;
    ch.env = env;
    ch.input = c.input;
    return ch;
}
