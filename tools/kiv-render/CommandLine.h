#pragma once

#include "Outcome.h"
#include "RenderOptions.h"

#include <string>
#include <vector>

/**
    Parses kiv-render's arguments into RenderOptions. One table describes every option (its
    names, its value, its range and its help text); the parser, the range messages and the
    --help text are all made from it, so they cannot disagree. Options take their value
    either as the next argument (`--block 256`) or after an equals sign (`--block=256`); the
    arguments that are no option are the input files. Every number is checked in full (no
    trailing characters, finite, inside its range) and every option that takes a single
    value may be given once only. A failure is a usage failure whose message names the
    option.
*/
class CommandLine
{
public:
    static Outcome parse(const std::vector<std::string>& args, RenderOptions& options);

    /** The --help text; `defaultPlugin` is the .so used when neither --plugin nor
        $KIV_PLUGIN names one (may be empty). */
    static std::string helpText(const std::string& defaultPlugin);

    /** Strict decimal parsing: the whole text must be the number. */
    static bool parseDouble(const std::string& text, double& value);
    static bool parseInt(const std::string& text, int& value);
};
