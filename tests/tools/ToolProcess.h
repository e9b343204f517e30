/*
 * Spawns a child process with its output tied to a pipe, then gathers that output and the exit
 * status. The constructor starts the child and keeps the pipe's read end, sendSignal can interrupt
 * it, and finish drains the pipe before reaping it. A positive pid means a child not yet reaped,
 * and the other methods test it first.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test
{
// A command-line tool run as a child process, its standard output and error
// collected together. Its signals start at their defaults (whatever this
// program inherited), so that a test can interrupt it.
class ToolProcess
{
public:
    enum class Streams { both, outputOnly };

    // `environment` entries ("NAME=VALUE") are added to this program's own.
    explicit ToolProcess (const juce::StringArray& command, const std::vector<std::string>& environment = {},
                          Streams streams = Streams::both);
    ~ToolProcess();

    ToolProcess (const ToolProcess&) = delete;
    ToolProcess& operator= (const ToolProcess&) = delete;

    // Stays true after the child exits by itself, until finish reaps it.
    bool isRunning() const noexcept { return pid > 0; }
    void sendSignal (int signalNumber) const;

    struct Result
    {
        int exitCode = -1;          // the exit status; 128 + the signal's number when a signal ended it
        juce::String output;
    };

    // Reads everything the tool writes and waits for it to end.
    Result finish();

private:
    // Set back to -1 once reaped, so that a reused process number is never signalled.
    pid_t pid = -1;
    int outputPipe = -1;
};

// Runs a tool to its end.
inline ToolProcess::Result runProcess (const juce::StringArray& command, const std::vector<std::string>& environment = {});

inline ToolProcess::ToolProcess (const juce::StringArray& command, const std::vector<std::string>& environment,
                                 Streams streams)
{
    int fds[2];

    if (pipe (fds) != 0)
        return;

    std::vector<std::string> arguments, variables;

    for (const auto& argument : command)
        arguments.push_back (argument.toStdString());

    for (auto** variable = environ; *variable != nullptr; ++variable)
        variables.emplace_back (*variable);

    variables.insert (variables.end(), environment.begin(), environment.end());

    const auto pointers = [] (std::vector<std::string>& strings)
    {
        std::vector<char*> result;

        for (auto& s : strings)
            result.push_back (s.data());

        result.push_back (nullptr);
        return result;
    };

    // These point into the strings' own storage, so both vectors must stay unchanged until the
    // spawn.
    auto argv = pointers (arguments), envp = pointers (variables);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);

    if (streams == Streams::both)
        posix_spawn_file_actions_adddup2 (&actions, fds[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    posix_spawn_file_actions_addclose (&actions, fds[0]);
    posix_spawn_file_actions_addclose (&actions, fds[1]);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t signals;
    sigemptyset (&signals);
    // The set is still empty here, so the child starts with no signal blocked; the signals added
    // next are only for the reset to defaults.
    posix_spawnattr_setsigmask (&attributes, &signals);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGTERM);
    sigaddset (&signals, SIGHUP);
    posix_spawnattr_setsigdefault (&attributes, &signals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // No PATH search is made, so the command's first entry must be a path to the executable. A
    // failed spawn can leave pid unspecified, hence the reset.
    if (posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
        pid = -1;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    // While this program held the write end, reading would never reach end of file.
    close (fds[1]);
    outputPipe = fds[0];
}

inline ToolProcess::~ToolProcess()
{
    if (pid > 0)
    {
        // SIGKILL can't be caught or ignored, so the wait that follows doesn't depend on the
        // tool's cooperation.
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }

    if (outputPipe >= 0)
        close (outputPipe);
}

inline void ToolProcess::sendSignal (int signalNumber) const
{
    if (pid > 0)
        kill (pid, signalNumber);
}

inline ToolProcess::Result ToolProcess::finish()
{
    Result result;

    // A tool that never started, or was already finished, gives exit code -1 and empty output.
    if (pid <= 0)
        return result;

    juce::MemoryOutputStream text;
    char chunk[4096];

    // Reading comes before waiting, because a child that fills the pipe would block and never
    // exit. Zero means that all write ends are closed; an interrupted read is retried.
    for (ssize_t n; (n = read (outputPipe, chunk, sizeof (chunk))) != 0;)
        if (n > 0)
            text.write (chunk, (size_t) n);
        else if (errno != EINTR)
            break;

    int status = 0;
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
    pid = -1;

    // An exit with 3 gives 3, while an end by SIGTERM (15) gives 143.
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : WIFSIGNALED (status) ? 128 + WTERMSIG (status) : -1;
    result.output = text.toUTF8();
    return result;
}

inline ToolProcess::Result runProcess (const juce::StringArray& command, const std::vector<std::string>& environment)
{
    ToolProcess tool (command, environment);
    return tool.finish();
}
} // namespace test
