// Child programs on POSIX: lookup through PATH, fork and execv with an argument vector, waitpid.
#include "host/programs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/files.h"

namespace {

constexpr size_t HOST_PATH_BYTES = 4096;

bool isExecutableFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

// A DOS name "has an extension" when its last component holds a dot.
bool hasExtension(const char* name) {
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  return std::strchr(base, '.') != nullptr;
}

// Tries the name with each suffix in one place (prefix is a host directory with its '/', or empty).
bool tryPlace(const std::string& prefix, const char* name, char* found, size_t size) {
  static const char* const SUFFIXES[] = {"", ".COM", ".EXE"};
  int tries = hasExtension(name) ? 1 : 3;
  for (int i = 0; i < tries; ++i) {
    std::string dosPath = prefix + name + SUFFIXES[i];
    char hostPath[HOST_PATH_BYTES];
    if (!mapDosPath(dosPath.c_str(), hostPath, sizeof hostPath) || !isExecutableFile(hostPath)) continue;
    if (std::strlen(hostPath) >= size) return false;
    std::strcpy(found, hostPath);
    return true;
  }
  return false;
}

// An ignored signal stays ignored across exec, so the child must be given the defaults explicitly.
[[noreturn]] void execChild(const char* path, const char* const* args, int errorPipe) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &byDefault, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(path, const_cast<char* const*>(args));
  int error = errno;
  ssize_t ignored = write(errorPipe, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// A child with job control (an interactive shell) may leave its own process group in the foreground
// when it dies; the terminal must come back to us, or our next read stops the program.
void reclaimForeground(bool wasForeground) {
  if (!wasForeground || tcgetpgrp(STDIN_FILENO) == getpgrp()) return;
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &old);
  tcsetpgrp(STDIN_FILENO, getpgrp());
  sigaction(SIGTTOU, &old, nullptr);
}

// SIGTERM or SIGHUP while a child runs is meant for the child as much as for us: it is passed on, we
// wait for the child to end, and only then end ourselves, so that no child is left running in a group
// that no longer owns the terminal.
volatile sig_atomic_t passedSignal = 0;
volatile pid_t runningChild = 0;

void passOn(pid_t child, int sig) {
  kill(child, sig);
  // A child with job control (a shell) runs its jobs in groups of their own: the one in front gets it too.
  pid_t front = tcgetpgrp(STDIN_FILENO);
  if (front > 0 && front != getpgrp()) kill(-front, sig);
}

void onEndingSignal(int sig) {
  int savedErrno = errno;
  passedSignal = sig;
  if (pid_t child = runningChild; child > 0) passOn(child, sig);
  errno = savedErrno;
}

// Starts the child and waits; false when it could not be executed.
bool startAndWait(const char* path, const char* const* args, int& status) {
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return false;
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) execChild(path, args, errorPipe[1]);
  runningChild = child;
  if (child > 0 && passedSignal) passOn(child, passedSignal);  // it came while we forked
  close(errorPipe[1]);
  if (child < 0) {
    close(errorPipe[0]);
    return false;
  }
  // The pipe closes unread when execv succeeds; otherwise it carries the child's errno.
  int error = 0;
  ssize_t got;
  do got = read(errorPipe[0], &error, sizeof error);
  while (got < 0 && errno == EINTR);
  close(errorPipe[0]);
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  runningChild = 0;
  return got == 0;
}

}  // namespace

int findProgram(const char* name, const char* searchPath, char* found, size_t size) {
  if (!name || !*name || size == 0) return 0;
  if (std::strchr(name, '\\') || std::strchr(name, '/')) return tryPlace("", name, found, size) ? 1 : 0;
  for (const char* p = searchPath ? searchPath : ""; *p;) {
    const char* colon = std::strchr(p, ':');
    size_t len = colon ? size_t(colon - p) : std::strlen(p);
    if (len > 0 && tryPlace(std::string(p, len) + "/", name, found, size)) return 1;
    p += len;
    if (*p == ':') ++p;
  }
  return 0;
}

int runProgram(const char* name, const char* const* args) {
  const char* searchPath = std::getenv("PATH");
  char defaultPath[256];
  if (!searchPath && confstr(_CS_PATH, defaultPath, sizeof defaultPath) > 0) searchPath = defaultPath;
  char path[HOST_PATH_BYTES];
  if (!findProgram(name, searchPath, path, sizeof path)) return PROGRAM_NOT_STARTED;

  struct sigaction ignore {}, pass {}, oldInt {}, oldQuit {}, oldTerm {}, oldHup {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  pass.sa_handler = onEndingSignal;
  sigemptyset(&pass.sa_mask);
  passedSignal = 0;
  sigaction(SIGTERM, &pass, &oldTerm);
  sigaction(SIGHUP, &pass, &oldHup);
  // What we were started to ignore (nohup) stays ignored, and is not passed on.
  if (oldTerm.sa_handler == SIG_IGN) sigaction(SIGTERM, &oldTerm, nullptr);
  if (oldHup.sa_handler == SIG_IGN) sigaction(SIGHUP, &oldHup, nullptr);
  bool wasForeground = isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();

  consoleSuspend();
  int status = 0;
  bool started = startAndWait(path, args, status);
  reclaimForeground(wasForeground);

  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGHUP, &oldHup, nullptr);
  if (int sig = passedSignal) {
    // The terminal is the shell's again since the child started: we end as the signal asked.
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    raise(sig);
  }
  consoleResume();

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  if (!started) return PROGRAM_NOT_STARTED;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

namespace {

// The text in single quotes for a shell: every ' closed, escaped and opened again.
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool writeWhole(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  bool whole = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && whole;
}

// An environment variable set for the child and put back as it was afterwards.
struct SavedVariable {
  const char* name;
  bool wasSet;
  std::string value;
};
SavedVariable setForChild(const char* name, const std::string& value) {
  const char* old = std::getenv(name);
  SavedVariable saved{name, old != nullptr, old ? old : ""};
  setenv(name, value.c_str(), 1);
  return saved;
}
void restore(const SavedVariable& saved) {
  if (saved.wasSet)
    setenv(saved.name, saved.value.c_str(), 1);
  else
    unsetenv(saved.name);
}

}  // namespace

int runCommandInterpreter() {
  const char* userShell = std::getenv("SHELL");
  std::string shell = userShell && *userShell ? userShell : COMMAND_INTERPRETER;
  std::string base = shell.substr(shell.rfind('/') == std::string::npos ? 0 : shell.rfind('/') + 1);
  const char* home = std::getenv("HOME");
  std::string homeDir = home ? home : "";

  const char* tmp = std::getenv("TMPDIR");
  std::string dirTemplate = (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/scorix-shell.XXXXXX";
  std::vector<char> made(dirTemplate.begin(), dirTemplate.end());
  made.push_back(0);
  bool haveDir = mkdtemp(made.data()) != nullptr;
  std::string startUp = made.data();
  const std::string alias = "alias EXIT=exit\n";

  std::vector<std::string> words = {shell};
  std::vector<SavedVariable> saved;
  std::string file;
  if (haveDir && base == "bash") {
    file = startUp + "/bashrc";
    writeWhole(file, "if [ -f ~/.bashrc ]; then . ~/.bashrc; fi\n" + alias);
    words.insert(words.end(), {"--rcfile", file});
  } else if (haveDir && base == "zsh") {
    // zsh reads its start-up files from ZDOTDIR: ours read the user's, from where zsh would.
    const char* zdot = std::getenv("ZDOTDIR");
    std::string userDir = zdot && *zdot ? zdot : homeDir;
    file = startUp + "/.zshrc";
    writeWhole(startUp + "/.zshenv", "ZDOTDIR=" + shellQuoted(userDir) +
                                         "\n[ -f \"$ZDOTDIR/.zshenv\" ] && . \"$ZDOTDIR/.zshenv\"\nZDOTDIR=" +
                                         shellQuoted(startUp) + "\n");
    writeWhole(file, "ZDOTDIR=" + shellQuoted(userDir) +
                         "\n[ -f \"$ZDOTDIR/.zshrc\" ] && . \"$ZDOTDIR/.zshrc\"\n" + alias);
    saved.push_back(setForChild("ZDOTDIR", startUp));
  } else if (haveDir) {
    // A POSIX shell (sh, dash, ksh, mksh, yash) reads the file $ENV names when it is interactive.
    const char* env = std::getenv("ENV");
    file = startUp + "/env";
    std::string userEnv = env && *env ? ". " + shellQuoted(env) + "\n" : "";
    writeWhole(file, userEnv + alias);
    saved.push_back(setForChild("ENV", file));
  }

  std::vector<const char*> args;
  for (const std::string& word : words) args.push_back(word.c_str());
  args.push_back(nullptr);
  int result = runProgram(shell.c_str(), args.data());
  for (const SavedVariable& variable : saved) restore(variable);
  if (haveDir) {
    std::remove((startUp + "/.zshenv").c_str());
    if (!file.empty()) std::remove(file.c_str());
    rmdir(startUp.c_str());
  }
  return result;
}

int hostProgramFolder(char* folder, size_t size) {
  if (size < 2) return 0;
  ssize_t n = readlink("/proc/self/exe", folder, size - 1);
  if (n <= 0 || size_t(n) >= size - 1) return 0;
  folder[n] = 0;
  char* slash = std::strrchr(folder, '/');
  if (!slash) return 0;
  slash[slash == folder ? 1 : 0] = 0;
  return 1;
}
