/*
 * Runs external programs as child processes and captures what they print. `spawn` builds the
 * child's argument list and environment, sends its stdout and stderr to fresh temporary files, and
 * forks; `collect` waits for the child, reads both files and deletes them. `run` and `render` do
 * both steps at once. `start` and `finish` split them so a test can keep the tool running, keyed
 * by pid in the shared `children()` map. Each pid returned by `start` must be passed to `finish`
 * once, or its temporary files stay behind.
 */
#include "ToolRunner.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::string slurp(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}
} // namespace

namespace
{
struct Child
{
    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
};

// Holds the children launched by `start` until `finish` collects them; it is created on first use.
std::map<int, Child>& children()
{
    static std::map<int, Child> running;
    return running;
}

Child spawn(const std::string& program, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& environment)
{
    std::vector<std::string> env;

    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));

        // KIV_PLUGIN is never passed on from the parent environment, and so are any names the
        // caller sets itself.
        if (name != "KIV_PLUGIN" && environment.count(name) == 0)
            env.push_back(entry);
    }

    // An empty value drops the variable: {"FOO": ""} removes FOO, while {"FOO": "1"} replaces it.
    for (const auto& [name, value] : environment)
        if (!value.empty())
            env.push_back(name + "=" + value);

    const juce::File temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
    std::string outTemplate =
        temp.getChildFile("kiv-tools-out-XXXXXX").getFullPathName().toStdString();
    std::string errTemplate =
        temp.getChildFile("kiv-tools-err-XXXXXX").getFullPathName().toStdString();
    // mkstemp turns the trailing XXXXXX into a unique name in place, which is why the templates
    // are mutable strings that later become the recorded paths.
    const int outFd = ::mkstemp(outTemplate.data());
    const int errFd = ::mkstemp(errTemplate.data());

    // argv and envp point into `program`, `args` and `env`, which outlive the fork, so the child
    // only redirects and calls execve.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};

    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));

    argv.push_back(nullptr);

    std::vector<char*> envp;

    for (auto& e : env)
        envp.push_back(e.data());

    envp.push_back(nullptr);

    Child child;
    child.outPath = outTemplate;
    child.errPath = errTemplate;
    child.pid = ::fork();

    if (child.pid == 0)
    {
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        ::execve(program.c_str(), argv.data(), envp.data());
        // Reached only if execve fails; 127 then becomes the child's exit status.
        std::_Exit(127);
    }

    ::close(outFd);
    ::close(errFd);
    return child;
}

ToolResult collect(const Child& child)
{
    ToolResult result;
    int wstatus = 0;

    // If the fork failed or the wait fails, the status keeps its default, though the output files
    // are still read and removed.
    if (child.pid > 0 && ::waitpid(child.pid, &wstatus, 0) == child.pid)
    {
        if (WIFEXITED(wstatus))
            result.status = WEXITSTATUS(wstatus);
        else if (WIFSIGNALED(wstatus))
            result.status = 128 + WTERMSIG(wstatus);
    }

    result.out = slurp(child.outPath);
    result.err = slurp(child.errPath);
    ::unlink(child.outPath.c_str());
    ::unlink(child.errPath.c_str());
    return result;
}
} // namespace

ToolResult ToolRunner::run(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& environment)
{
    return collect(spawn(program, args, environment));
}

int ToolRunner::start(const std::vector<std::string>& args)
{
    const Child child = spawn(KIV_RENDER_PATH, args, {});
    children()[child.pid] = child;
    return child.pid;
}

ToolResult ToolRunner::finish(int pid)
{
    const auto found = children().find(pid);

    // A pid that `start` never returned, or one already finished, yields a default result.
    if (found == children().end())
        return {};

    const Child child = found->second;
    children().erase(found);
    return collect(child);
}

ToolResult ToolRunner::render(const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& environment)
{
    return run(KIV_RENDER_PATH, args, environment);
}
