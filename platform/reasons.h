// The reasons that a failure is told by, each in the same words on every
// target, so that one names list fails alike everywhere.  Each target turns
// its own codes into these (sys_message() in its messages.cpp); a code
// that has none here is told in the system's own words.
#pragma once

enum class Reason : unsigned char {
    FileNotFound,    // the name's last part matches nothing there
    PathNotFound,    // a folder on the way is missing, or a part names nothing
    TooManyFiles,    // no file handle is free
    AccessDenied,    // the system refuses the file
    WriteProtected,  // the disk is write-protected
    NotReady,        // the drive is not ready
    DeviceError,     // the disk or device failed
    DiskFull,        // a write fell short
    Folder,          // a folder where a file was wanted
    Device,          // one of DOS's devices, or what is no file
    ReadOnly,        // a file with the read-only attribute
    InUseAsInput,    // the landscape file is the run's standard input
    InUseAsOutput,   // ... its standard output
    InUseAsErrors,   // ... its standard error
    Landscape,       // a sprite file that is the landscape file
    InUse,           // another program holds the file
    Locked,          // another program has locked a part of it
    InvalidName,     // the system takes no such name
    InvalidDrive,    // the system has no such drive
    InvalidHandle,   // a handle that is not open
    NameTooLong,     // the system takes no name that long
    DanglingLink,    // a symbolic link to a missing file
    OutOfMemory,     // memory ran out
    NoReader,        // a FIFO at the landscape path that no program reads
    Unreadable,      // the page cannot read the chosen file
    Changed,         // the chosen file changed after its folder was chosen
    NotEnoughMemory, // the page has no room for what the run writes
    CannotHold,      // the page cannot take the output
};

// The words of r, as a diagnostic says them.
const char *words_of(Reason r);
