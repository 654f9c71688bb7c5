#pragma once

#include <string>
#include <utility>

/**
    What one step of kiv-render came to: done, or a message together with the kind of
    failure, which decides the exit status. A usage failure is the caller's mistake (an
    unknown option, a bad number, an unknown program or parameter name: status 2); every
    other failure is a file, plug-in or render problem (status 1).
*/
class Outcome
{
public:
    static constexpr int exitSuccess = 0;
    static constexpr int exitFailure = 1;
    static constexpr int exitUsage = 2;

    static Outcome done() { return Outcome(exitSuccess, {}); }
    static Outcome failure(std::string message) { return Outcome(exitFailure, std::move(message)); }
    static Outcome badUsage(std::string message) { return Outcome(exitUsage, std::move(message)); }

    bool ok() const { return status == exitSuccess; }
    explicit operator bool() const { return ok(); }

    int exitStatus() const { return status; }
    const std::string& message() const { return text; }

private:
    Outcome(int exitStatus, std::string message) : status(exitStatus), text(std::move(message)) {}

    int status;
    std::string text;
};
