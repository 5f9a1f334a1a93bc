// The DOS name mapping fed arbitrary names on drive D:, which is mapped to
// a small tree of the fuzzer's own; no other drive is mapped, and ".." never
// climbs above a drive's folder, so no name reaches outside the tree.  The
// walk refuses what the name layer refuses; a name that resolves keeps the
// parts the name layer reads, each equal to its long spelling or its 8.3
// form ignoring case, and a name said to exist does exist; where the quick
// first try finds an entry, it is the walk's.  The tree goes when the run
// ends.
#include "dosname.h"
#include "dospath.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

static char tree[] = "/tmp/fuzz-names-XXXXXX";

static std::string fold(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Whether path, below the tree, is the parsed name's parts, each in its
// long spelling or its 8.3 form, ignoring case.
static bool spells(const std::string &path, const DosName &n)
{
    std::string rest = path.substr(sizeof tree - 1);
    size_t at = 0;
    for (unsigned i = 0; i < n.count; i++) {
        if (at >= rest.size() || rest[at] != '/')
            return false;
        size_t end = rest.find('/', at + 1);
        std::string part = rest.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        at = end == std::string::npos ? rest.size() : end;
        const DosPart &p = n.parts[i];
        if (fold(part) != fold(std::string(p.name, p.len)) &&
            (!p.short_len || fold(part) != fold(std::string(p.short_name, p.short_len))))
            return false;
    }
    return at == rest.size();
}

static int remove_entry(const char *path, const struct stat *, int, FTW *) { return remove(path); }

static void remove_tree() { nftw(tree, remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

static void unmap_other_drives()
{
    std::vector<std::string> mapped;
    for (char **e = environ; *e; e++)
        if (std::string(*e).rfind("DOS_DRIVE_", 0) == 0)
            mapped.push_back(std::string(*e).substr(0, std::string(*e).find('=')));
    for (const std::string &name : mapped)
        unsetenv(name.c_str());
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!mkdtemp(tree))
        abort();
    atexit(remove_tree);
    const char *folders[] = {"DISK", "DISK/VELDOR", "Sub", "sub", "x", "disk"};
    for (const char *f : folders)
        mkdir((std::string(tree) + "/" + f).c_str(), 0755);
    const char *files[] = {"Ab", "aB", "Sub/File.SPR", "sub/file.spr", "DISK/a.spr", "x/y", "Disk"};
    for (const char *f : files)
        close(creat((std::string(tree) + "/" + f).c_str(), 0644));
    symlink(".", (std::string(tree) + "/sub/loop").c_str());
    unmap_other_drives();
    setenv("DOS_DRIVE_D", tree, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string rest(reinterpret_cast<const char *>(data), size);
    rest = rest.c_str(); // a name ends at its first zero byte
    std::string name = "D:" + rest;
    dos_recheck();
    DosTarget t = find_dos_name(name.c_str());
    static DosName n;
    int refused = parse_dos_name(name.c_str(), &n);
    // A device or a wildcard in a folder that is not there is a missing path.
    bool folder_missing = (refused == DOS_IS_DEVICE || refused == DOS_WILDCARD) && !t.refused &&
                          (t.error || !t.exists);
    if (t.refused != refused && !folder_missing)
        abort(); // the walk reads the name otherwise than the name layer
    if (t.refused)
        return 0;
    std::string path = t.path;
    if (path.compare(0, sizeof tree - 1, tree) != 0)
        abort(); // outside the tree
    if (t.error == 0 && !spells(path, n))
        abort();
    struct stat st;
    if (t.exists && lstat(t.path, &st) != 0)
        abort();
    // Where the quick first try opens a file, the walk finds the same entry.
    struct stat walked;
    bool found = t.exists && stat(t.path, &walked) == 0;
    DosTarget q = quick_dos_name(name.c_str());
    if (q.path && stat(q.path, &st) == 0 &&
        (!found || st.st_dev != walked.st_dev || st.st_ino != walked.st_ino))
        abort();
    return 0;
}
