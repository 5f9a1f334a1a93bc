#include "dos_runner.h"

#include "process.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The DOSBox build of emulators, under node.  It says why it cannot run
// when node or the package is missing, or the package is another version.
Dos package_dosbox()
{
    Dos d;
    d.name = "the DOSBox of emulators 8.4.2";
    d.permissions = false;
    d.cuts_names = true;
    d.seconds = 120;
    std::string node = find_program("node");
    if (node.empty()) {
        d.unable = "node is not installed";
        return d;
    }
    d.command = {node, DOS_STANDIN};
    Child version;
    version.argv = d.command;
    version.argv.push_back("--version");
    Outcome o = run(version);
    if (o.status != 0)
        d.unable = o.err.substr(0, o.err.find('\n'));
    return d;
}

} // namespace

Dos dos_named(const std::string &which)
{
    if (which == "emulators")
        return package_dosbox();
    Dos d;
    d.name = "DOSBox 0.74";
    d.faults = NUL_READS_ZEROS | IMAGE_KEEPS_LENGTH | FULL_IMAGE_TAKES_WRITES;
    d.seconds = 120;
    if (which != "dosbox")
        d.unable = "SPRITEPACK_DOS names no DOS that the tests know: " + which;
    else if (std::string dosbox = find_program("dosbox"); dosbox.empty())
        d.unable = "dosbox is not installed";
    else
        d.command = {dosbox};
    return d;
}

namespace {

// DOS's names are 8.3, in one case, of plain bytes; it has no links, FIFOs,
// permission bits, pipes or limits.  LAUNCH.COM closes standard handles.
const unsigned dos_has = NEEDS_CLOSED_DESCRIPTORS;

// Whether DOSBox 0.74 takes the byte in a name: it answers "path not
// found" for a name that holds any other, where MS-DOS takes every byte
// from 0x80 up.
bool dosbox_takes(unsigned char ch)
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           std::string("\\/ $#@()!%{}`~_-.*?&'+^\xf6\xff\xa0\xe5\xbd").find(ch) !=
               std::string::npos;
}

// Whether DOSBox refuses name n for a byte it does not take, which it
// answers with "path not found": of the bytes that the program leaves to
// DOS, those from 0x80 up but a few.  DOSBox 0.74 looks at every byte; the
// DOSBox of emulators (cut) at those that a part keeps once cut to 8.3, and
// not at a part with two dots, which it does not find; it takes 0x9D too.
bool refused(const std::string &n, bool cut)
{
    size_t from = n.size() >= 2 && n[1] == ':' ? 2 : 0;
    if (!cut) {
        for (size_t i = from; i < n.size(); i++)
            if (!dosbox_takes(n[i]))
                return true;
        return false;
    }
    std::string path = n.substr(from);
    std::replace(path.begin(), path.end(), '/', '\\');
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, '\\');) {
        size_t dot = part.find('.');
        if (part == "." || part == ".." ||
            (dot != std::string::npos && part.find('.', dot + 1) != std::string::npos))
            continue;
        std::string kept = part.substr(0, std::min(dot, size_t{8}));
        if (dot != std::string::npos)
            kept += part.substr(dot + 1, 3);
        for (char ch : kept)
            if (!dosbox_takes(ch) && ch != '\x9d')
                return true;
    }
    return false;
}

} // namespace

// DOS's short words, and DOSBox's: a folder that DOS opens is access
// denied to it, and a name with a byte it does not take is not found on the
// way.  The program refuses a name that ends in a separator, or that holds
// a byte DOS refuses, as a path not found, says what an entry that it
// cannot create is, and how to make a missing folder of the landscape file.
std::string dos_line(const Said &s, const Dos &d)
{
    const std::string &n = s.name;
    bool folder_named =
        !n.empty() &&
        (n.back() == '\\' || n.back() == '/' ||
         (n.size() >= 2 && n.back() == '.' && (n[n.size() - 2] == '\\' || n[n.size() - 2] == '/')));
    const char *words = "(no DOS words)";
    switch (s.why) {
    case Why::None: words = ""; break;
    case Why::NoFile: words = refused(n, d.cuts_names) ? "path not found" : "file not found"; break;
    case Why::NoPath:
        // The landscape file's folder is missing where D:\DISK is there.
        words = s.about == About::OpenLandscape
                    ? "path not found; make the folder with MD D:\\DISK\\VELDOR"
                    : "path not found";
        break;
    case Why::NotFolder: words = "path not found"; break;
    case Why::Folder:
        words = s.about == About::OpenLandscape ? "is a folder"
                : folder_named                  ? "path not found"
                                                : "access denied";
        break;
    case Why::Device: words = "is a device"; break;
    case Why::ReadOnly: words = "file is read-only"; break;
    case Why::TooLarge:
    case Why::NoSpace: words = "disk full"; break;
    case Why::Protected: words = "disk is write-protected"; break;
    case Why::IoError: words = "disk or device error"; break;
    case Why::Denied: words = "access denied"; break;
    case Why::Landscape: words = "is the landscape file"; break;
    case Why::InUse:
    case Why::IsOutput:
    case Why::DanglingLink: break;
    }
    return said_line(s, words, Escapes::Dos);
}

std::string case_dir(const std::string &root, size_t i) { return root + "/C" + std::to_string(i); }

namespace {

// Lays out case n in root and yields the batch lines that run it.
std::string prepare(const Case &c, size_t n, const std::string &mode, const std::string &root)
{
    std::string dir = case_dir(root, n), id = std::to_string(n);
    fs::create_directories(dir);
    lay_out(c, dir);
    write_file(root + "/IN/" + id + ".TXT", c.input);
    std::string s = "mount c \"" + dir + "\"\r\nmount d \"" + dir + "/D\"\r\nc:\r\n";
    std::string args;
    for (const std::string &word : arguments(c))
        args += " " + word;
    s += run_and_note(id, mode, args);
    return s + "mount -u c\r\nmount -u d\r\n";
}

// The command that starts DOSBox as nobody when the suite runs as root,
// with root handed to nobody, since DOSBox as root writes files whatever
// their permission bits say; else nothing.
std::vector<std::string> unprivileged(const std::string &root, const Dos &d)
{
    if (!switching_user() || !d.permissions)
        return {};
    std::string setpriv = find_program("setpriv");
    if (setpriv.empty())
        throw std::runtime_error("running as root, and no setpriv");
    hand_over(root);
    User u = nobody();
    return {setpriv, "--reuid=" + std::to_string(u.uid), "--regid=" + std::to_string(u.gid),
            "--clear-groups", "--"};
}

} // namespace

const Dos &dos()
{
    static const Dos d = dos_named(getenv("SPRITEPACK_DOS") ? getenv("SPRITEPACK_DOS") : "dosbox");
    return d;
}

std::string cannot_play(const Case &c, const Dos &d)
{
    if (const char *why = unmet_need(c, dos_has))
        return why;
    bool bits = as_nobody(c);
    for (const SpriteFile &f : c.files)
        bits |= f.mode >= 0;
    if (bits && !d.permissions)
        return "file permissions do not pass into " + d.name;
    return "";
}

std::string has_fault(unsigned faults)
{
    if (dos().faults & faults & NUL_READS_ZEROS)
        return dos().name + " reads NUL as endless zero bytes";
    if (dos().faults & faults & IMAGE_KEEPS_LENGTH)
        return dos().name + " does not cut a file on a FAT image at a write of no bytes";
    if (dos().faults & faults & FULL_IMAGE_TAKES_WRITES)
        return dos().name + " reports a write to a FAT image with no free cluster as done";
    return "";
}

std::string unable(const Dos &d)
{
    if (std::string(SPRITEPK_COM).empty() || std::string(LAUNCH_COM).empty())
        return "SPRITEPK.COM is not built here";
    return d.unable;
}

std::string mode_of(const Case &c)
{
    std::string mode =
        std::string(c.setup & CLOSED_IN ? "I" : "") + (c.setup & CLOSED_ERR ? "E" : "");
    return mode.empty() ? "-" : mode;
}

// An IF line cannot redirect in DOSBox, so the status is found by a goto
// chain.
std::string run_and_note(const std::string &n, const std::string &mode, const std::string &args)
{
    std::string s = "Y:\\LAUNCH.COM " + mode + " Y:\\ERR\\" + n + ".TXT Y:\\SPRITEPK.COM" + args +
                    " < Y:\\IN\\" + n + ".TXT > Y:\\OUT\\" + n + ".TXT\r\n";
    s += "if errorlevel 1 goto e" + n + "\r\n";
    s += "echo " + n + " 0 >> Y:\\STATUS.TXT\r\n";
    s += "goto n" + n + "\r\n";
    s += ":e" + n + "\r\n";
    s += "if errorlevel 255 goto f" + n + "\r\n";
    s += "echo " + n + " 1 >> Y:\\STATUS.TXT\r\n";
    s += "goto n" + n + "\r\n";
    s += ":f" + n + "\r\n";
    s += "echo " + n + " 255 >> Y:\\STATUS.TXT\r\n";
    s += ":n" + n + "\r\ny:\r\n";
    return s;
}

// Upper memory stays off, so that conventional memory is one plain block.
std::map<size_t, int> boot(const std::string &root, const std::string &batch, std::string *log,
                           const Dos &d)
{
    fs::copy_file(SPRITEPK_COM, root + "/SPRITEPK.COM", fs::copy_options::overwrite_existing);
    fs::copy_file(LAUNCH_COM, root + "/LAUNCH.COM", fs::copy_options::overwrite_existing);
    fs::create_directories(root + "/ERR");
    fs::create_directories(root + "/OUT");
    write_file(root + "/RUN.BAT", "@echo off\r\n" + batch);
    write_file(root + "/dosbox.conf", "[sdl]\noutput=surface\n[mixer]\nnosound=true\n"
                                      "[speaker]\npcspeaker=false\n[cpu]\ncycles=max\n"
                                      "[dos]\numb=false\n[autoexec]\nmount y \"" +
                                          root +
                                          "\"\ny:\n"
                                          "call RUN.BAT\nexit\n");
    Child box;
    // A program that waits for the console would wait forever, and a DOS
    // stuck in a program may not heed SIGTERM.
    box.argv = {"/usr/bin/timeout", "-k", "5", std::to_string(d.seconds)};
    for (const std::string &arg : unprivileged(root, d))
        box.argv.push_back(arg);
    box.argv.insert(box.argv.end(), d.command.begin(), d.command.end());
    box.argv.insert(box.argv.end(), {"-conf", root + "/dosbox.conf", "-noconsole"});
    box.dir = root;
    box.limit_ms = (d.seconds + 10) * 1000; // beyond the boot's own limit
    box.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + root};
    Outcome o = run(box);
    *log = o.out + o.err;
    std::map<size_t, int> statuses;
    std::istringstream status(read_file(root + "/STATUS.TXT"));
    for (size_t i; status >> i;)
        status >> statuses[i];
    return statuses;
}

DosBatch::DosBatch(const std::vector<DosCase> &cases, const Dos &d) : box(&d), skipped(unable(d))
{
    if (!skipped.empty())
        return;
    const std::string &root = tmp.path;
    fs::create_directories(root + "/IN");
    std::string batch;
    for (size_t i = 0; i < cases.size(); i++)
        batch += prepare(cases[i].c, i, cases[i].mode, root);
    statuses = boot(root, batch, &log, d);
}

void DosBatch::check(size_t n, const Case &c) const
{
    auto status = statuses.find(n);
    ASSERT_NE(status, statuses.end()) << "the case did not run under " << box->name << "\n" << log;
    std::string id = std::to_string(n);
    std::string err = lf_lines(read_file(tmp.path + "/ERR/" + id + ".TXT"));
    std::string out = lf_lines(read_file(tmp.path + "/OUT/" + id + ".TXT"));
    check_outcome(
        c, case_dir(tmp.path, n), status->second, &err, &out,
        [this](const Said &s) { return dos_line(s, *box); }, "SPRITEPK");
}
