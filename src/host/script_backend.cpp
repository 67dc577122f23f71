// The script backend: a key queue instead of a keyboard, captured standard output, no terminal.
#include "host/script_backend.h"

#include <deque>
#include <vector>

#include "host/console.h"
#include "host/cp437.h"

namespace {

// Stands in for keyboard and terminal in tests: reads are served from a key queue, standard output
// is collected in a string, and bells and suspends are merely counted. The console reaches these
// functions through SCRIPT_BACKEND, while tests fill the queue and read the results through the
// script functions. All of them share the variables below, which scriptBackendInstall clears, so
// it has to come before any keys are queued. The screen functions read the console's model
// instead.
std::deque<int> keys;
bool autoAnswer = false;
bool exhausted = false;
int reads = 0;
int bells = 0;
int suspends = 0;
int fallback = 0;
std::string captured;
bool recording = false;
std::vector<std::string> screensAtRead;  // index: read number - 1

int scriptReadKey() {
  ++reads;
  if (recording) {
    // Sized by the read number, so indexes hold even when recording starts late: if it is switched
    // on before read 3, entries 0 and 1 are empty strings.
    screensAtRead.resize(size_t(reads));
    screensAtRead.back() = screenTextUtf8();
  }
  if (!keys.empty()) {
    int code = keys.front();
    keys.pop_front();
    return code;
  }
  // Set only by a read that finds nothing, so a script that uses up its keys exactly does not
  // count as exhausted. It stays set until the next install.
  if (!autoAnswer) exhausted = true;
  // Whatever reads on must come to an end: Enter ends an entry or a pause, '9' ends the menu.
  return (fallback++ % 2) ? '9' : 13;
}

void scriptRing() { ++bells; }
void scriptWriteStdout(const char* text, size_t length) { captured.append(text, length); }
void scriptSuspend() { ++suspends; }

const ConsoleBackend SCRIPT_BACKEND = {nullptr, scriptReadKey, scriptRing, scriptWriteStdout,
                                       scriptSuspend, nullptr};

}  // namespace

void scriptBackendInstall() {
  keys.clear();
  autoAnswer = false;
  exhausted = false;
  reads = bells = suspends = fallback = 0;
  captured.clear();
  recording = false;
  screensAtRead.clear();
  consoleSetBackend(&SCRIPT_BACKEND);
  consoleReset();
}

void scriptPushKeys(const char* text) {
  // Stops at the first NUL, so code 0 has to go through scriptPushKey. The cast keeps bytes from
  // 128 up positive where char is signed.
  for (; *text; ++text) keys.push_back(static_cast<unsigned char>(*text));
}

void scriptPushKey(int code) { keys.push_back(code & 0xFF); }
void scriptSetAutoAnswer(bool on) { autoAnswer = on; }
bool scriptKeysExhausted() { return exhausted; }
int scriptKeysLeft() { return static_cast<int>(keys.size()); }
int scriptKeyReads() { return reads; }
int scriptBellCount() { return bells; }
const std::string& scriptStdout() { return captured; }
int scriptSuspendCount() { return suspends; }
void scriptRecordScreens(bool on) { recording = on; }

std::string scriptScreenAtRead(int n) {
  // Testing n < 1 first keeps a negative n from turning into a huge size_t.
  if (n < 1 || size_t(n) > screensAtRead.size()) return std::string();
  return screensAtRead[size_t(n) - 1];
}

std::string screenRow(int row) {
  std::string text;
  if (row < 1 || row > SCREEN_ROWS) return text;
  for (const Cell& cell : consoleScreen().cells[row - 1]) text.push_back(static_cast<char>(cell.ch));
  return text;
}

// Only spaces are trimmed; a cell holding 0 ends the trimming and stays in the text.
std::string screenRowTrimmed(int row) {
  std::string text = screenRow(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string screenTextUtf8() {
  std::string text;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    std::string line;
    for (char ch : screenRowTrimmed(row)) line += cp437ToUtf8(static_cast<uint8_t>(ch));
    text += line;
    text += '\n';
  }
  return text;
}
