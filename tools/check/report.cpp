// The two outputs of cabatc-check: text for a person, grouped by file, and
// JSON with the same findings for scripts and editors.
#include <nlohmann/json.hpp>

#include "check/check.h"

namespace cabatc::check {

std::string_view SeverityName(Severity severity) {
    switch (severity) {
        case Severity::Fault:
            return "fault";
        case Severity::Warning:
            return "warning";
        case Severity::Note:
            return "note";
    }
    return "fault";
}

std::string Finding::Message() const {
    std::string message = file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": ";
    if (severity != Severity::Fault) {
        message += std::string(SeverityName(severity)) + ": ";
    }
    message += text;
    for (char& c : message) {
        c = static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    }
    return message;
}

namespace {

std::string Counted(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string TextReport(const CheckResult& result) {
    if (!result.usable) {
        return result.refusal + "\ncabatc-check: the train could not be checked\n";
    }
    std::string text;
    for (const PluginSeen& plugin : result.plugins) {
        text += "cabatc-check: " + plugin.slot + " = " + plugin.named;
        if (plugin.cabatc.empty()) {
            text += plugin.present ? ", no cabatc\n" : ", which is not there\n";
            continue;
        }
        text +=
            plugin.cabatc == plugin.named ? std::string(", cabatc") : ", a multiplexer loading cabatc " + plugin.cabatc;
        text += plugin.settings.empty() ? ", under its built-in layout (no settings file)\n"
                : plugin.refused
                    ? ", under its built-in layout, as it refuses the settings file " + plugin.settings + "\n"
                    : ", under the settings file " + plugin.settings + "\n";
    }
    const std::string* group = nullptr;
    for (const Finding& finding : result.findings) {
        if (group == nullptr || *group != finding.file) {
            text += "\n";
            group = &finding.file;
        }
        text += finding.Message() + "\n";
    }
    if (!result.omitted.empty()) {
        text += "\n";
    }
    for (const OmittedFindings& more : result.omitted) {
        text += "cabatc-check: " + Counted(more.count, "more ", "more ") + std::string(SeverityName(more.severity)) +
                (more.count == 1 ? "" : "s") + " of the kind " + std::string(more.kind) + " not shown (the first " +
                std::to_string(MaxFindingsOfAKind) + " are)\n";
    }
    const int faults = result.Count(Severity::Fault);
    text += "\ncabatc-check: " + result.form + ": " + Counted(faults, "fault", "faults") + ", " +
            Counted(result.Count(Severity::Warning), "warning", "warnings") + ", " +
            Counted(result.Count(Severity::Note), "note", "notes") + (faults == 0 ? ": the train passes\n" : "\n");
    return text;
}

std::string JsonReport(const CheckResult& result) {
    nlohmann::ordered_json out;
    out["train"] = result.train;
    out["usable"] = result.usable;
    if (!result.usable) {
        out["refusal"] = result.refusal;
    } else {
        out["form"] = result.form;
    }
    out["plugins"] = nlohmann::ordered_json::array();
    for (const PluginSeen& plugin : result.plugins) {
        out["plugins"].push_back({{"slot", plugin.slot},
                                  {"file", plugin.named},
                                  {"cabatc", plugin.cabatc},
                                  {"settings", plugin.settings},
                                  {"settingsRefused", plugin.refused}});
    }
    out["findings"] = nlohmann::ordered_json::array();
    for (const Finding& finding : result.findings) {
        out["findings"].push_back({{"file", finding.file},
                                   {"line", finding.line},
                                   {"severity", SeverityName(finding.severity)},
                                   {"kind", finding.kind},
                                   {"text", finding.text},
                                   {"message", finding.Message()}});
    }
    out["omitted"] = nlohmann::ordered_json::array();
    for (const OmittedFindings& more : result.omitted) {
        out["omitted"].push_back(
            {{"kind", more.kind}, {"severity", SeverityName(more.severity)}, {"count", more.count}});
    }
    out["faults"] = result.Count(Severity::Fault);
    out["warnings"] = result.Count(Severity::Warning);
    out["notes"] = result.Count(Severity::Note);
    out["exit"] = ExitStatus(result);
    // Text that is not UTF-8 (a path in another encoding) is replaced, never a throw.
    return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

int ExitStatus(const CheckResult& result) {
    if (!result.usable) {
        return 2;
    }
    return result.Count(Severity::Fault) > 0 ? 1 : 0;
}

}  // namespace cabatc::check
