// cabatc-check TRAIN: holds a train's panel and sounds against the layout of
// the cabatc it loads, and says what does not match.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "check/check.h"
#include "common/platform.h"  // Arguments
#include "route/text_encoding.h"

namespace {

// CABATC_SETTINGS as the plug-in reads it, in UTF-8; empty when unset.
std::string SettingsVariable() {
#ifdef _WIN32
    const wchar_t* named = _wgetenv(L"CABATC_SETTINGS");
    return named == nullptr ? std::string() : cabatc::route::Utf8FromPath(std::filesystem::path(named));
#else
    const char* named = std::getenv("CABATC_SETTINGS");
    return named == nullptr ? std::string() : std::string(named);
#endif
}

int Check(int argc, char** argv) {
    CLI::App app{
        "cabatc-check: checks a train's panel and sounds against the layout of the cabatc it loads.\n"
        "TRAIN is a BVE 5/6 vehicle or scenario file, or an openBVE / BVE 4 train folder.\n"
        "Exit status: 0 clean (notes and warnings allowed), 1 a fault found, 2 the train cannot be read.",
        "cabatc-check"};
    cabatc::check::CheckOptions options;
    std::string format = "text";
    app.add_option("TRAIN", options.train, "the vehicle or scenario file, or the train folder")->required();
    app.add_option("--settings", options.settings,
                   "check under this settings file, in place of the one that each cabatc finds beside itself");
    app.add_option("--format", format, "text (default) or json")->check(CLI::IsMember({"text", "json"}));
    app.set_version_flag("--version", std::string("cabatc-check ") + CABATC_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? 0 : 2;
    }
    // One separator in every finding (on Windows '\').
    options.train = cabatc::route::SystemSeparators(options.train);
    options.settings = cabatc::route::SystemSeparators(options.settings);
    options.settingsVariable = SettingsVariable();
    const cabatc::check::CheckResult result = cabatc::check::CheckTrain(options);
    const std::string report = format == "json" ? cabatc::check::JsonReport(result) : cabatc::check::TextReport(result);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return cabatc::check::ExitStatus(result);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // UTF-8 arguments, on Windows from the wide command line.
        std::vector<std::string> arguments = cabatc::platform::Arguments(argc, argv);
        std::vector<char*> pointers;
        pointers.reserve(arguments.size());
        for (std::string& argument : arguments) {
            pointers.push_back(argument.data());
        }
        return Check(static_cast<int>(pointers.size()), pointers.data());
    } catch (const std::exception& e) {
        std::cerr << "cabatc-check: " << e.what() << '\n';
        return 2;
    }
}
