// The words of the reasons; see reasons.h.
#include "reasons.h"

const char *words_of(Reason r)
{
    switch (r) {
    case Reason::FileNotFound: return "file not found";
    case Reason::PathNotFound: return "path not found";
    case Reason::TooManyFiles: return "too many open files";
    case Reason::AccessDenied: return "access denied";
    case Reason::WriteProtected: return "disk is write-protected";
    case Reason::NotReady: return "drive not ready";
    case Reason::DeviceError: return "disk or device error";
    case Reason::DiskFull: return "disk full";
    case Reason::Folder: return "is a folder";
    case Reason::Device: return "is a device";
    case Reason::ReadOnly: return "file is read-only";
    case Reason::InUseAsInput: return "file is in use as standard input";
    case Reason::InUseAsOutput: return "file is in use as standard output";
    case Reason::InUseAsErrors: return "file is in use as standard error";
    case Reason::Landscape: return "is the landscape file";
    case Reason::InUse: return "file is in use";
    case Reason::Locked: return "file is locked";
    case Reason::InvalidName: return "invalid name";
    case Reason::InvalidDrive: return "invalid drive";
    case Reason::InvalidHandle: return "invalid handle";
    case Reason::NameTooLong: return "name too long";
    case Reason::DanglingLink: return "symbolic link to a missing file";
    case Reason::OutOfMemory: return "out of memory";
    case Reason::NoReader: return "is a pipe that no program reads yet";
    case Reason::Unreadable: return "the browser cannot read it";
    case Reason::Changed: return "the file changed after the folder was chosen";
    case Reason::NotEnoughMemory: return "not enough memory";
    case Reason::CannotHold: return "the page cannot hold it";
    }
    return "";
}
