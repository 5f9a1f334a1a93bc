/*
 * Turns a DOS name into a host path in two steps. Parsing picks the starting folder and settles
 * the dots without looking for the parts on disk; resolving then walks the parts from that folder,
 * swapping each for the host's spelling. The walk shares one table of folder listings across
 * calls, keyed by the host path built so far, so later names in the same folder reuse the listing.
 */
#include "dospath.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

namespace {

struct Folder {
    timespec mtime{};
    // Upper-cased name to every host spelling of it: "Grass.spr" and "GRASS.SPR" both sit under
    // "GRASS.SPR".
    std::unordered_map<std::string, std::vector<std::string>> by_fold;
};

std::unordered_map<std::string, Folder> folders;

std::string fold(std::string_view s)
{
    std::string f(s);
    for (char &c : f)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return f;
}

std::string join(const std::string &dir, std::string_view name)
{
    // An empty dir means the current directory; adding a slash to it would name the root instead.
    if (dir.empty())
        return std::string(name);
    std::string p = dir;
    if (p.back() != '/')
        p += '/';
    p += name;
    return p;
}

const char *host(const std::string &dir) { return dir.empty() ? "." : dir.c_str(); }

bool entry_exists(const std::string &path)
{
    struct stat st;
    // lstat counts a dangling symbolic link as an entry, just as a listing does.
    return lstat(path.c_str(), &st) == 0;
}

bool mtime_of(const std::string &dir, timespec *t)
{
    struct stat st;
    if (stat(host(dir), &st) != 0)
        return false;
    *t = st.st_mtim;
    return true;
}

// False when dir cannot be listed, as when it is missing or no folder.
bool load(const std::string &dir, Folder &f)
{
    f.by_fold.clear();
    f.mtime = {};
    // The time is taken first, so a change during the listing shows later.
    if (!mtime_of(dir, &f.mtime))
        return false;
    DIR *d = opendir(host(dir));
    if (!d)
        return false;
    while (dirent *e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..")
            f.by_fold[fold(name)].emplace_back(name);
    }
    closedir(d);
    return true;
}

const std::string *pick(const Folder &f, std::string_view comp)
{
    auto it = f.by_fold.find(fold(comp));
    if (it == f.by_fold.end())
        return nullptr;
    const std::vector<std::string> &names = it->second;
    for (const std::string &n : names)
        if (n == comp)
            return &n;
    // Taking the smallest keeps the choice independent of the order readdir yields.
    return &*std::min_element(names.begin(), names.end());
}

// The entry of dir that stands for comp, or "" when there is none.
std::string match(const std::string &dir, std::string_view comp)
{
    auto it = folders.find(dir);
    if (it == folders.end()) {
        // Until a folder has a listing, an exact spelling costs one lstat and leaves the table
        // alone.
        if (entry_exists(join(dir, comp)))
            return std::string(comp);
        it = folders.emplace(dir, Folder{}).first;
        // Only folders are kept, so names in missing ones cost no memory.
        if (!load(dir, it->second)) {
            folders.erase(it);
            return std::string();
        }
    }
    Folder &f = it->second;
    const std::string *m = pick(f, comp);
    timespec now;
    // Only a miss checks the time; a name found in the listing is returned without asking the disk
    // again.
    if (!m && mtime_of(dir, &now) &&
        (now.tv_sec != f.mtime.tv_sec || now.tv_nsec != f.mtime.tv_nsec)) {
        load(dir, f);
        m = pick(f, comp);
    }
    return m ? *m : std::string();
}

std::string drive_folder(char drive, bool *found)
{
    char var[] = "DOS_DRIVE_X";
    var[10] = drive;
    const char *mapped = getenv(var);
    std::string dir = mapped && *mapped ? mapped : std::string(1, drive);
    if (!mapped || !*mapped) {
        std::string lower(1, static_cast<char>(drive - 'A' + 'a'));
        // The upper-case folder wins when both exist, and its name also stays when neither does.
        if (!entry_exists(dir) && entry_exists(lower))
            dir = lower;
    }
    struct stat st;
    *found = stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return dir;
}

} // namespace

DosName parse_dos_name(const char *name)
{
    DosName n;
    // Clearing bit 5 turns "d" into "D" and makes no other byte a letter.
    char c = name[0] & ~0x20;
    if (c >= 'A' && c <= 'Z' && name[1] == ':') {
        n.drive = c;
        n.base = drive_folder(c, &n.drive_found);
        name += 2;
    } else if (name[0] == '\\' || name[0] == '/') {
        n.base = "/";
    }
    std::string_view rest = name;
    while (!rest.empty()) {
        size_t end = rest.find_first_of("\\/");
        std::string_view part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (part.empty() || part == ".")
            continue;
        if (part != "..")
            n.parts.push_back(part);
        else if (!n.parts.empty() && n.parts.back() != "..")
            n.parts.pop_back();
        else if (n.base.empty())
            n.parts.push_back(part);
    }
    return n;
}

std::string literal_path(const DosName &n)
{
    std::string p = n.base;
    for (std::string_view part : n.parts)
        p = join(p, part);
    return p;
}

HostPath resolve_dos_name(const DosName &n)
{
    if (!n.drive_found)
        return {literal_path(n), false, ENOENT};
    std::string dir = n.base;
    for (size_t i = 0; i < n.parts.size(); i++) {
        std::string_view part = n.parts[i];
        // Listings leave ".." out, so it goes to the host as it is.
        std::string real = part == ".." ? std::string(part) : match(dir, part);
        if (real.empty()) {
            // Taken before the loop below moves i. If only the last part is missing the error is
            // 0, so a caller can tell a new file from a missing folder; with A missing, "A\B"
            // yields "A/B" and ENOENT.
            bool last = i + 1 == n.parts.size();
            for (; i < n.parts.size(); i++)
                dir = join(dir, n.parts[i]);
            return {dir, false, last ? 0 : ENOENT};
        }
        dir = join(dir, real);
    }
    // A name such as "A\.." leaves no parts and an empty dir.
    return {dir.empty() ? "." : dir, true, 0};
}
