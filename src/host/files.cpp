// Host files for DOS names: the path mapping, buffered byte reads, and writes through a temporary file.
#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

constexpr size_t HOST_PATH_MAX = 4096;
// A .ROL file of the longest song fits whole, so it goes to the system in one write.
constexpr size_t WRITE_BUFFER_BYTES = size_t(256) << 10;
// A write this large into an empty buffer goes to the system at once: gathering it first would only
// copy it (a MIDI file is written whole in one call).
constexpr size_t DIRECT_WRITE_BYTES = size_t(64) << 10;

struct HostFile {
  int fd;
  FileMode mode;
  bool failed;      // a write was short: the target must not be replaced
  bool ended;       // text mode met Ctrl-Z
  bool inPlace;     // writing straight to a device, no temporary
  bool inMemory;    // writing into memory, see hostWriteToMemory
  unsigned char* memory;
  size_t memoryLength, memoryCapacity;
  long length;
  size_t fill, next;
  unsigned char* writeBuffer;  // where writes gather: allocated on open, or `buffer` when that failed
  size_t writeCapacity;
  unsigned char buffer[4096];
  char target[HOST_PATH_MAX];
  char temporary[HOST_PATH_MAX];
};

namespace {

long writeFailAt = 0;
long writeCalls = 0;
long openFailAt = 0;
long closeFailAt = 0;
int openFiles = 0;
bool writeToMemory = false;
unsigned char* memoryOutput = nullptr;
size_t memoryOutputLength = 0;
char memoryOutputTarget[HOST_PATH_MAX] = "";

void dropMemoryOutput() {
  std::free(memoryOutput);
  memoryOutput = nullptr;
  memoryOutputLength = 0;
}

size_t writeMemory(HostFile* file, const char* data, size_t length) {
  if (length == 0) return 0;
  if (file->memoryCapacity - file->memoryLength < length) {
    size_t capacity = file->memoryCapacity ? file->memoryCapacity : 4096;
    while (capacity - file->memoryLength < length) capacity *= 2;
    void* grown = std::realloc(file->memory, capacity);
    if (!grown) return 0;
    file->memory = static_cast<unsigned char*>(grown);
    file->memoryCapacity = capacity;
  }
  std::memcpy(file->memory + file->memoryLength, data, length);
  file->memoryLength += length;
  return length;
}

ssize_t readSome(int fd, unsigned char* into, size_t size) {
  ssize_t n;
  do n = read(fd, into, size);
  while (n < 0 && errno == EINTR);
  return n;
}

bool countdown(long& n) { return n > 0 && --n == 0; }

bool exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// Finds name in directory dir ignoring case; copies the real spelling into found.
bool matchIgnoringCase(const char* dir, const char* name, char* found, size_t size) {
  DIR* d = opendir(*dir ? dir : ".");
  if (!d) return false;
  bool ok = false;
  while (struct dirent* entry = readdir(d)) {
    if (strcasecmp(entry->d_name, name) == 0 && std::strlen(entry->d_name) < size) {
      std::strcpy(found, entry->d_name);
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

}  // namespace

int mapDosPath(const char* dosPath, char* hostPath, size_t size) {
  char path[HOST_PATH_MAX];
  // ~ and ~/ stand for the home directory, as at the shell.
  const char* home = std::getenv("HOME");
  size_t homeLength = 0;
  if (dosPath[0] == '~' && (dosPath[1] == 0 || dosPath[1] == '/' || dosPath[1] == '\\') && home && *home) {
    homeLength = std::strlen(home);
    ++dosPath;
  }
  size_t n = std::strlen(dosPath);
  if (homeLength + n >= sizeof path || size == 0) return 0;
  std::memcpy(path, home, homeLength);
  for (size_t i = 0; i <= n; ++i) path[homeLength + i] = dosPath[i] == '\\' ? '/' : dosPath[i];

  char out[HOST_PATH_MAX] = "";
  size_t outLen = 0;
  bool searching = true;  // once a component is missing, the rest cannot exist
  const char* p = path;
  if (*p == '/') {
    out[outLen++] = '/';
    out[outLen] = 0;
    while (*p == '/') ++p;
  }
  while (*p) {
    const char* slash = std::strchr(p, '/');
    size_t len = slash ? size_t(slash - p) : std::strlen(p);
    char name[HOST_PATH_MAX];
    std::memcpy(name, p, len);
    name[len] = 0;
    char candidate[HOST_PATH_MAX];
    if (std::snprintf(candidate, sizeof candidate, "%s%s", out, name) + 2 > int(sizeof candidate))
      return 0;
    if (searching && !exists(candidate)) {
      char found[256];
      char dir[HOST_PATH_MAX];
      std::memcpy(dir, out, outLen + 1);
      if (len > 0 && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
          matchIgnoringCase(dir, name, found, sizeof found)) {
        // Only the case differs, so this fits where name did; checked all the same.
        if (std::snprintf(candidate, sizeof candidate, "%s%s", out, found) + 2 > int(sizeof candidate))
          return 0;
      } else {
        searching = false;
      }
    }
    outLen = std::strlen(candidate);
    std::memcpy(out, candidate, outLen + 1);
    p += len;
    if (*p == '/') {
      if (outLen + 2 > sizeof out) return 0;
      out[outLen++] = '/';
      out[outLen] = 0;
      while (*p == '/') ++p;
    }
  }
  if (outLen + 1 > size) return 0;
  std::memcpy(hostPath, out, outLen + 1);
  return 1;
}

int hostFileExists(const char* dosPath) {
  char path[HOST_PATH_MAX];
  struct stat st;
  return mapDosPath(dosPath, path, sizeof path) && *path && stat(path, &st) == 0 ? 1 : 0;
}

HostFile* hostOpen(const char* dosPath, FileMode mode) {
  if (countdown(openFailAt)) return nullptr;
  HostFile* file = new (std::nothrow) HostFile();
  if (!file) return nullptr;
  file->mode = mode;
  file->fd = -1;
  if (!mapDosPath(dosPath, file->target, sizeof file->target) || !*file->target) {
    delete file;
    return nullptr;
  }
  if (mode == FILE_WRITE_BINARY && writeToMemory) {
    dropMemoryOutput();
    file->inMemory = true;
  } else if (mode == FILE_WRITE_BINARY) {
    struct stat st;
    bool targetExists = stat(file->target, &st) == 0;
    // A link to a file keeps pointing at it: the new file replaces the file the link names.
    char real[PATH_MAX];
    if (targetExists && S_ISREG(st.st_mode) && realpath(file->target, real) &&
        std::strlen(real) < sizeof file->target)
      std::strcpy(file->target, real);
    if (targetExists && !S_ISREG(st.st_mode)) {
      file->inPlace = true;  // a device such as /dev/full: write to it as it is
      file->fd = open(file->target, O_WRONLY | O_TRUNC | O_CLOEXEC);
    } else {
      const char* slash = std::strrchr(file->target, '/');
      size_t dirLen = slash ? size_t(slash - file->target + 1) : 0;
      size_t nameLen = std::strlen(file->target + dirLen);
      if (dirLen + nameLen + 9 <= sizeof file->temporary) {
        std::memcpy(file->temporary, file->target, dirLen);
        file->temporary[dirLen] = '.';
        std::memcpy(file->temporary + dirLen + 1, file->target + dirLen, nameLen);
        std::memcpy(file->temporary + dirLen + 1 + nameLen, ".XXXXXX", 8);
        file->fd = mkostemp(file->temporary, O_CLOEXEC);
      }
      if (file->fd >= 0) {
        file->writeBuffer = static_cast<unsigned char*>(std::malloc(WRITE_BUFFER_BYTES));
        file->writeCapacity = WRITE_BUFFER_BYTES;
        if (!file->writeBuffer) {
          file->writeBuffer = file->buffer;
          file->writeCapacity = sizeof file->buffer;
        }
        mode_t mask = umask(0);
        umask(mask);
        fchmod(file->fd, targetExists ? (st.st_mode & 07777) : (0666 & ~mask));
      }
    }
  } else {
    file->fd = open(file->target, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (file->fd >= 0 && (fstat(file->fd, &st) != 0 || S_ISDIR(st.st_mode))) {
      close(file->fd);
      file->fd = -1;
    } else if (file->fd >= 0) {
      file->length = long(st.st_size);
    }
  }
  if (file->fd < 0 && !file->inMemory) {
    delete file;
    return nullptr;
  }
  ++openFiles;
  return file;
}

long hostFileLength(HostFile* file) { return file->length; }

int hostReadByte(HostFile* file) {
  for (;;) {
    if (file->ended) return HOST_EOF;
    if (file->next == file->fill) {
      ssize_t got = readSome(file->fd, file->buffer, sizeof file->buffer);
      if (got < 0) return HOST_READ_ERROR;
      if (got == 0) return HOST_EOF;
      file->fill = size_t(got);
      file->next = 0;
    }
    int ch = file->buffer[file->next++];
    if (file->mode != FILE_READ_TEXT) return ch;
    if (ch == 13) continue;
    if (ch == 26) {
      file->ended = true;
      return HOST_EOF;
    }
    return ch;
  }
}

namespace {

// Stores the text of [from, end) at to as text mode reads it: runs between carriage returns are moved
// whole, a Ctrl-Z ends the text where it stands. to may be from itself (the text only shrinks). Returns
// the bytes stored; consumed tells where the text stopped.
size_t takeText(HostFile* file, const unsigned char* from, const unsigned char* end, unsigned char* to,
                const unsigned char** consumed) {
  size_t stored = 0;
  while (from < end) {
    const void* cr = std::memchr(from, 13, size_t(end - from));
    const unsigned char* stop = cr ? static_cast<const unsigned char*>(cr) : end;
    if (const void* eof = std::memchr(from, 26, size_t(stop - from))) {
      stop = static_cast<const unsigned char*>(eof);
      file->ended = true;
    }
    if (to + stored != from) std::memmove(to + stored, from, size_t(stop - from));
    stored += size_t(stop - from);
    from = stop;
    if (file->ended) break;
    if (from < end) ++from;  // the carriage return
  }
  *consumed = from;
  return stored;
}

}  // namespace

long hostReadBytes(HostFile* file, unsigned char* into, size_t size) {
  size_t got = 0;
  while (got < size && !file->ended) {
    if (file->next == file->fill) {
      if (got > 0) break;  // what the last read gave first, without waiting for more
      if (size >= sizeof file->buffer) {
        // A request as large as the buffer is read straight into place: a whole file in one read.
        ssize_t n = readSome(file->fd, into, size);
        if (n < 0) return HOST_READ_ERROR;
        if (n == 0) break;
        if (file->mode != FILE_READ_TEXT) return long(n);
        const unsigned char* consumed;
        got = takeText(file, into, into + n, into, &consumed);
        continue;  // a read of nothing but carriage returns reads on
      }
      ssize_t n = readSome(file->fd, file->buffer, sizeof file->buffer);
      if (n < 0) return HOST_READ_ERROR;
      if (n == 0) break;
      file->fill = size_t(n);
      file->next = 0;
    }
    const unsigned char* from = file->buffer + file->next;
    size_t count = file->fill - file->next < size - got ? file->fill - file->next : size - got;
    if (file->mode != FILE_READ_TEXT) {
      std::memcpy(into + got, from, count);
      got += count;
      file->next += count;
      continue;
    }
    const unsigned char* consumed;
    got += takeText(file, from, from + count, into + got, &consumed);
    file->next = size_t(consumed - file->buffer);
  }
  return long(got);
}

namespace {

bool writeAll(int fd, const unsigned char* p, size_t length) {
  while (length > 0) {
    ssize_t put = write(fd, p, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    length -= size_t(put);
  }
  return true;
}

// The writer hands over a few bytes per record; one system call per record would cost more than
// everything else a build does, so the bytes for a file gather in its buffer first. A device is
// written as it is, each call at once.
bool flushWrites(HostFile* file) {
  if (file->fill == 0) return !file->failed;
  if (!writeAll(file->fd, file->writeBuffer, file->fill)) file->failed = true;
  file->fill = 0;
  return !file->failed;
}

}  // namespace

size_t hostWrite(HostFile* file, const void* data, size_t length) {
  if (file->mode != FILE_WRITE_BINARY) return 0;
  ++writeCalls;
  size_t wanted = length;
  if (countdown(writeFailAt)) wanted = length / 2;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  size_t done = 0;
  if (file->inMemory) {
    done = writeMemory(file, reinterpret_cast<const char*>(p), wanted);
  } else if (file->inPlace) {
    done = writeAll(file->fd, p, wanted) ? wanted : 0;
  } else if (!file->failed) {
    if (file->fill + wanted > file->writeCapacity && !flushWrites(file)) {
      done = 0;
    } else if (wanted >= file->writeCapacity || (file->fill == 0 && wanted >= DIRECT_WRITE_BYTES)) {
      done = writeAll(file->fd, p, wanted) ? wanted : 0;
    } else {
      std::memcpy(file->writeBuffer + file->fill, p, wanted);
      file->fill += wanted;
      done = wanted;
    }
  }
  if (done < length) file->failed = true;
  return done;
}

int hostClose(HostFile* file) {
  if (!file) return 0;
  int ok = countdown(closeFailAt) ? 0 : 1;
  if (file->inMemory) {
    if (file->failed) ok = 0;
    if (ok) {
      dropMemoryOutput();
      memoryOutput = file->memory;
      memoryOutputLength = file->memoryLength;
      std::memcpy(memoryOutputTarget, file->target, sizeof memoryOutputTarget);
    } else {
      std::free(file->memory);
    }
  } else if (file->mode == FILE_WRITE_BINARY && !file->inPlace) {
    // No fsync: the rename already replaces the target only by a whole file, and waiting for the disk
    // would cost several builds' time for a file that its source makes again at any moment.
    if (!flushWrites(file)) ok = 0;
    if (close(file->fd) != 0) ok = 0;
    if (ok && rename(file->temporary, file->target) != 0) ok = 0;
    if (!ok) unlink(file->temporary);
    if (file->writeBuffer != file->buffer) std::free(file->writeBuffer);
  } else {
    if (close(file->fd) != 0 || file->failed) ok = 0;
  }
  --openFiles;
  delete file;
  return ok;
}

void hostFailWriteAt(long n) { writeFailAt = n > 0 ? n : 0; }
long hostWriteCount() { return writeCalls; }
void hostFailOpenAt(long n) { openFailAt = n > 0 ? n : 0; }
void hostFailCloseAt(long n) { closeFailAt = n > 0 ? n : 0; }
int hostOpenFileCount() { return openFiles; }

void hostWriteToMemory(bool on) {
  writeToMemory = on;
  dropMemoryOutput();
}

const unsigned char* hostMemoryOutput(size_t* length) {
  *length = memoryOutputLength;
  return memoryOutput;
}

const char* hostMemoryOutputTarget() { return memoryOutputTarget; }
