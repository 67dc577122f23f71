// convertRolToMidi, placeBank: the ROL reader and the MIDI writer on files, and the bank copied whole.
// Every path here comes from a command line or from one made of it: a Linux path as it stands, whose
// backslash is a character of its name.
#include "programs/song_travel.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <new>

#include "host/files.h"
#include "midi/smf_writer.h"
#include "rol/rol_reader.h"

namespace {

const char* warningLabel = "";

void printWarning(const char* message) { std::fprintf(stderr, "%s: warning: %s\n", warningLabel, message); }

// A failure, with the system's reason when the file operation that failed was the one on path.
bool complain(const std::string& label, const char* message, const std::string& path = "") {
  const char* failedPath = nullptr;
  const char* reason = nullptr;
  if (path.empty())
    std::fprintf(stderr, "%s: error: %s\n", label.c_str(), message);
  else if (hostLastFailure(&failedPath, &reason) && path == failedPath)
    std::fprintf(stderr, "%s: error: %s %s: %s\n", label.c_str(), message, path.c_str(), reason);
  else
    std::fprintf(stderr, "%s: error: %s %s\n", label.c_str(), message, path.c_str());
  return false;
}

// The whole file at path; false when it cannot be opened or read.
bool readWhole(const std::string& path, std::unique_ptr<uint8_t[]>& bytes, size_t& size) {
  hostClearFailure();
  HostFile* file = hostOpenHostPath(path.c_str(), FILE_READ_BINARY);
  if (!file) return false;
  long length = hostFileLength(file);
  bool ok = length >= 0;
  if (ok) {
    size = static_cast<size_t>(length);
    bytes.reset(new (std::nothrow) uint8_t[size + 1]);
    ok = bytes != nullptr;
  }
  for (size_t at = 0; ok && at < size;) {
    long got = hostReadBytes(file, bytes.get() + at, size - at);
    if (got <= 0) ok = false;
    else at += static_cast<size_t>(got);
  }
  hostClose(file);
  return ok;
}

bool writeWhole(const std::string& path, const uint8_t* bytes, size_t size) {
  hostClearFailure();
  HostFile* file = hostOpenHostPath(path.c_str(), FILE_WRITE_BINARY);
  if (!file) return false;
  bool written = hostWrite(file, bytes, size) == size;
  return hostClose(file) && written;
}

}  // namespace

bool convertRolToMidi(const std::string& rolPath, const std::string& midiPath, const std::string& label) {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  if (!readWhole(rolPath, bytes, size)) return complain(label, "Cannot read", rolPath);
  RolModel song;
  RolReadError readError;
  if (!readRol(bytes.get(), size, song, readError)) {
    std::fprintf(stderr, "%s: error: %s (at byte %zu)\n", label.c_str(), readError.message, readError.offset);
    return false;
  }
  return writeMidiFile(song, midiPath, label);
}

bool writeMidiFile(const RolModel& song, const std::string& midiPath, const std::string& label) {
  MidiFile midi;
  char error[96];
  warningLabel = label.c_str();
  bool converted = rolToMidi(song, midi, printWarning, error, sizeof error);
  warningLabel = "";
  if (!converted) return complain(label, error);
  if (!writeWhole(midiPath, midi.bytes.get(), midi.size)) return complain(label, "Cannot write", midiPath);
  return true;
}

std::string midiPathFor(const std::string& rolPath) {
  size_t name = rolPath.rfind('/');
  name = name == std::string::npos ? 0 : name + 1;
  size_t dot = rolPath.rfind('.');
  if (dot == std::string::npos || dot < name) dot = rolPath.size();
  // The extension's letter case, or the name's when it has none.
  size_t from = dot < rolPath.size() ? dot : name;
  bool lower = false;
  for (size_t i = from; i < rolPath.size(); ++i)
    if (rolPath[i] >= 'a' && rolPath[i] <= 'z') lower = true;
  return rolPath.substr(0, dot) + (lower ? ".mid" : ".MID");
}

bool placeBank(const std::string& directory, const std::string& source, const std::string& label) {
  char found[PATH_MAX];
  if (!mapNameIn(directory.c_str(), "standard.bnk", found, sizeof found))
    return complain(label, "Path too long", directory);
  std::string target = found;
  if (hostPathExists(found)) return true;
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  if (!readWhole(source, bytes, size)) return complain(label, "Cannot read the instrument bank", source);
  if (!writeWhole(target, bytes.get(), size)) return complain(label, "Cannot write", target);
  return true;
}
