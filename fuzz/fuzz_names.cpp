// The DOS name mapping fed arbitrary names, in a small tree of its own.  A
// name that resolves keeps its own components, each equal to the name's
// ignoring case, and a name said to exist does exist.
#include "dospath.h"

#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

static std::string fold(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char dir[] = "/tmp/fuzz-names-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0)
        abort();
    const char *folders[] = {"D", "D/DISK", "D/DISK/VELDOR", "Sub", "sub", "x"};
    for (const char *f : folders)
        mkdir(f, 0755);
    const char *files[] = {"Ab", "aB", "Sub/File.SPR", "sub/file.spr", "D/DISK/a.spr", "x/y"};
    for (const char *f : files)
        close(creat(f, 0644));
    unsetenv("DOS_DRIVE_D");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string name(reinterpret_cast<const char *>(data), size);
    name = name.c_str(); // a name ends at its first zero byte
    // Names rooted at the host's / would wander the whole machine.
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return 0;
    DosName n = parse_dos_name(name.c_str());
    HostPath p = resolve_dos_name(n);
    std::string literal = literal_path(n);
    if (p.error == 0 && fold(p.path) != fold(literal.empty() ? "." : literal))
        abort();
    struct stat st;
    if (p.exists && lstat(p.path.c_str(), &st) != 0)
        abort();
    return 0;
}
