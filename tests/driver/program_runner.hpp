#pragma once
// Starts a built program as a process of its own, in a folder, with its console captured.

#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/types.h>
#endif

namespace folimar::test {

struct Outcome {
    std::string console; // line ends as LF, whatever the system writes
    std::string raw;     // the bytes as written
    int exitCode = -1;   // -1: it did not start, or did not exit by itself
};

// Runs the program with these arguments in the folder; its standard output is captured.
Outcome runInFolder(const std::string& program, const std::filesystem::path& folder,
                    const std::vector<std::string>& arguments);

#if defined(_WIN32)
// A program started with its console on a pipe: the process and the pipe's reading end, as
// system handles.
struct StartedProgram {
    void* process = nullptr;
    void* output = nullptr;
};

// Starts the program in the folder, its console on a new pipe of this size (0: the system's
// choice) that the caller reads or leaves full.
StartedProgram startInFolder(const std::string& program, const std::filesystem::path& folder,
                             const std::vector<std::string>& arguments, unsigned pipeSize);

// Waits for the program to end and closes its handles: its exit code, or -1.
int exitCodeOf(StartedProgram& started);

// Runs a command line as typed or pasted into cmd.exe, through cmd /c, in the folder.
Outcome runThroughCmd(const std::string& line, const std::filesystem::path& folder);
#else
// Starts the program in the folder with its standard output on outFd (-1: closed), and its
// standard input closed when asked; returns its process id, or -1.
pid_t startInFolder(const std::string& program, const std::filesystem::path& folder,
                    const std::vector<std::string>& arguments, int outFd, bool closeInput);

// Waits for the process: its exit code, or 128 + the signal that ended it.
int exitCodeOf(pid_t pid);
#endif

} // namespace folimar::test
