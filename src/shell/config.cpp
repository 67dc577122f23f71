// The configuration record, tonix.cfg, the defaults screens and joinPath.
#include "shell/config.h"

#include <cstdio>
#include <cstring>

#include "host/console.h"
#include "host/files.h"
#include "shell/ui.h"

ConfigRecord config;

namespace {

const char CONFIG_FILE[] = "tonix.cfg";

// joinPath may add a backslash to a directory, so a directory holds one character less.
constexpr size_t DIRECTORY_MAX = CONFIG_FIELD_BYTES - 2;
constexpr int16_t ENTRY_MAX = 126;

void cutField(char* field, size_t maxLength) {
  const void* end = std::memchr(field, 0, CONFIG_FIELD_BYTES);
  size_t length = end ? size_t(static_cast<const char*>(end) - field) : CONFIG_FIELD_BYTES;
  if (length > maxLength) field[maxLength] = 0;
}

// Like DOS's strcpy: the bytes behind the new terminator keep whatever the field held before.
void setField(char* field, const char* text) {
  size_t n = std::strlen(text);
  if (n > CONFIG_FIELD_BYTES - 1) n = CONFIG_FIELD_BYTES - 1;
  std::memcpy(field, text, n);
  field[n] = 0;
}

enum FieldKind { DIRECTORY, PROGRAM };

struct DefaultsStep {
  const char* title;
  char* field;
  int16_t entryRow;
  FieldKind kind;
};

// What row 3 shows of a field's current value.
const char* shownValue(const char* field, FieldKind kind) {
  if (kind == DIRECTORY) return std::strcmp(field, ".") == 0 ? "Current" : field;
  return *field ? field : "Undefined";
}

// What failed and why, kept for a line beside the screen: the screen's message stays as it is.
char failureText[512] = "";

void noteFailure(const char* what) {
  const char* path;
  const char* reason;
  if (hostLastFailure(&path, &reason)) std::snprintf(failureText, sizeof failureText, "%s%s: %s", what, path, reason);
  else std::snprintf(failureText, sizeof failureText, "%s%s", what, CONFIG_FILE);
}

void failSave(const char* message) {
  noteFailure("the settings were not saved: ");
  conClearScreen();
  showAt(33, 10, message);
  pressAnyKey();
}

}  // namespace

int loadConfig() {
  std::memset(&config, 0, sizeof config);
  failureText[0] = 0;
  hostClearFailure();
  if (HostFile* file = hostOpen(CONFIG_FILE, FILE_READ_BINARY)) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&config);
    for (int i = 0; i < CONFIG_FILE_BYTES; ++i) {
      int ch = hostReadByte(file);
      if (ch < 0) break;
      bytes[i] = static_cast<unsigned char>(ch);
    }
    hostClose(file);
    // A file not made by us may lack a terminator, or leave a directory no room for its backslash.
    cutField(config.inputDir, DIRECTORY_MAX);
    cutField(config.outputDir, DIRECTORY_MAX);
    cutField(config.editorName, CONFIG_FIELD_BYTES - 1);
    cutField(config.sourceName, CONFIG_FIELD_BYTES - 1);
    cutField(config.playerName, CONFIG_FIELD_BYTES - 1);
    return 0;
  }
  // A file that is there and cannot be read holds the user's settings: a new one must not replace it.
  HostFile* file = hostFileExists(CONFIG_FILE) ? nullptr : hostOpen(CONFIG_FILE, FILE_WRITE_SYNCED);
  if (!file) {
    noteFailure("");
    conWrite("Cannot create configuration file");
    return 255;
  }
  size_t written = hostWrite(file, &config, sizeof config);
  // The file exists only once it is closed whole, so a failed close is a failed write.
  if (!hostClose(file) || written < sizeof config) {
    noteFailure("");
    conWrite("Could not write configuration file");
    return 255;
  }
  return 0;
}

int saveConfig() {
  hostClearFailure();
  HostFile* file = hostOpen(CONFIG_FILE, FILE_WRITE_SYNCED);
  if (!file) {
    failSave("Error opening \"TONIX.CFG\"");
    return -1;
  }
  size_t written = hostWrite(file, &config, sizeof config);
  if (!hostClose(file) || written < sizeof config) {
    failSave("Error writing \"TONIX.CFG\"");
    return -2;
  }
  failureText[0] = 0;
  return 0;
}

const char* configFailure() { return failureText; }

int changeDefaults() {
  conClearScreen();
  showAt(1, 7, "Default directory for input  file");
  showAt(1, 9, "Default directory for output file");
  showAt(1, 11, "Default editor name");
  showAt(1, 13, "Default player");
  const DefaultsStep steps[] = {
      {"Input directory is", config.inputDir, 8, DIRECTORY},
      {"Output directory is", config.outputDir, 10, DIRECTORY},
      {"Current default editor is", config.editorName, 12, PROGRAM},
      {"Current player is", config.playerName, 14, PROGRAM},
  };
  for (const DefaultsStep& step : steps) {
    conGotoXY(1, 1);
    conClearEol();
    showAt(1, 1, step.title);
    conGotoXY(1, 3);
    conClearEol();
    showAt(1, 3, shownValue(step.field, step.kind));
    const char* entry = readLine(1, step.entryRow, ENTRY_MAX);
    setField(step.field, step.kind == DIRECTORY && *entry == 0 ? "." : entry);
  }
  return saveConfig();
}

int promptSourceName() {
  conClearScreen();
  conGotoXY(1, 1);
  conPrintf("Current source filename is \r\n\n%s", config.sourceName);
  showAt(1, 10, "Enter new name of source file [RETURN for no change]");
  const char* entry = readLine(1, 12, ENTRY_MAX);
  if (*entry == 0) return -1;
  setField(config.sourceName, entry);
  saveConfig();
  return 0;
}

char* joinPath(char* directory, const char* name, char* output, size_t outputSize) {
  if (outputSize == 0) return output;
  // A name with a backslash is a path of its own; so is one that starts as a Linux path does.
  if (*directory == 0 || std::strchr(name, '\\') != nullptr || name[0] == '/' || name[0] == '~') {
    std::strncpy(output, name, outputSize - 1);
    output[outputSize - 1] = 0;
    return output;
  }
  size_t dirLen = std::strlen(directory);
  bool needsSeparator = directory[dirLen - 1] != '\\';
  if (needsSeparator && dirLen < CONFIG_FIELD_BYTES - 1) {
    directory[dirLen++] = '\\';
    directory[dirLen] = 0;
    needsSeparator = false;
  }
  // A directory too long to take the backslash still gets one in the joined path.
  size_t n = 0;
  for (const char* p = directory; *p && n + 1 < outputSize; ++p) output[n++] = *p;
  if (needsSeparator && n + 1 < outputSize) output[n++] = '\\';
  for (const char* p = name; *p && n + 1 < outputSize; ++p) output[n++] = *p;
  output[n] = 0;
  return output;
}
