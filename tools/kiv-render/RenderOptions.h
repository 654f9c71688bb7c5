#pragma once

#include <string>
#include <vector>

/** One `--param NAME=VALUE` setting, in the order given on the command line. The value is
    kept as typed (0..1, a value with a unit or an item name); the plug-in's parameters decide
    what it means (ParameterUnits). */
struct ParamSetting
{
    std::string name;
    std::string value;
};

/**
    Everything the command line asked for, already checked for form and range: numbers are
    valid and inside their ranges, file names are non-empty. Whether files exist and whether
    program and parameter names are known is decided later, against the files and the
    loaded plug-in.
*/
struct RenderOptions
{
    bool showHelp = false;
    bool listPrograms = false;
    bool listParams = false;
    bool showVersion = false;

    std::string inputPath; ///< empty: render the built-in demo
    /// Every input given; with more than one, `outputPath` is a folder and each input is
    /// rendered into it under its own file name (`inputPath` is then set per render).
    std::vector<std::string> inputPaths;
    std::string outputPath;   ///< empty: no audio file is written
    std::string pluginPath;   ///< empty: the built-in default (or $KIV_PLUGIN)
    std::string plotPath;     ///< `--plot`: the single-program figure
    std::string overviewPath; ///< `--plot-overview`: every program in one figure
    std::string midiPath;
    std::string stateInPath;
    std::string stateOutPath;

    std::string program; ///< number or name, empty: keep the plug-in's current program
    std::vector<ParamSetting> params;

    int blockSize = 512;
    int bits = 0; ///< 16, 24 or 32 (float, WAV only); 0: the output format's default
    double demoRate = 44100.0;
    bool rateGiven = false;
    double tempo = 120.0;
    double startPpq = 0.0;
    double tailSeconds = 0.0;
};
