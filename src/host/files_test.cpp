// DOS paths on a small tree of real files, and the two ways of reading.
#include "host/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>

#include "tests/support/temp_tree.h"

namespace {

// Takes the bytes one at a time, which makes its result the yardstick for block reads. A file that
// cannot be opened gives a text no test file holds, so the failure shows up in the comparison.
std::string readAll(const char* dosPath, FileMode mode) {
  HostFile* file = hostOpen(dosPath, mode);
  if (!file) return "(cannot open)";
  std::string bytes;
  // ch is an int until it has been tested: in a signed char, byte 255 would turn negative and end
  // the loop early.
  for (int ch; (ch = hostReadByte(file)) >= 0;) bytes += char(ch);
  hostClose(file);
  return bytes;
}

// Asks for chunk bytes each time but appends just the n that came, since a read may give fewer.
std::string readInBlocks(const char* dosPath, FileMode mode, size_t chunk) {
  HostFile* file = hostOpen(dosPath, mode);
  if (!file) return "(cannot open)";
  std::string bytes;
  std::string part(chunk, 0);
  unsigned char* into = reinterpret_cast<unsigned char*>(part.data());
  for (long n; (n = hostReadBytes(file, into, chunk)) > 0;) bytes.append(part, 0, size_t(n));
  // Reading on after the end must give 0 again; any other result adds a marker that spoils the
  // comparison.
  if (hostReadBytes(file, into, chunk) != 0) bytes += "(more after the end)";
  hostClose(file);
  return bytes;
}

// Bytes 0..255 over and over, carriage returns and Ctrl-Z among them.
std::string everyByte(size_t length) {
  std::string bytes(length, 0);
  // 7 and 256 share no factor, so all 256 values come up before any repeats. Index 75 gives 525 %
  // 256 = 13, a carriage return, and index 150 gives 26, Ctrl-Z.
  for (size_t i = 0; i < length; ++i) bytes[i] = char(i * 7 % 256);
  return bytes;
}

// The iterator promises no order, so the result is fit for an exact comparison only while the
// directory holds a single entry.
std::string directoryEntries(const std::string& dir) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names += entry.path().filename().string() + " ";
  return names;
}

}  // namespace

TEST(FilesTest, MapsDosPathsOnAFixtureTree) {
  // The relative cases below hold only while the root of this tree is the current directory.
  TempTree dir;
  dir.put("song.txt", "x");
  dir.put("sub/file.rol", "x");
  dir.put("Mixed/Deep.Txt", "x");
  struct Case {
    std::string dos, host;
  } cases[] = {
      {".\\SONG.TXT", "./song.txt"},
      {"SONG.TXT", "song.txt"},
      {"song.txt", "song.txt"},
      {"SUB\\FILE.ROL", "sub/file.rol"},
      {"mixed\\deep.txt", "Mixed/Deep.Txt"},
      {"NEW.ROL", "NEW.ROL"},                      // a new file keeps its spelling
      {"SUB\\NEW.ROL", "sub/NEW.ROL"},
      {"NOWHERE\\SONG.TXT", "NOWHERE/SONG.TXT"},   // nothing below a missing directory is matched
      {"sub/FILE.ROL", "sub/file.rol"},
      {"..\\" + std::filesystem::path(dir.root()).filename().string() + "\\SUB\\FILE.ROL",
       "../" + std::filesystem::path(dir.root()).filename().string() + "/sub/file.rol"},
      {dir.root() + "\\MIXED\\DEEP.TXT", dir.root() + "/Mixed/Deep.Txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    char host[4096];
    // Names that match no file must succeed too. The assertion stops the test before an unfilled
    // buffer is read.
    ASSERT_EQ(mapDosPath(c.dos.c_str(), host, sizeof host), 1);
    EXPECT_EQ(std::string(host), c.host);
  }
  // "sub/file.rol" needs 12 characters and a terminator, so 8 bytes must be refused, not filled
  // with a cut path.
  char small[8];
  EXPECT_EQ(mapDosPath("SUB\\FILE.ROL", small, sizeof small), 0);
}

TEST(FilesTest, TildeIsTheHomeDirectory) {
  TempTree dir;
  dir.put("Songs/Tune.txt", "x");
  const char* saved = std::getenv("HOME");
  // The value is copied because setenv may invalidate the pointer from getenv; after that, saved
  // only tells whether HOME was set at all.
  std::string savedHome = saved ? saved : "";
  setenv("HOME", dir.root().c_str(), 1);
  struct Case {
    std::string dos, host;
  } cases[] = {
      {"~/songs/tune.txt", dir.root() + "/Songs/Tune.txt"},
      {"~\\SONGS\\TUNE.TXT", dir.root() + "/Songs/Tune.txt"},
      {"~", dir.root()},
      {"~other/x", "~other/x"},  // only the user's own home
      {"a~/b", "a~/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    char host[4096];
    ASSERT_EQ(mapDosPath(c.dos.c_str(), host, sizeof host), 1);
    EXPECT_EQ(std::string(host), c.host);
  }
  if (saved) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

TEST(FilesTest, TextModeDropsCarriageReturnsAndEndsAtCtrlZ) {
  TempTree dir;
  // The length is given as 12: seven bytes up to Ctrl-Z and five of "after". The literal is split
  // because the a and f of "after" would otherwise be taken as hex digits of the escape.
  dir.put("SONG.TXT", std::string("A\r\nB\r\n\x1a" "after", 12));
  EXPECT_EQ(readAll("song.txt", FILE_READ_TEXT), "A\nB\n");
  EXPECT_EQ(readAll("song.txt", FILE_READ_BINARY), std::string("A\r\nB\r\n\x1a" "after", 12));
  EXPECT_EQ(readAll("missing.txt", FILE_READ_BINARY), "(cannot open)");
  // The count covers the failed open as well: it must leave no file counted as open.
  EXPECT_EQ(hostOpenFileCount(), 0);
}

TEST(FilesTest, AWriteThroughALinkReplacesTheFileItNames) {
  TempTree dir;
  std::string real = dir.put("store/SONG.ROL", "old");
  std::filesystem::create_symlink(real, dir.root() + "/SONG.ROL");
  HostFile* file = hostOpen("song.rol", FILE_WRITE_BINARY);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(hostWrite(file, "new", 3), 3u);
  ASSERT_EQ(hostClose(file), 1);
  // Putting a new file in place under the link's own name would pass the content check on
  // SONG.ROL, but would turn the link into a plain file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.root() + "/SONG.ROL"));
  EXPECT_EQ(dir.read("store/SONG.ROL"), "new");
  EXPECT_EQ(dir.read("SONG.ROL"), "new");
}

TEST(FilesTest, TextModeReadsInBlocksAcrossBufferEnds) {
  TempTree dir;
  std::string dos, expected;
  for (int line = 0; line < 900; ++line) {
    // With the "\r\n" added below, three carriage returns stand before each line feed. Lines are
    // 18, 19 or 20 bytes long as the number grows, so these runs fall at shifting offsets within a
    // block.
    std::string text = "LINE " + std::to_string(line) + " Q 1234 \r\r";
    dos += text + "\r\n";
    for (char ch : text)
      if (ch != '\r') expected += ch;
    expected += '\n';
  }
  dos += std::string("\x1a", 1) + "after the end\r\n";
  dir.put("BIG.TXT", dos);
  for (size_t chunk : {size_t(1), size_t(7), size_t(4096), size_t(100000)}) {
    SCOPED_TRACE(chunk);
    HostFile* file = hostOpen("big.txt", FILE_READ_TEXT);
    ASSERT_NE(file, nullptr);
    std::string got;
    unsigned char part[100000];
    for (long n; (n = hostReadBytes(file, part, chunk)) > 0;)
      got.append(reinterpret_cast<char*>(part), size_t(n));
    // The loop would also stop at a negative count; this read must give exactly 0.
    EXPECT_EQ(hostReadBytes(file, part, chunk), 0);
    hostClose(file);
    EXPECT_EQ(got, expected);
  }
}

// Reads as large as the buffer go straight into place; every size of read gives what byte reads give.
TEST(FilesTest, BlockReadsOfAnySizeGiveWhatByteReadsGive) {
  TempTree dir;
  // 9000 carriage returns can fill a whole block that text mode drops; the read must then go on,
  // as returning 0 would look like the end. Ctrl-Z comes at offset 20002 in one file and at 0 in
  // another, which reads as empty text.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"BINARY.DAT", everyByte(70000)},
      {"RETURNS.TXT", std::string(9000, '\r') + "X\r\n" + std::string(5000, '\r') + "Y\r\n"},
      {"LATEEOF.TXT", std::string(20000, 'a') + "\r\n\x1a" + std::string(20000, 'b')},
      {"EARLYEOF.TXT", std::string("\x1a") + std::string(8000, 'c')},
  };
  for (const Case& c : cases) {
    dir.put(c.name, c.bytes);
    for (FileMode mode : {FILE_READ_BINARY, FILE_READ_TEXT}) {
      std::string expected = readAll(c.name, mode);
      // The last size is one byte more than the file, 70001 for BINARY.DAT, so a single request
      // covers everything.
      for (size_t chunk : {size_t(1), size_t(4095), size_t(4096), size_t(65536), c.bytes.size() + 1}) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode) + " chunk " + std::to_string(chunk));
        EXPECT_EQ(readInBlocks(c.name, mode, chunk), expected);
      }
    }
  }
  // A byte read first leaves the rest of its block to come before anything read afresh.
  HostFile* file = hostOpen("binary.dat", FILE_READ_BINARY);
  ASSERT_NE(file, nullptr);
  std::string got(1, char(hostReadByte(file)));
  std::string part(100000, 0);
  unsigned char* into = reinterpret_cast<unsigned char*>(part.data());
  // The request is larger than the 69999 bytes left, yet those already buffered by the byte read
  // must come first.
  for (long n; (n = hostReadBytes(file, into, part.size())) > 0;) got.append(part, 0, size_t(n));
  hostClose(file);
  EXPECT_EQ(got, cases[0].bytes);
  EXPECT_EQ(hostOpenFileCount(), 0);
}

// Writes gather in a large buffer; a file larger than it comes out whole, and a disk that fills in the
// middle of a gathered block still fails the file and keeps the earlier one.
TEST(FilesTest, LargeWritesArriveWholeOrLeaveTheEarlierFile) {
  TempTree dir;
  std::string bytes = everyByte(700000);
  for (size_t piece : {size_t(7), size_t(300000)}) {
    SCOPED_TRACE(piece);
    HostFile* file = hostOpen("big.rol", FILE_WRITE_BINARY);
    ASSERT_NE(file, nullptr);
    for (size_t at = 0; at < bytes.size(); at += piece) {
      // The last piece is cut to what remains: with 300000 the writes are 300000, 300000 and
      // 100000 bytes.
      size_t length = std::min(piece, bytes.size() - at);
      ASSERT_EQ(hostWrite(file, bytes.data() + at, length), length);
    }
    ASSERT_EQ(hostClose(file), 1);
    EXPECT_EQ(dir.read("big.rol"), bytes);
  }
  // The listing at the end of the test expects SONG.ROL alone in the directory.
  std::filesystem::remove(dir.root() + "/big.rol");

  // The size limit stands for a full disk: past it the system takes no more bytes.
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with an
  // error instead.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  for (size_t total : {size_t(150000), size_t(700000)}) {
    SCOPED_TRACE(total);
    dir.put("SONG.ROL", "earlier");
    struct rlimit limit = before;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    limit.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    HostFile* file = hostOpen("song.rol", FILE_WRITE_BINARY);
    ASSERT_NE(file, nullptr);
    bool shortWrite = false;
    // Because writes are gathered, the failure may surface well after the byte that crossed the
    // limit, or not before the close. The loop therefore accepts whole writes until the first
    // short one, and none after it.
    for (size_t at = 0; at < total; at += 100) {
      bool whole = hostWrite(file, bytes.data() + at, 100) == 100;
      EXPECT_FALSE(shortWrite && whole) << "a write after a failed one went through at " << at;
      shortWrite = shortWrite || !whole;
    }
    EXPECT_EQ(hostClose(file), 0);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    EXPECT_EQ(dir.read("SONG.ROL"), "earlier");
    // Nothing but the earlier file may remain: a leftover partial file would add a second name.
    EXPECT_EQ(directoryEntries(dir.root()), "SONG.ROL ");
  }
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(hostOpenFileCount(), 0);
}
