// Files with DOS names on the host: path mapping, text and binary reading, writes that replace a file whole.
#pragma once

#include <cstddef>

struct HostFile;

enum FileMode {
  FILE_READ_TEXT,     // carriage returns dropped, Ctrl-Z ends the file
  FILE_READ_BINARY,   // byte for byte
  FILE_WRITE_BINARY,  // a new file; replaces the target only when closed after whole writes
  FILE_WRITE_SYNCED,  // as FILE_WRITE_BINARY, and on the disk, with its folder entry, once closed
};

constexpr int HOST_EOF = -1;
constexpr int HOST_READ_ERROR = -2;
/// The most bytes a file gives when read: a larger regular file does not open, a stream that gives
/// more fails its read. 16 MiB, as many characters as a build ever interprets.
constexpr long HOST_READ_LIMIT = 16777216;

/// Maps a DOS path to the host: a leading ~ (alone or before a separator) becomes $HOME, '\' becomes '/',
/// and each component that does not exist with its exact spelling is matched ignoring case in its
/// directory. A component found nowhere keeps its spelling.
/// Returns 1, or 0 when the result does not fit size bytes.
int mapDosPath(const char* dosPath, char* hostPath, size_t size);
/// The host path of the file called name (one component, taken as it stands: a '\' is a character of
/// it) in the host folder hostDirectory ("" for the current one), spelled as found there ignoring
/// case, else as given: "out" and "SONG.ROL" give "out/song.rol" when that is there. 0 when it does
/// not fit size bytes or name is empty or holds a '/'.
int mapNameIn(const char* hostDirectory, const char* name, char* hostPath, size_t size);
/// 1 when something exists at the DOS path (mapped as hostOpen maps it), else 0: tells a file that is
/// absent from one that is there and cannot be opened.
int hostFileExists(const char* dosPath);
/// As hostFileExists, for a host path taken as it stands: no DOS mapping.
int hostPathExists(const char* hostPath);
/// Opens a file by its DOS path; null on failure (see hostLastFailure). For reading it must be a
/// regular file of at most HOST_READ_LIMIT bytes. For writing it may be a regular file the user may
/// write, or a character device (written in place, /dev/null); a link there is followed only when it
/// belongs to the user or to the owner of its folder, whether or not what it names exists; a FIFO,
/// a directory and the file kept by hostKeepUnreplaced are refused. Nothing ever blocks in the open.
HostFile* hostOpen(const char* dosPath, FileMode mode);
/// As hostOpen, for a host path taken as it stands (a name from a command line): no DOS mapping.
HostFile* hostOpenHostPath(const char* hostPath, FileMode mode);
/// Opens a source named on a command line for reading in text mode: the host path as it stands, "-"
/// for standard input. Besides a regular file, a pipe, FIFO or character device is read to its end
/// (at most HOST_READ_LIMIT bytes). Null on failure.
HostFile* hostOpenStream(const char* hostPath);
/// While set, no open for writing replaces the file that `file` (open for reading) is: a build's
/// source is never overwritten by its own output, whatever its name. Null clears it.
void hostKeepUnreplaced(const HostFile* file);
/// Length in bytes of a file opened for reading (the bytes on disk, before text-mode changes); for a
/// stream or a file of unknown size (a pipe, /proc), HOST_READ_LIMIT: the most it can give.
long hostFileLength(HostFile* file);
/// Next byte 0..255 of a file opened for reading, HOST_EOF at the end, HOST_READ_ERROR when the read fails.
int hostReadByte(HostFile* file);
/// Up to size bytes of a file opened for reading, as hostReadByte would give them one by one: the count
/// stored into `into`, 0 at the end, HOST_READ_ERROR when a read fails.
long hostReadBytes(HostFile* file, unsigned char* into, size_t size);
/// Writes length bytes; returns how many were written. A short write marks the file as failed.
size_t hostWrite(HostFile* file, const void* data, size_t length);
/// Closes the file. For writing: the new file replaces the target when every write was whole and the
/// written bytes are handed to the system, otherwise it is removed and the target stays as it was.
/// Returns 1 on success, else 0.
int hostClose(HostFile* file);
/// When on, files opened for writing keep their bytes in memory and leave the disk alone; one closed
/// after whole writes becomes the memory output. Lets scorix-build hold a song until it may be placed,
/// and a fuzzer write a file per input at memory speed.
void hostWriteToMemory(bool on);
/// The bytes of the last memory file closed after whole writes, or null (length 0) when there is none;
/// valid until the next memory file is opened or hostWriteToMemory is called.
const unsigned char* hostMemoryOutput(size_t* length);
/// The host path the last memory output was opened for (the file it would have replaced on disk).
const char* hostMemoryOutputTarget();
/// Forgets the last failure: hostLastFailure answers false until a file operation fails again.
void hostClearFailure();
/// The last failure of an open, read, write or close since hostClearFailure: the host path it concerns
/// and the system's reason ("Permission denied"). False when there was none.
bool hostLastFailure(const char** path, const char** reason);
