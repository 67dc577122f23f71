// DOS paths on a small tree of real files, and the two ways of reading.
#include "host/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_tree.h"

namespace {

std::string readAll(const char* dosPath, FileMode mode) {
  HostFile* file = hostOpen(dosPath, mode);
  if (!file) return "(cannot open)";
  std::string bytes;
  for (int ch; (ch = hostReadByte(file)) >= 0;) bytes += char(ch);
  hostClose(file);
  return bytes;
}

}  // namespace

TEST(FilesTest, MapsDosPathsOnAFixtureTree) {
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
    ASSERT_EQ(mapDosPath(c.dos.c_str(), host, sizeof host), 1);
    EXPECT_EQ(std::string(host), c.host);
  }
  char small[8];
  EXPECT_EQ(mapDosPath("SUB\\FILE.ROL", small, sizeof small), 0);
}

TEST(FilesTest, TextModeDropsCarriageReturnsAndEndsAtCtrlZ) {
  TempTree dir;
  dir.put("SONG.TXT", std::string("A\r\nB\r\n\x1a" "after", 12));
  EXPECT_EQ(readAll("song.txt", FILE_READ_TEXT), "A\nB\n");
  EXPECT_EQ(readAll("song.txt", FILE_READ_BINARY), std::string("A\r\nB\r\n\x1a" "after", 12));
  EXPECT_EQ(readAll("missing.txt", FILE_READ_BINARY), "(cannot open)");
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
  EXPECT_TRUE(std::filesystem::is_symlink(dir.root() + "/SONG.ROL"));
  EXPECT_EQ(dir.read("store/SONG.ROL"), "new");
  EXPECT_EQ(dir.read("SONG.ROL"), "new");
}

TEST(FilesTest, TextModeReadsInBlocksAcrossBufferEnds) {
  TempTree dir;
  std::string dos, expected;
  for (int line = 0; line < 900; ++line) {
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
    EXPECT_EQ(hostReadBytes(file, part, chunk), 0);
    hostClose(file);
    EXPECT_EQ(got, expected);
  }
}
