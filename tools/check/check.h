// The check of a train against the layout of the cabatc it loads: which
// plug-in the train names (its vehicle file's Ats32 and Ats64, or its
// ats.cfg, through a multiplexer's list where one stands there), the
// settings file that plug-in reads beside itself, and the panel and sound
// files held against that layout.
#pragma once

#include <string>
#include <vector>

#include "check/findings.h"

namespace cabatc::check {

struct CheckOptions {
    std::string train;             // a BVE 5/6 vehicle or scenario file, or an openBVE / BVE 4 train folder
    std::string settings;          // --settings: this file for every cabatc, in place of the one beside it
    std::string settingsVariable;  // CABATC_SETTINGS as the plug-in would see it; empty when unset
};

// One plug-in that the train loads and what was made of it.
struct PluginSeen {
    std::string slot;      // "Ats32", "Ats64", "ats.cfg"
    std::string named;     // the file that the train names
    bool present = false;  // it is there
    std::string cabatc;    // the cabatc DLL, itself or in the multiplexer's list; empty when none
    std::string settings;  // the settings file it reads; empty: none, the built-in layout
    bool refused = false;  // it refuses that file, and runs the built-in layout
};

// The findings of one kind and severity kept in a result; the rest are counted.
inline constexpr size_t MaxFindingsOfAKind = 1000;

struct OmittedFindings {
    std::string_view kind;
    Severity severity;
    int count;
};

struct CheckResult {
    std::string train;    // as given
    bool usable = true;   // false: the train could not be read at all
    std::string refusal;  // why, "FILE:LINE: what is wrong"
    std::string form;     // "BVE 5/6 vehicle", "openBVE train folder"
    std::vector<PluginSeen> plugins;
    std::vector<Finding> findings;  // sorted by file, then line
    // Past MaxFindingsOfAKind of one kind and severity the findings are only
    // counted here, so that a file of a million faults prints a readable report.
    std::vector<OmittedFindings> omitted;

    int Count(Severity severity) const;  // shown and omitted
};

CheckResult CheckTrain(const CheckOptions& options);

// The text output: the findings grouped by file, a blank line between the
// groups, and one summary line. The exit status: 2 unusable, 1 a fault, else 0.
std::string TextReport(const CheckResult& result);
std::string JsonReport(const CheckResult& result);
int ExitStatus(const CheckResult& result);

}  // namespace cabatc::check
