// Files with DOS names on the host: path mapping, text and binary reading, writes that replace a file whole.
#pragma once

#include <cstddef>

struct HostFile;

enum FileMode {
  FILE_READ_TEXT,     // carriage returns dropped, Ctrl-Z ends the file
  FILE_READ_BINARY,   // byte for byte
  FILE_WRITE_BINARY,  // a new file; replaces the target only when closed after whole writes
};

constexpr int HOST_EOF = -1;
constexpr int HOST_READ_ERROR = -2;

/// Maps a DOS path to the host: a leading ~ (alone or before a separator) becomes $HOME, '\' becomes '/',
/// and each component that does not exist with its exact spelling is matched ignoring case in its
/// directory. A component found nowhere keeps its spelling.
/// Returns 1, or 0 when the result does not fit size bytes.
int mapDosPath(const char* dosPath, char* hostPath, size_t size);
/// 1 when something exists at the DOS path (mapped as hostOpen maps it), else 0: tells a file that is
/// absent from one that is there and cannot be opened.
int hostFileExists(const char* dosPath);
/// Opens a file by its DOS path; null on failure.
HostFile* hostOpen(const char* dosPath, FileMode mode);
/// Length in bytes of a file opened for reading (the bytes on disk, before text-mode changes).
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
/// Makes the nth write call from now short (1 = the next one); 0 turns it off.
void hostFailWriteAt(long n);
/// Makes the nth close from now fail as a full disk would at the end (1 = the next one); 0 turns it off.
/// A file being written is then removed and its target stays as it was.
void hostFailCloseAt(long n);
/// Write calls made since start (to find every write a fault can hit).
long hostWriteCount();
/// Makes the nth open from now fail (1 = the next one); 0 turns it off.
void hostFailOpenAt(long n);
/// Files opened through hostOpen and not yet closed.
int hostOpenFileCount();
/// When on, files opened for writing keep their bytes in memory and leave the disk alone; one closed
/// after whole writes becomes the memory output. Lets a fuzzer write a file per input at memory speed.
void hostWriteToMemory(bool on);
/// The bytes of the last memory file closed after whole writes, or null (length 0) when there is none;
/// valid until the next memory file is opened or hostWriteToMemory is called.
const unsigned char* hostMemoryOutput(size_t* length);
/// The host path the last memory output was opened for (the file it would have replaced on disk).
const char* hostMemoryOutputTarget();
