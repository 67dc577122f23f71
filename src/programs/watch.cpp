// The watch loop: inotify on the source's folder, a build per settled change, the player restarted.
#include "programs/watch.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "host/programs.h"

namespace {

// An editor's save is several events (write, close, rename, attributes): the build waits until the
// folder has been quiet this long, so it reads the file whole, once.
constexpr int SETTLE_MS = 5;
constexpr uint32_t CHANGES = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM;

struct Player {
  pid_t pid = 0;
};

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// scorix-play beside this program (the build tree, or the installed bin), else the one on PATH.
std::string playerProgram() {
  char here[PATH_MAX];
  if (hostProgramFolder(here, sizeof here)) {
    std::string beside = std::string(here) + "/scorix-play";
    if (access(beside.c_str(), X_OK) == 0) return beside;
  }
  return "scorix-play";
}

void stopPlayer(Player& player) {
  if (player.pid <= 0) return;
  kill(player.pid, SIGTERM);
  while (waitpid(player.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  player.pid = 0;
}

void startPlayer(Player& player, const std::string& rol, const char* source, const WatchOptions& o) {
  std::string program = playerProgram();
  std::vector<std::string> args = {program, "--quiet", "--source", source};
  if (!o.from.empty()) args.insert(args.end(), {"--from", o.from});
  args.push_back(rol);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);  // a failing player must not wait for Enter
    if (null >= 0) dup2(null, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "scorix-build: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    _exit(127);
  }
  player.pid = pid > 0 ? pid : 0;
}

// Reaps a player that ended by itself, so a finished song leaves no zombie.
void reapPlayer(Player& player) {
  if (player.pid > 0 && waitpid(player.pid, nullptr, WNOHANG) == player.pid) player.pid = 0;
}

void announce(const char* path, bool onTerminal) {
  if (onTerminal) std::fputs("\033[H\033[2J", stdout);
  timeval now;
  gettimeofday(&now, nullptr);
  tm local;
  localtime_r(&now.tv_sec, &local);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  std::printf("[%s.%03ld] building %s\n", stamp, long(now.tv_usec / 1000), path);
  std::fflush(stdout);
}

// One build, told on standard output: its diagnostics go to standard error as always.
void buildOnce(const char* path, const WatchOptions& o, WatchBuild build, Player& player, bool onTerminal) {
  announce(path, onTerminal);
  std::string rol;
  bool written = build(path, rol);
  std::fflush(stderr);
  std::printf(written ? "built %s\n" : "no .ROL written\n", rol.c_str());
  std::fflush(stdout);
  if (written && o.play) {
    stopPlayer(player);
    startPlayer(player, rol, path, o);
  }
}

bool fileThere(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Reads the pending events; true when one of them is about the watched name.
bool touchesName(int fd, const std::string& name) {
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  bool touched = false;
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    for (char* p = buffer; p < buffer + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      if (e->len > 0 && name == e->name) touched = true;
      p += sizeof(inotify_event) + e->len;
    }
  }
  return touched;
}

}  // namespace

int watchFile(const char* path, const WatchOptions& options, WatchBuild build) {
  const std::string name = baseName(path);
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || inotify_add_watch(fd, folderOf(path).c_str(), CHANGES) < 0) {
    std::fprintf(stderr, "scorix-build: cannot watch %s: %s\n", folderOf(path).c_str(), std::strerror(errno));
    return 1;
  }
  sigset_t ends;
  sigemptyset(&ends);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&ends, sig);
  sigprocmask(SIG_BLOCK, &ends, nullptr);
  int signals = signalfd(-1, &ends, SFD_NONBLOCK | SFD_CLOEXEC);
  const bool onTerminal = isatty(1);
  Player player;

  buildOnce(path, options, build, player, onTerminal);
  bool pending = false;
  for (bool running = true; running;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {signals, POLLIN, 0}};
    if (poll(fds, 2, pending ? SETTLE_MS : -1) < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info;
      while (read(signals, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo == SIGCHLD) reapPlayer(player);
        else running = false;
      }
      continue;
    }
    if (fds[0].revents & POLLIN) {
      if (touchesName(fd, name)) pending = true;
      continue;
    }
    // Quiet for SETTLE_MS since the last change. A file gone (mid-rename) waits for the event of its
    // return.
    if (pending && fileThere(path)) buildOnce(path, options, build, player, onTerminal);
    pending = false;
  }
  stopPlayer(player);
  std::fputs("\n", stdout);
  std::fflush(stdout);
  close(signals);
  close(fd);
  return 0;
}
