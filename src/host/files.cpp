// Host files for DOS names: the path mapping, buffered byte reads, and writes through a temporary file.
#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "host/dos_text.h"
#include "host/test_hooks.h"

constexpr size_t HOST_PATH_MAX = 4096;
// A .ROL file of the longest song fits whole, so it goes to the system in one write.
constexpr size_t WRITE_BUFFER_BYTES = size_t(256) << 10;
// A write this large into an empty buffer goes to the system at once: gathering it first would only
// copy it (a MIDI file is written whole in one call).
constexpr size_t DIRECT_WRITE_BYTES = size_t(64) << 10;

struct HostFile {
  enum Kind {
    READING,    // fd reads the file; buffer holds what was read and not yet taken
    REPLACING,  // fd writes `temporary`, renamed over `target` when closed whole
    DEVICE,     // fd writes the device itself, each call at once
    MEMORY,     // the bytes gather in `memory`, see hostWriteToMemory
  };
  Kind kind;
  int fd;
  FileMode mode;
  bool failed;  // a write was short: the target must not be replaced
  bool ended;   // text mode met Ctrl-Z
  long length;
  long taken;   // bytes read from the system so far, against HOST_READ_LIMIT
  size_t fill, next;
  unsigned char* writeBuffer;  // where writes gather: allocated on open, or `buffer` when that failed
  size_t writeCapacity;
  unsigned char* memory;
  size_t memoryLength, memoryCapacity;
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

bool keeping = false;  // see hostKeepUnreplaced
dev_t keptDevice;
ino_t keptInode;

bool failureRecorded = false;
char failurePath[HOST_PATH_MAX];
char failureReason[128];

void recordFailure(const char* path, const char* reason) {
  std::snprintf(failurePath, sizeof failurePath, "%s", path);
  std::snprintf(failureReason, sizeof failureReason, "%s", reason);
  failureRecorded = true;
}

void recordError(const char* path, int error) { recordFailure(path, std::strerror(error)); }

bool countdown(long& n) { return n > 0 && --n == 0; }

void dropMemoryOutput() {
  std::free(memoryOutput);
  memoryOutput = nullptr;
  memoryOutputLength = 0;
}

// ---- DOS paths, one component at a time

// A host path under construction: what is mapped so far, ending in '/' unless empty.
struct MappedPath {
  char text[HOST_PATH_MAX];
  size_t length;
  bool searching;  // once a component is missing, the rest cannot exist
};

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

bool appendText(MappedPath& path, const char* text, size_t length) {
  if (path.length + length + 2 > sizeof path.text) return false;
  std::memcpy(path.text + path.length, text, length);
  path.length += length;
  path.text[path.length] = 0;
  return true;
}

// Adds one component (no '/' in it) in the spelling found in its directory, or as given.
bool appendComponent(MappedPath& path, const char* name, size_t length) {
  size_t before = path.length;
  if (!appendText(path, name, length)) return false;
  if (!path.searching || exists(path.text)) return true;
  char spelled[HOST_PATH_MAX];
  std::memcpy(spelled, path.text + before, length + 1);
  path.text[before] = 0;  // the directory, for the search
  char found[256];
  bool special = std::strcmp(spelled, ".") == 0 || std::strcmp(spelled, "..") == 0;
  if (special || !matchIgnoringCase(path.text, spelled, found, sizeof found)) {
    path.searching = false;
    std::memcpy(path.text + before, spelled, length + 1);
    return true;
  }
  path.length = before;
  return appendText(path, found, std::strlen(found));
}

// Maps the DOS path onto path, which holds its start (a host directory with its '/', or nothing).
bool mapComponents(MappedPath& path, const char* dosPath) {
  const char* p = dosPath;
  while (*p) {
    size_t length = std::strcspn(p, "\\/");
    if (length > 0 && !appendComponent(path, p, length)) return false;
    p += length;
    if (*p == 0) break;
    bool separated = path.length > 0 && path.text[path.length - 1] == '/';
    if (!separated && !appendText(path, "/", 1)) return false;
    while (*p == '\\' || *p == '/') ++p;
  }
  return true;
}

int finishMapping(const MappedPath& path, char* hostPath, size_t size) {
  if (path.length + 1 > size) return 0;
  std::memcpy(hostPath, path.text, path.length + 1);
  return 1;
}

// ---- temporaries: removed by a signal that ends the program during a write, and when stale

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int CLEANUP_COUNT = sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0];
struct sigaction savedActions[CLEANUP_COUNT];
bool installedFor[CLEANUP_COUNT];
constexpr int TEMPORARY_SLOTS = 4;
const char* volatile temporaries[TEMPORARY_SLOTS];
int temporaryCount = 0;

// Removes the temporaries, then hands the signal to whatever was there before us, which ends the
// program (the menu's handlers restore the terminal first).
void onSignalDuringWrite(int sig) {
  int savedErrno = errno;
  for (const char* volatile& name : temporaries)
    if (const char* path = name) unlink(path);
  for (int i = 0; i < CLEANUP_COUNT; ++i)
    if (CLEANUP_SIGNALS[i] == sig) sigaction(sig, &savedActions[i], nullptr);
  raise(sig);  // delivered as this handler returns
  errno = savedErrno;
}

void blockCleanupSignals(sigset_t& old) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : CLEANUP_SIGNALS) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, &old);
}

void guardTemporary(const char* path) {
  sigset_t old;
  blockCleanupSignals(old);
  if (temporaryCount++ == 0) {
    struct sigaction action = {};
    action.sa_handler = onSignalDuringWrite;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < CLEANUP_COUNT; ++i) {
      sigaction(CLEANUP_SIGNALS[i], nullptr, &savedActions[i]);
      // An ignored signal ends nothing, so the temporary must stay for the write that goes on.
      installedFor[i] = savedActions[i].sa_handler != SIG_IGN;
      if (installedFor[i]) sigaction(CLEANUP_SIGNALS[i], &action, nullptr);
    }
  }
  for (const char* volatile& name : temporaries)
    if (!name) {
      name = path;
      break;
    }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void releaseTemporary(const char* path) {
  sigset_t old;
  blockCleanupSignals(old);
  for (const char* volatile& name : temporaries)
    if (name == path) name = nullptr;
  if (--temporaryCount == 0)
    for (int i = 0; i < CLEANUP_COUNT; ++i)
      if (installedFor[i]) sigaction(CLEANUP_SIGNALS[i], &savedActions[i], nullptr);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Our temporaries for a target called name are ".name.XXXXXX" (mkostemp's six letters or digits).
bool isTemporaryOf(const char* entry, const char* name, size_t nameLength) {
  if (entry[0] != '.' || std::strncmp(entry + 1, name, nameLength) != 0) return false;
  const char* tail = entry + 1 + nameLength;
  if (tail[0] != '.' || std::strlen(tail) != 7) return false;
  for (const char* p = tail + 1; *p; ++p)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9'))) return false;
  return true;
}

// A kill -9 leaves its temporary behind: ours of a minute ago beside the target are removed. A younger
// one may belong to a write still going on.
void removeStaleTemporaries(const char* dir, const char* name) {
  DIR* d = opendir(*dir ? dir : ".");
  if (!d) return;
  size_t nameLength = std::strlen(name);
  time_t now = std::time(nullptr);
  while (struct dirent* entry = readdir(d)) {
    if (!isTemporaryOf(entry->d_name, name, nameLength)) continue;
    struct stat st;
    if (fstatat(dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_mtime < now - 60)
      unlinkat(dirfd(d), entry->d_name, 0);
  }
  closedir(d);
}

// ---- opening, by what is opened

HostFile* newFile(HostFile::Kind kind, FileMode mode, const char* hostPath) {
  HostFile* file = new (std::nothrow) HostFile();
  if (!file) return nullptr;
  file->kind = kind;
  file->mode = mode;
  file->fd = -1;
  std::snprintf(file->target, sizeof file->target, "%s", hostPath);
  return file;
}

HostFile* opened(HostFile* file) {
  ++openFiles;
  return file;
}

HostFile* refused(HostFile* file, int fd) {
  if (fd >= 0) close(fd);
  delete file;
  return nullptr;
}

bool clearNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Opened without blocking, so that a FIFO without a writer cannot hang us; then the type decides.
HostFile* openForReading(const char* hostPath, FileMode mode, bool streams) {
  HostFile* file = newFile(HostFile::READING, mode, hostPath);
  if (!file) return nullptr;
  bool standardInput = streams && std::strcmp(hostPath, "-") == 0;
  int fd = standardInput ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                         : open(hostPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    recordError(hostPath, errno);
    return refused(file, fd);
  }
  if (S_ISREG(st.st_mode)) {
    if (st.st_size > HOST_READ_LIMIT) {
      recordError(hostPath, EFBIG);
      return refused(file, fd);
    }
    // A file that says it is empty may still give bytes (those of /proc): read it as a stream.
    file->length = st.st_size > 0 ? long(st.st_size) : HOST_READ_LIMIT;
  } else if (streams && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    file->length = HOST_READ_LIMIT;
  } else {
    recordFailure(hostPath, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
    return refused(file, fd);
  }
  if (!clearNonBlocking(fd)) {
    recordError(hostPath, errno);
    return refused(file, fd);
  }
  file->fd = fd;
  return opened(file);
}

HostFile* openInMemory(FileMode mode, const char* hostPath) {
  HostFile* file = newFile(HostFile::MEMORY, mode, hostPath);
  if (!file) return nullptr;
  dropMemoryOutput();
  return opened(file);
}

HostFile* openDevice(FileMode mode, const char* hostPath, int fd) {
  HostFile* file = newFile(HostFile::DEVICE, mode, hostPath);
  if (!file) return refused(file, fd);
  file->fd = fd;
  return opened(file);
}

void directoryOf(const char* path, char* dir, size_t size) {
  const char* slash = std::strrchr(path, '/');
  size_t length = slash ? size_t(slash - path + 1) : 0;
  std::snprintf(dir, size, "%.*s", int(length), path);
}

// Follows the links at path, in place, as the kernel's protected_symlinks rule would in a sticky
// folder: only a link of the user or of the folder's owner. A link to nothing is followed like any
// other, so the file is made where it points. st: what stands at the end (exists false: nothing).
bool followLinks(char* path, struct stat& st, bool& exists) {
  for (int hops = 0;; ++hops) {
    if (lstat(path, &st) != 0) {
      exists = false;
      if (errno == ENOENT) return true;
      recordError(path, errno);
      return false;
    }
    exists = true;
    if (!S_ISLNK(st.st_mode)) return true;
    char dir[HOST_PATH_MAX];
    directoryOf(path, dir, sizeof dir);
    struct stat folder;
    if (hops == 40 || stat(*dir ? dir : ".", &folder) != 0) {
      recordError(path, hops == 40 ? ELOOP : errno);
      return false;
    }
    if (st.st_uid != geteuid() && st.st_uid != folder.st_uid) {
      recordFailure(path, "Link of another user");
      return false;
    }
    char link[HOST_PATH_MAX];
    ssize_t n = readlink(path, link, sizeof link - 1);
    if (n < 0 || (link[0] != '/' && std::strlen(dir) + size_t(n) + 1 > HOST_PATH_MAX)) {
      recordError(path, n < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    link[n] = 0;
    size_t dirLength = link[0] == '/' ? 0 : std::strlen(dir);  // a relative link is read from its folder
    std::memmove(path, dir, dirLength);
    std::memcpy(path + dirLength, link, size_t(n) + 1);
  }
}

// The new file for target, beside it: ".NAME.XXXXXX".
int makeTemporary(HostFile* file) {
  const char* slash = std::strrchr(file->target, '/');
  size_t dirLength = slash ? size_t(slash - file->target + 1) : 0;
  const char* name = file->target + dirLength;
  if (dirLength + std::strlen(name) + 9 > sizeof file->temporary) {
    errno = ENAMETOOLONG;
    return -1;
  }
  size_t nameLength = std::strlen(name);
  std::memcpy(file->temporary, file->target, dirLength);
  file->temporary[dirLength] = '.';
  std::memcpy(file->temporary + dirLength + 1, name, nameLength);
  std::memcpy(file->temporary + dirLength + 1 + nameLength, ".XXXXXX", 8);
  return mkostemp(file->temporary, O_CLOEXEC);
}

// What the DOS program's open for writing would have checked: the user may write the file that is
// there, and it is a file. Returns the open device when it is one, -1 for a file to replace, -2 refused.
int checkWritable(const char* path, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    recordError(path, EISDIR);
    return -2;
  }
  if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
    recordFailure(path, "Not a regular file or device");
    return -2;
  }
  if (keeping && st.st_dev == keptDevice && st.st_ino == keptInode) {
    recordFailure(path, "It is the source file");
    return -2;
  }
  int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    recordError(path, errno);
    return -2;
  }
  if (S_ISCHR(st.st_mode)) {
    if (clearNonBlocking(fd)) return fd;
    recordError(path, errno);
    close(fd);
    return -2;
  }
  close(fd);
  return -1;
}

HostFile* openForReplacing(const char* hostPath, FileMode mode) {
  HostFile* file = newFile(HostFile::REPLACING, mode, hostPath);
  if (!file) return nullptr;
  struct stat st;
  bool targetExists;
  if (!followLinks(file->target, st, targetExists)) return refused(file, -1);
  if (targetExists) {
    int device = checkWritable(file->target, st);
    if (device == -2) return refused(file, -1);
    if (device >= 0) {
      delete file;
      return openDevice(mode, hostPath, device);
    }
  }
  char dir[HOST_PATH_MAX];
  directoryOf(file->target, dir, sizeof dir);
  removeStaleTemporaries(dir, file->target + std::strlen(dir));
  file->fd = makeTemporary(file);
  if (file->fd < 0) {
    recordError(file->target, errno);
    return refused(file, -1);
  }
  guardTemporary(file->temporary);
  file->writeBuffer = static_cast<unsigned char*>(std::malloc(WRITE_BUFFER_BYTES));
  file->writeCapacity = WRITE_BUFFER_BYTES;
  if (!file->writeBuffer) {
    file->writeBuffer = file->buffer;
    file->writeCapacity = sizeof file->buffer;
  }
  // The new file stands in for the old one: its owner (when we may give it) and its permissions.
  mode_t mask = umask(0);
  umask(mask);
  if (targetExists && fchown(file->fd, st.st_uid, st.st_gid) != 0) {
  }
  fchmod(file->fd, targetExists ? (st.st_mode & 07777) : (0666 & ~mask));
  return opened(file);
}

HostFile* openHostPath(const char* hostPath, FileMode mode) {
  if (countdown(openFailAt)) {
    recordError(hostPath, EIO);
    return nullptr;
  }
  if (!*hostPath) {
    recordError(hostPath, ENOENT);
    return nullptr;
  }
  if (mode == FILE_READ_TEXT || mode == FILE_READ_BINARY) return openForReading(hostPath, mode, false);
  if (writeToMemory) return openInMemory(mode, hostPath);
  return openForReplacing(hostPath, mode);
}

ssize_t readSome(HostFile* file, unsigned char* into, size_t size) {
  ssize_t n;
  do n = read(file->fd, into, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    recordError(file->target, errno);
  } else if (n > HOST_READ_LIMIT - file->taken) {
    recordError(file->target, EFBIG);
    n = -1;
  } else {
    file->taken += n;
  }
  return n;
}

}  // namespace

int mapDosPath(const char* dosPath, char* hostPath, size_t size) {
  if (size == 0 || std::strlen(dosPath) >= HOST_PATH_MAX) return 0;
  MappedPath path{};
  path.searching = true;
  // ~ and ~/ stand for the home directory, as at the shell.
  const char* home = std::getenv("HOME");
  if (dosPath[0] == '~' && (dosPath[1] == 0 || dosPath[1] == '/' || dosPath[1] == '\\') && home && *home) {
    if (!appendText(path, home, std::strlen(home))) return 0;
    ++dosPath;
  } else if (*dosPath == '\\' || *dosPath == '/') {
    appendText(path, "/", 1);
  }
  return mapComponents(path, dosPath) ? finishMapping(path, hostPath, size) : 0;
}

int mapNameIn(const char* hostDirectory, const char* name, char* hostPath, size_t size) {
  size_t dirLength = std::strlen(hostDirectory);
  if (size == 0 || !*name || std::strchr(name, '/')) return 0;
  MappedPath path{};
  path.searching = true;
  if (dirLength > 0 && !appendText(path, hostDirectory, dirLength)) return 0;
  if (dirLength > 0 && hostDirectory[dirLength - 1] != '/' && !appendText(path, "/", 1)) return 0;
  if (!appendComponent(path, name, std::strlen(name))) return 0;
  return finishMapping(path, hostPath, size);
}

int hostFileExists(const char* dosPath) {
  char path[HOST_PATH_MAX];
  return mapDosPath(dosPath, path, sizeof path) && hostPathExists(path);
}

int hostPathExists(const char* hostPath) {
  struct stat st;
  return *hostPath && stat(hostPath, &st) == 0 ? 1 : 0;
}

HostFile* hostOpen(const char* dosPath, FileMode mode) {
  char path[HOST_PATH_MAX];
  if (!mapDosPath(dosPath, path, sizeof path)) {
    recordError(dosPath, ENAMETOOLONG);
    return nullptr;
  }
  return openHostPath(path, mode);
}

HostFile* hostOpenHostPath(const char* hostPath, FileMode mode) { return openHostPath(hostPath, mode); }

HostFile* hostOpenStream(const char* hostPath) {
  if (countdown(openFailAt)) {
    recordError(hostPath, EIO);
    return nullptr;
  }
  return openForReading(hostPath, FILE_READ_TEXT, true);
}

void hostKeepUnreplaced(const HostFile* file) {
  struct stat st;
  keeping = file && file->kind == HostFile::READING && fstat(file->fd, &st) == 0;
  if (keeping) {
    keptDevice = st.st_dev;
    keptInode = st.st_ino;
  }
}

long hostFileLength(HostFile* file) { return file->length; }

int hostReadByte(HostFile* file) {
  for (;;) {
    if (file->ended) return HOST_EOF;
    if (file->next == file->fill) {
      ssize_t got = readSome(file, file->buffer, sizeof file->buffer);
      if (got < 0) return HOST_READ_ERROR;
      if (got == 0) return HOST_EOF;
      file->fill = size_t(got);
      file->next = 0;
    }
    int ch = file->buffer[file->next++];
    if (file->mode != FILE_READ_TEXT) return ch;
    if (ch == DOS_RETURN) continue;
    if (ch == DOS_TEXT_END) {
      file->ended = true;
      return HOST_EOF;
    }
    return ch;
  }
}

namespace {

// The text of [from, end) stored at to as text mode reads it (to may be from): the count stored;
// consumed tells where the text stopped.
size_t takeText(HostFile* file, const unsigned char* from, const unsigned char* end, unsigned char* to,
                const unsigned char** consumed) {
  DosTextTaken taken = takeDosText(from, end, to);
  if (taken.ended) file->ended = true;
  *consumed = taken.next;
  return taken.stored;
}

}  // namespace

long hostReadBytes(HostFile* file, unsigned char* into, size_t size) {
  size_t got = 0;
  while (got < size && !file->ended) {
    if (file->next == file->fill) {
      if (got > 0) break;  // what the last read gave first, without waiting for more
      if (size >= sizeof file->buffer) {
        // A request as large as the buffer is read straight into place: a whole file in one read.
        ssize_t n = readSome(file, into, size);
        if (n < 0) return HOST_READ_ERROR;
        if (n == 0) break;
        if (file->mode != FILE_READ_TEXT) return long(n);
        const unsigned char* consumed;
        got = takeText(file, into, into + n, into, &consumed);
        continue;  // a read of nothing but carriage returns reads on
      }
      ssize_t n = readSome(file, file->buffer, sizeof file->buffer);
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

bool writeAll(HostFile* file, const unsigned char* p, size_t length) {
  while (length > 0) {
    ssize_t put = write(file->fd, p, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      recordError(file->target, put == 0 ? ENOSPC : errno);
      return false;
    }
    p += put;
    length -= size_t(put);
  }
  return true;
}

size_t writeMemory(HostFile* file, const unsigned char* data, size_t length) {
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

// The writer hands over a few bytes per record; one system call per record would cost more than
// everything else a build does, so the bytes for a file gather in its buffer first. A device is
// written as it is, each call at once.
bool flushWrites(HostFile* file) {
  if (file->fill == 0) return !file->failed;
  if (!writeAll(file, file->writeBuffer, file->fill)) file->failed = true;
  file->fill = 0;
  return !file->failed;
}

size_t writeReplacing(HostFile* file, const unsigned char* p, size_t length) {
  if (file->failed) return 0;
  if (file->fill + length > file->writeCapacity && !flushWrites(file)) return 0;
  if (length >= file->writeCapacity || (file->fill == 0 && length >= DIRECT_WRITE_BYTES))
    return writeAll(file, p, length) ? length : 0;
  std::memcpy(file->writeBuffer + file->fill, p, length);
  file->fill += length;
  return length;
}

void syncDirectoryOf(const char* path) {
  char dir[HOST_PATH_MAX];
  directoryOf(path, dir, sizeof dir);
  int fd = open(*dir ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The temporary becomes the target. A .ROL file is not synced: the rename already replaces the target
// only by a whole file, and waiting for the disk would cost several builds' time for a file that its
// source makes again at any moment. The configuration is synced, file and folder: it holds the user's
// settings, which a power loss after the rename must not leave empty.
bool closeReplacing(HostFile* file, bool ok) {
  if (!flushWrites(file)) ok = false;
  if (ok && file->mode == FILE_WRITE_SYNCED && fsync(file->fd) != 0) {
    recordError(file->target, errno);
    ok = false;
  }
  if (close(file->fd) != 0 && ok) {
    recordError(file->target, errno);
    ok = false;
  }
  if (ok && rename(file->temporary, file->target) != 0) {
    recordError(file->target, errno);
    ok = false;
  }
  if (!ok) unlink(file->temporary);
  if (ok && file->mode == FILE_WRITE_SYNCED) syncDirectoryOf(file->target);
  releaseTemporary(file->temporary);
  if (file->writeBuffer != file->buffer) std::free(file->writeBuffer);
  return ok;
}

}  // namespace

size_t hostWrite(HostFile* file, const void* data, size_t length) {
  if (file->kind == HostFile::READING) return 0;
  ++writeCalls;
  size_t wanted = length;
  if (countdown(writeFailAt)) wanted = length / 2;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  size_t done = 0;
  switch (file->kind) {
  case HostFile::MEMORY: done = writeMemory(file, p, wanted); break;
  case HostFile::DEVICE: done = writeAll(file, p, wanted) ? wanted : 0; break;
  case HostFile::REPLACING: done = writeReplacing(file, p, wanted); break;
  case HostFile::READING: break;
  }
  if (done < length) {
    if (wanted < length) recordError(file->target, ENOSPC);
    file->failed = true;
  }
  return done;
}

int hostClose(HostFile* file) {
  if (!file) return 0;
  bool ok = !countdown(closeFailAt);
  if (!ok) recordError(file->target, ENOSPC);
  switch (file->kind) {
  case HostFile::MEMORY:
    if (ok && !file->failed) {
      dropMemoryOutput();
      memoryOutput = file->memory;
      memoryOutputLength = file->memoryLength;
      std::memcpy(memoryOutputTarget, file->target, sizeof memoryOutputTarget);
    } else {
      ok = false;
      std::free(file->memory);
    }
    break;
  case HostFile::REPLACING: ok = closeReplacing(file, ok); break;
  case HostFile::DEVICE:
  case HostFile::READING:
    if (close(file->fd) != 0 || file->failed) ok = false;
    break;
  }
  --openFiles;
  delete file;
  return ok ? 1 : 0;
}

void hostClearFailure() { failureRecorded = false; }

bool hostLastFailure(const char** path, const char** reason) {
  *path = failurePath;
  *reason = failureReason;
  return failureRecorded;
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
