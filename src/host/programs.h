// Other programs: finding one by its DOS name, starting it with an argument vector, waiting for it.
#pragma once

#include <cstddef>

/// The DOS command interpreter "command" on this host.
constexpr const char* COMMAND_INTERPRETER = "sh";
/// What runProgram returns when the program could not be started (never a child's exit status).
constexpr int PROGRAM_NOT_STARTED = -1;

/// Finds the executable file a DOS program name names. A name with a directory part ('\' or '/') is
/// looked for there only; a bare name in each directory of searchPath (':'-separated, empty entries
/// skipped) in order, and never in the current directory unless searchPath lists it. In each place the
/// name as given, then (when it has no extension) with ".COM", then with ".EXE"; DOS spelling is mapped
/// by mapDosPath. Returns 1 with the host path in found (size bytes), else 0.
int findProgram(const char* name, const char* searchPath, char* found, size_t size);

/// Looks name up through the PATH environment variable, hands it the terminal (consoleSuspend) and runs it
/// with args (null-ended; args[0] is the name as configured), no shell in between, and waits for it;
/// then takes the terminal back (consoleResume). While it runs, SIGINT and SIGQUIT are ignored here; a
/// SIGTERM or SIGHUP is passed on to the child (and to the job in the terminal's foreground, when the
/// child made one), and once the child has ended we end by that signal instead of returning. The
/// child starts with every signal at its default. Returns the child's exit status 0..255 (128 + the
/// signal's number when a signal ended it), or PROGRAM_NOT_STARTED when it was not found (the terminal
/// stays ours) or could not be executed.
int runProgram(const char* name, const char* const* args);

/// Runs the user's command interpreter as runProgram does: $SHELL when it is set, else
/// COMMAND_INTERPRETER. EXIT ends it as exit does: an alias given through the shell's start-up file
/// (bash, zsh and the POSIX shells, which read $ENV), after the user's own start-up file. Returns what
/// runProgram returns.
int runCommandInterpreter();

/// The folder of this program's executable file (as /proc/self/exe names it), without a trailing '/':
/// 1, or 0 when it is unknown or does not fit size bytes.
int hostProgramFolder(char* folder, size_t size);
