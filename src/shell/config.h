// The configuration: five fixed 128-byte texts kept in tonix.cfg, the screens that change them, joinPath.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int CONFIG_FIELD_BYTES = 128;
constexpr int CONFIG_FILE_BYTES = 640;

/// tonix.cfg byte for byte: five NUL-ended texts of at most 127 characters (directories at most 126).
struct ConfigRecord {
  char inputDir[CONFIG_FIELD_BYTES];    // default directory of source files; "." is the current one
  char outputDir[CONFIG_FIELD_BYTES];   // default directory of .ROL files
  char editorName[CONFIG_FIELD_BYTES];  // editor program; empty: none defined
  char sourceName[CONFIG_FIELD_BYTES];  // current source file name, possibly with a directory part
  char playerName[CONFIG_FIELD_BYTES];  // player program; empty: none defined
};
static_assert(sizeof(ConfigRecord) == CONFIG_FILE_BYTES);

/// The one record of the run; all zero before loadConfig.
extern ConfigRecord config;

/// Reads tonix.cfg, or creates it with 640 zero bytes. Returns 0, or the exit code 255 after showing
/// "Cannot create configuration file" or "Could not write configuration file" at the cursor.
int loadConfig();
/// Writes the record to tonix.cfg: 0 saved, -1 cannot open, -2 cannot write whole (messages shown).
int saveConfig();
/// Why tonix.cfg last failed, for a line beside the screen (the screen's message stays as it is): the
/// file and the system's reason ("tonix.cfg: Is a directory") after loadConfig failed, behind "the
/// settings were not saved: " after the last saveConfig failed; empty when the last of them succeeded.
const char* configFailure();
/// The "Change defaults" screen (menu 4); returns the result of the saveConfig that ends it.
int changeDefaults();
/// The "Set file name" screen (menu 1): 0 when a new name was entered and saved, -1 when left empty.
int promptSourceName();
/// Joins a directory (which may get a '\' appended, in place; room for 128 bytes) and a name into
/// output (outputSize bytes, cut to fit): the name alone when the directory is empty, the name holds a
/// '\' or it starts with '/' or '~' (a Linux path). Returns output.
char* joinPath(char* directory, const char* name, char* output, size_t outputSize);
