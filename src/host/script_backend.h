// A console backend with no terminal: keys come from a queue and the screen is read back from the model.
#pragma once

#include <string>

/// Installs the script backend, empties its key queue and captured output, and resets the screen model.
void scriptBackendInstall();
/// Queues key codes; each byte of keys is one code (use "\0;" style strings through the length form).
void scriptPushKeys(const char* keys);
/// Queues one key code 0..255.
void scriptPushKey(int code);
/// When on, an empty queue answers every read with Enter at once and that is no failure (batch builds).
void scriptSetAutoAnswer(bool on);
/// True once a read found the queue empty without auto-answer (a test failure: the code wanted more keys).
bool scriptKeysExhausted();
/// Key codes still queued.
int scriptKeysLeft();
/// How many reads the backend has answered, queued or not.
int scriptKeyReads();
/// How often the console bell rang (BEL through the console).
int scriptBellCount();
/// Everything written to standard output since install.
const std::string& scriptStdout();
/// When on, every key read keeps a copy of the screen as it stood then; off after install.
void scriptRecordScreens(bool on);
/// The screen at key read n (1-based, counting reads since install) as screenTextUtf8 gives it;
/// empty when that read was not recorded.
std::string scriptScreenAtRead(int n);
/// How many times a child program was handed the terminal (suspend calls).
int scriptSuspendCount();
/// Screen row 1..25 as its 80 code page 437 bytes.
std::string screenRow(int row);
/// Screen row 1..25 with trailing blanks removed.
std::string screenRowTrimmed(int row);
/// The whole screen as 25 lines of UTF-8, trailing blanks trimmed, each line ended by '\n'.
std::string screenTextUtf8();
