#pragma once

#include "Outcome.h"
#include "RenderOptions.h"

#include <ostream>
#include <string>
#include <vector>

class RenderSession;

/**
    The whole of kiv-render: reads the command line and runs one of its modes: the lists of
    programs and parameters, the overview of every program, or the render of the input (or
    the synthesised demo) with its audio, state and figure outputs. Every message goes to
    `err` with the prefix "kiv-render: "; the answer is the exit status (Outcome's: 0 done,
    1 a file, plug-in or render failure, 2 a bad command line, including unknown program and
    parameter names). Output files appear only when complete (SafeOutputFile).
*/
class RenderCommand
{
public:
    static int run(const std::vector<std::string>& args, const std::string& defaultPlugin,
                   std::ostream& out, std::ostream& err);

    static constexpr int exitFailure = Outcome::exitFailure;
    static constexpr int exitUsage = Outcome::exitUsage;

private:
    static Outcome runOne(const RenderOptions& options, const std::string& pluginPath,
                          std::ostream& out, std::ostream& err);
    static Outcome runBatch(const RenderOptions& options, const std::string& pluginPath,
                            std::ostream& out, std::ostream& err);
    static Outcome runLists(const RenderOptions& options, const std::string& pluginPath,
                            std::ostream& out);
    static Outcome runOverview(const RenderSession& session, std::ostream& out);
    static Outcome runRender(const RenderSession& session, std::ostream& out, std::ostream& err);

    /** Every output file needs a name of its own; a clash would let one overwrite another. */
    static Outcome checkOutputsDistinct(const RenderOptions& options);
};
