// The terminal backend: the screen model drawn with ncursesw, keys read from the terminal, signals.
#include "host/terminal_backend.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/console.h"
#include "host/cp437.h"
#include "host/keys.h"

namespace {

struct CursesKey {
  int code;
  uint8_t scan;
};

const CursesKey CURSES_KEYS[] = {
    {KEY_HOME, SCAN_HOME}, {KEY_UP, SCAN_UP},       {KEY_PPAGE, SCAN_PGUP},    {KEY_LEFT, SCAN_LEFT},
    {KEY_RIGHT, SCAN_RIGHT}, {KEY_END, SCAN_END},   {KEY_DOWN, SCAN_DOWN},     {KEY_NPAGE, SCAN_PGDN},
    {KEY_IC, SCAN_INSERT}, {KEY_DC, SCAN_DELETE},   {KEY_SLEFT, SCAN_LEFT},    {KEY_SRIGHT, SCAN_RIGHT},
    {KEY_SR, SCAN_UP},     {KEY_SF, SCAN_DOWN},     {KEY_SHOME, SCAN_HOME},    {KEY_SEND, SCAN_END},
    {KEY_SDC, SCAN_DELETE}, {KEY_A1, SCAN_HOME},    {KEY_A3, SCAN_PGUP},       {KEY_C1, SCAN_END},
    {KEY_C3, SCAN_PGDN},   {KEY_BTAB, SCAN_SHIFT_TAB},
};

}  // namespace

DosKey dosKeyForCursesKey(int keyCode) {
  if (keyCode == KEY_BACKSPACE) return dosCharKey(8);
  if (keyCode == KEY_ENTER) return dosCharKey(13);
  if (keyCode >= KEY_F(1) && keyCode <= KEY_F(12)) return dosFunctionKey(keyCode - KEY_F0);
  for (const CursesKey& key : CURSES_KEYS) {
    if (key.code == keyCode) return dosExtendedKey(key.scan);
  }
  return DosKey{0, {0, 0}};
}

namespace {

// DOS colour numbers in curses order: DOS counts blue, green, cyan, red; curses red, green, ...
const short DOS_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

SCREEN* term = nullptr;
bool active = false;  // curses owns the terminal (not before install, not while a child runs)
Cell drawn[SCREEN_ROWS][SCREEN_COLS];
bool drawnValid = false;
short pairOf[256];  // attribute -> colour pair, 0 until first used
short pairsUsed = 0;
uint8_t queued[2];          // the scan code of an extended key waits here for the next read
int queuedCount = 0;

// What the signal handlers need, prepared beforehand: they may only write and set terminal modes.
struct termios shellModes;
struct termios programModes;
char leaveSequence[256];
size_t leaveLength = 0;
char enterSequence[128];
size_t enterLength = 0;
volatile sig_atomic_t suspended = 0;
volatile sig_atomic_t redrawWanted = 0;
volatile sig_atomic_t installed = 0;

void appendCapability(char* buffer, size_t size, size_t& length, const char* name) {
  char* value = tigetstr(name);
  if (!value || value == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(value);
  if (length + n >= size) return;
  std::memcpy(buffer + length, value, n);
  length += n;
}

void writeAll(const char* data, size_t length) {
  while (length > 0) {
    ssize_t put = write(STDOUT_FILENO, data, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    data += put;
    length -= size_t(put);
  }
}

// Async-signal-safe: the terminal as the shell had it.
void leaveTerminalNow() {
  writeAll(leaveSequence, leaveLength);
  tcsetattr(STDIN_FILENO, TCSANOW, &shellModes);
}

void onFatalSignal(int sig) {
  if (installed && !suspended) leaveTerminalNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

// While a child program has the terminal, Ctrl+C and Ctrl+\ are meant for it, not for us.
void onInterrupt(int sig) {
  if (installed && suspended) return;
  onFatalSignal(sig);
}

void onStop(int) {
  int savedErrno = errno;
  if (installed && !suspended) leaveTerminalNow();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Running again: onContinue has taken the terminal back.
  struct sigaction action = {};
  action.sa_handler = onStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  errno = savedErrno;
}

void onContinue(int) {
  if (!installed || suspended) return;
  int savedErrno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &programModes);
  writeAll(enterSequence, enterLength);
  redrawWanted = 1;
  errno = savedErrno;
}

void installSignals() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onFatalSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A crash too gives the terminal back first; the fault then recurs, or the signal is raised again,
  // with the default action, so the program still dies of it (and dumps core where that is on).
  for (int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) sigaction(crash, &action, nullptr);
  action.sa_handler = onInterrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGQUIT, &action, nullptr);
  action.sa_handler = onStop;  // no SA_RESTART: a key read returns, so the redraw can happen
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = onContinue;
  sigaction(SIGCONT, &action, nullptr);
}

short pairFor(uint8_t attr) {
  if (!has_colors()) return 0;
  if (pairOf[attr] == 0) {
    if (pairsUsed + 1 >= COLOR_PAIRS) return 0;
    short fg = DOS_TO_CURSES[attr & 7];
    if ((attr & 8) && COLORS >= 16) fg = short(fg + 8);
    short bg = DOS_TO_CURSES[(attr >> 4) & 7];
    ++pairsUsed;
    init_pair(pairsUsed, fg, bg);
    pairOf[attr] = pairsUsed;
  }
  return pairOf[attr];
}

attr_t attributesFor(uint8_t attr) {
  if ((attr & 8) && (!has_colors() || COLORS < 16)) return A_BOLD;
  return A_NORMAL;
}

void drawCell(int row, int col, Cell cell) {
  wchar_t text[2] = {wchar_t(CP437_UNICODE[cell.ch]), 0};
  cchar_t glyph;
  setcchar(&glyph, text, attributesFor(cell.attr), pairFor(cell.attr), nullptr);
  mvwadd_wch(stdscr, row, col, &glyph);  // the bottom-right cell reports ERR but is drawn
}

void presentModel(const ScreenModel& screen) {
  if (!active) return;
  int rows = LINES < SCREEN_ROWS ? LINES : SCREEN_ROWS;
  int cols = COLS < SCREEN_COLS ? COLS : SCREEN_COLS;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      Cell cell = screen.cells[r][c];
      if (drawnValid && drawn[r][c].ch == cell.ch && drawn[r][c].attr == cell.attr) continue;
      drawCell(r, c, cell);
      drawn[r][c] = cell;
    }
  }
  drawnValid = true;
  if (screen.row < LINES && screen.col < COLS) {
    wmove(stdscr, screen.row, screen.col);
    curs_set(1);
  } else {
    curs_set(0);  // the cursor stands outside what the terminal shows
  }
  wrefresh(stdscr);
}

// Everything again, after a resize or after someone else has used the terminal.
void redrawAll() {
  if (!active) return;
  wbkgdset(stdscr, ' ' | COLOR_PAIR(pairFor(0x00)));
  werase(stdscr);
  clearok(curscr, TRUE);
  drawnValid = false;
  presentModel(consoleScreen());
}

// A DOS screen stays on the display when its program ends or starts another: after curses lets go,
// the model is written out as text, and the cursor is left where the model has it (or below the text,
// so that nothing the next program writes lands on top of it).
void printModelAsText() {
  const ScreenModel& screen = consoleScreen();
  std::string out;
  if (char* clear = tigetstr("clear"); clear && clear != reinterpret_cast<char*>(-1)) out += clear;
  int lastRow = -1;
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    for (int c = 0; c < SCREEN_COLS; ++c) {
      if (screen.cells[r][c].ch != ' ' && screen.cells[r][c].ch != 0) lastRow = r;
    }
  }
  int endRow = lastRow >= screen.row ? lastRow : screen.row - 1;
  for (int r = 0; r <= endRow; ++r) {
    int end = SCREEN_COLS;
    while (end > 0 && (screen.cells[r][end - 1].ch == ' ' || screen.cells[r][end - 1].ch == 0)) --end;
    for (int c = 0; c < end; ++c) out += cp437ToUtf8(screen.cells[r][c].ch);
    out += "\r\n";
  }
  if (lastRow < screen.row) out.append(size_t(screen.col), ' ');
  writeAll(out.data(), out.size());
}

void terminalPresent(const ScreenModel& screen) { presentModel(screen); }

void terminalRing() {
  if (active) {
    beep();
  } else {
    writeAll("\a", 1);
  }
}

// On DOS, standard output was the very screen the program drew on, so text written there while we
// draw goes onto the screen at the cursor; a child program started next finds it printed above its own
// output (see printModelAsText).
void terminalWriteStdout(const char* text, size_t length) {
  if (!active) {
    writeAll(text, length);
    return;
  }
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == 7) {
      beep();  // the terminal rings; nothing is drawn
      continue;
    }
    if (text[i] == '\n') conPutChar(13);  // text mode: a line break is CR LF
    conPutChar(uint8_t(text[i]));
  }
}

void queueKey(DosKey key) {
  for (int i = 0; i < key.count; ++i) queued[queuedCount++] = key.codes[i];
}

int takeQueued() {
  int code = queued[0];
  queued[0] = queued[1];
  --queuedCount;
  return code;
}

bool terminalHungUp() {
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Even with SIGHUP blocked or ignored by whoever started us.
[[noreturn]] void hangUp() {
  struct sigaction action = {};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGHUP);
  _exit(128 + SIGHUP);
}

// After ESC: Esc itself, Alt+key, or a sequence curses did not know.
DosKey readAfterEscape() {
  char bytes[16];
  int length = 0;
  wtimeout(stdscr, 0);
  while (length < int(sizeof bytes)) {
    wint_t ch;
    int kind = wget_wch(stdscr, &ch);
    if (kind == ERR) break;
    if (kind == KEY_CODE_YES || ch == 27 || ch > 126 || (length == 0 && ch < 32)) {
      if (kind == KEY_CODE_YES) {
        ungetch(int(ch));
      } else {
        unget_wch(wchar_t(ch));
      }
      break;
    }
    bytes[length++] = char(ch);
    if (escapeSequenceComplete(bytes, length)) break;
    wtimeout(stdscr, 20);  // the rest of a sequence follows at once
  }
  wtimeout(stdscr, -1);
  if (length == 0) return DosKey{1, {27, 0}};
  return dosKeyForEscape(bytes, length);
}

int terminalReadKey() {
  if (queuedCount > 0) return takeQueued();
  for (;;) {
    if (redrawWanted) {
      redrawWanted = 0;
      redrawAll();
    }
    wint_t ch;
    int kind = wget_wch(stdscr, &ch);
    if (kind == ERR) {
      if (terminalHungUp()) hangUp();  // end as a hang-up would, not spin on reads that fail
      continue;  // a signal came between; see whether it asks for a redraw
    }
    DosKey key;
    if (kind == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        redrawAll();
        continue;
      }
      key = dosKeyForCursesKey(int(ch));
    } else if (ch == 27) {
      key = readAfterEscape();
    } else {
      key = dosKeyForChar(uint32_t(ch));
    }
    if (key.count == 0) continue;
    queueKey(key);
    return takeQueued();
  }
}

void terminalSuspend() {
  if (!active) return;
  def_prog_mode();
  endwin();
  active = false;
  suspended = 1;
  printModelAsText();
}

void terminalResume() {
  if (active || !installed) return;
  suspended = 0;
  reset_prog_mode();
  active = true;
  redrawAll();
}

const ConsoleBackend TERMINAL_BACKEND = {terminalPresent, terminalReadKey, terminalRing,
                                         terminalWriteStdout, terminalSuspend, terminalResume};

// The glyphs need a UTF-8 locale; a bare C locale is given the C.UTF-8 character set.
void chooseLocale() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && std::strcmp(codeset, "UTF-8") == 0) return;
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

int terminalBackendInstall() {
  if (installed) return 1;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return 0;
  chooseLocale();
  if (tcgetattr(STDIN_FILENO, &shellModes) != 0) return 0;
  installSignals();  // before curses, which then leaves these signals to us
  set_escdelay(25);
  term = newterm(nullptr, stdout, stdin);
  if (!term) return 0;
  set_term(term);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  if (has_colors()) start_color();
  leaveLength = enterLength = 0;
  appendCapability(leaveSequence, sizeof leaveSequence, leaveLength, "sgr0");
  appendCapability(leaveSequence, sizeof leaveSequence, leaveLength, "cnorm");
  appendCapability(leaveSequence, sizeof leaveSequence, leaveLength, "rmkx");
  appendCapability(leaveSequence, sizeof leaveSequence, leaveLength, "rmcup");
  appendCapability(enterSequence, sizeof enterSequence, enterLength, "smcup");
  appendCapability(enterSequence, sizeof enterSequence, enterLength, "smkx");
  tcgetattr(STDIN_FILENO, &programModes);
  active = true;
  installed = 1;
  std::atexit(terminalBackendRestore);
  consoleSetBackend(&TERMINAL_BACKEND);
  redrawAll();
  return 1;
}

void terminalBackendRestore() {
  if (!installed) return;
  if (active) {
    endwin();
    active = false;
    printModelAsText();
  }
  installed = 0;
  suspended = 0;
  delscreen(term);
  term = nullptr;
  consoleSetBackend(nullptr);
}
