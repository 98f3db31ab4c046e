/*
 * Starts a program in a given folder and collects its exit code and output, with one
 * implementation for Windows and another for POSIX systems. In both, runInFolder gives the child
 * the writing end of a pipe, closes its own copy of that end, reads until the pipe ends and only
 * then waits for the exit code. Waiting first could hang, as a child that fills the pipe stops
 * until someone reads. On Windows the output includes standard error, and console is raw with its
 * line ends made plain; on POSIX both hold the same bytes of standard output.
 */
#include "tests/driver/program_runner.hpp"

#if defined(_WIN32)
#include "platform/windows_platform.hpp"

#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child gets
// the test's own environment.
extern char** environ;
#endif

namespace folimar::test {

#if defined(_WIN32)

namespace {

// One argument as the C runtime splits a command line: in quotes, with the backslashes before
// a quote doubled.
std::wstring quoted(const std::wstring& argument) {
    // Quotes go round every argument, so an empty one survives as "" and spaces need no special
    // case.
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        // Backslashes are held back until the next character shows whether they stand before a
        // quote.
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three: two for itself and one to escape the quote.
        // Before any other character the count stays as it was, so C:\dir is unchanged.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

std::wstring commandLineOf(const std::string& program, const std::vector<std::string>& arguments) {
    std::wstring command = quoted(widen(program));
    for (const std::string& argument : arguments)
        command += L" " + quoted(widen(argument));
    return command;
}

// The command is taken by value because CreateProcessW may write to the buffer it is given. On
// success the caller owns both handles, which exitCodeOf closes; on failure process stays null.
StartedProgram startOnce(std::wstring command, const std::filesystem::path& folder,
                         unsigned pipeSize) {
    StartedProgram started;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, pipeSize)) return started;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0); // the reading end stays with the test
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = write;
    start.hStdError = write;
    PROCESS_INFORMATION process{};
    const std::wstring where = folder.wstring();
    const bool created = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        where.c_str(), &start, &process) != 0;
    // Kept before the handles are closed, as those calls may change the last error, and set again
    // for outcomeOf to report.
    const DWORD error = GetLastError();
    // While this copy of the writing end is open, reading would never come to an end, even after
    // the child exits.
    CloseHandle(write);
    if (!created) {
        CloseHandle(read);
        SetLastError(error);
        return started;
    }
    CloseHandle(process.hThread);
    started.process = process.hProcess;
    started.output = read;
    return started;
}

// Wine may fail a process start while many start at once, or while a new prefix's own
// services come up: a start that fails is tried again before it counts.
StartedProgram startCommand(const std::wstring& command, const std::filesystem::path& folder,
                            unsigned pipeSize) {
    StartedProgram started = startOnce(command, folder, pipeSize);
    // Three attempts at most, 200 ms apart, each with a fresh copy of the command.
    for (int attempt = 1; attempt < 3 && started.process == nullptr; ++attempt) {
        Sleep(200);
        started = startOnce(command, folder, pipeSize);
    }
    return started;
}

Outcome outcomeOf(StartedProgram started, const std::string& what) {
    Outcome outcome;
    if (started.process == nullptr) {
        outcome.console = "could not start " + what + ": error " + std::to_string(GetLastError());
        return outcome;
    }
    char chunk[4096];
    DWORD got = 0;
    // ReadFile fails once the last writing end is closed, which is the normal end of the output.
    while (ReadFile(started.output, chunk, sizeof chunk, &got, nullptr) && got > 0)
        outcome.raw.append(chunk, got);
    outcome.exitCode = exitCodeOf(started);
    if (outcome.exitCode == -1)
        outcome.console += "(no exit code: error " + std::to_string(GetLastError()) + ")";
    // Only a \r directly before \n is dropped: a\r\nb\rc becomes a\nb\rc.
    for (std::size_t i = 0; i < outcome.raw.size(); ++i)
        if (!(outcome.raw[i] == '\r' && i + 1 < outcome.raw.size() && outcome.raw[i + 1] == '\n'))
            outcome.console += outcome.raw[i];
    return outcome;
}

} // namespace

StartedProgram startInFolder(const std::string& program, const std::filesystem::path& folder,
                             const std::vector<std::string>& arguments, unsigned pipeSize) {
    return startCommand(commandLineOf(program, arguments), folder, pipeSize);
}

// The line is not quoted, so cmd.exe itself splits and interprets it.
Outcome runThroughCmd(const std::string& line, const std::filesystem::path& folder) {
    return outcomeOf(startCommand(L"cmd.exe /c " + widen(line), folder, 0), "cmd.exe");
}

// Waits without a limit, then closes both handles and clears them, so the output must have been
// read by now.
int exitCodeOf(StartedProgram& started) {
    WaitForSingleObject(started.process, INFINITE);
    DWORD code = 0;
    const bool known = GetExitCodeProcess(started.process, &code) != 0;
    CloseHandle(started.process);
    CloseHandle(started.output);
    started = {};
    return known ? static_cast<int>(code) : -1;
}

Outcome runInFolder(const std::string& program, const std::filesystem::path& folder,
                    const std::vector<std::string>& arguments) {
    return outcomeOf(startInFolder(program, folder, arguments, 0), program);
}

#else

// Starts the program in the folder with its standard output on outFd (-1: closed), and its
// standard input closed when asked; returns its process id, or -1.
pid_t startInFolder(const std::string& program, const std::filesystem::path& folder,
                    const std::vector<std::string>& arguments, int outFd, bool closeInput) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (closeInput) posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    if (outFd < 0) {
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    } else {
        // The child keeps the pipe as its standard output alone; the extra descriptor is closed
        // after the copy.
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, outFd);
    }
    // argv points into these strings, so words must not change or go away before the spawn.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // The program starts with the signals it handles at their defaults, whatever the test
    // runner left ignored (a shell ignores SIGINT in what it starts in the background).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2,
                        SIGVTALRM, SIGPROF, SIGPIPE, SIGXFSZ})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without this flag the set of default signals is ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number instead of setting errno, and zero means success.
    return spawned == 0 ? pid : -1;
}

int exitCodeOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    // A signal is reported the way a shell does it: SIGINT, number 2, gives 130.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the program with these arguments in the folder; its standard output is captured.
Outcome runInFolder(const std::string& program, const std::filesystem::path& folder,
                    const std::vector<std::string>& arguments) {
    Outcome outcome;
    int out[2];
    if (::pipe(out) != 0) return outcome;
    ::fcntl(out[0], F_SETFD, FD_CLOEXEC); // the reading end stays with the test
    const pid_t pid = startInFolder(program, folder, arguments, out[1], false);
    ::close(out[1]);
    if (pid > 0) {
        char chunk[4096];
        for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;)
            outcome.raw.append(chunk, static_cast<std::size_t>(got));
        outcome.console = outcome.raw;
        const int code = exitCodeOf(pid);
        // A code of 128 or more, such as a signal gives, is not stored, so exitCode keeps its
        // initial value.
        if (code < 128) outcome.exitCode = code;
    }
    ::close(out[0]);
    return outcome;
}

#endif

} // namespace folimar::test
