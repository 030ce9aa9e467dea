#include "route/cab/panel_file.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/nearest_name.h"
#include "common/text.h"

using namespace cabatc::text;

namespace cabatc::route::cab {

namespace {

// At most 40 characters of an author's text for a finding, "..." after
// where it is cut (never inside a UTF-8 character): a line of megabytes is
// quoted in a line of the report.
std::string Clipped(std::string_view text) {
    constexpr size_t Most = 40;
    if (text.size() <= Most) {
        return std::string(text);
    }
    size_t cut = Most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) {
        --cut;
    }
    return std::string(text.substr(0, cut)) + "...";
}

// The sections of a BVE 5/6 panel (and of a panel2.cfg), and the keys that
// this reader takes. A name within a typo of one of them is warned of; any
// other is the simulator's, read past.
constexpr std::string_view PanelSections[] = {"This",          "PilotLamp",   "Needle",   "DigitalGauge",
                                              "DigitalNumber", "LinearGauge", "Timetable"};
constexpr std::string_view PanelKeys[] = {"Subject", "DaytimeImage", "NighttimeImage"};

// "unknown WHAT (did you mean X?)" for a name near one of `known` but none
// of them; nothing for a name far from all.
std::optional<std::string> NearMiss(std::string_view name, std::span<const std::string_view> known,
                                    const std::string& what) {
    for (const std::string_view one : known) {
        if (Lower(one) == Lower(name)) {
            return std::nullopt;
        }
    }
    const std::string suggestion = DidYouMean(name, known);
    if (suggestion.empty()) {
        return std::nullopt;
    }
    return "unknown " + what + suggestion;
}

// The element that a subject shows: `atsN`, `atsNdK` or `atc`; nullopt for
// a subject of the simulator's own (kmph, bc, ...), and a warning for one
// that begins like a plug-in's but is none.
std::optional<int32_t> SubjectIndex(std::string_view subject, const Where& where, Warnings& warnings) {
    const std::string lower = Lower(subject);
    if (lower == "atc") {
        return AtcSubjectIndex;
    }
    if (!StartsWithNoCase(lower, "ats")) {
        return std::nullopt;
    }
    std::string_view digits = std::string_view(lower).substr(3);
    if (const size_t digit = digits.find('d');
        digit != std::string_view::npos && digit > 0 && ParseIndex(digits.substr(digit + 1))) {
        digits = digits.substr(0, digit);
    }
    const auto index = ParseIndex(digits);
    if (!index) {
        warnings.Add(where, "Subject = " + Clipped(subject) +
                                " is no element of the plug-in's panel (atsN, with N from 0, or atsNdK for a digit)");
    }
    return index;
}

}  // namespace

PanelFile ParsePanelFile(const std::string& bytes, const std::string& path) {
    PanelFile panel;
    panel.path = path;
    std::string text;
    std::vector<bve5::NumberedLine> lines;
    if (HasHeader(bytes, InstrumentPanelKind.format)) {
        panel.form = CabForm::Bve5;
        text = bve5::DecodeFile(bytes, path, InstrumentPanelKind, panel.warnings).body;
        lines = bve5::BodyLines(text, "#;");
    } else {
        text = HeaderlessText(bytes);
        lines = HeaderlessLines(text, ";");
    }
    for (const bve5::NumberedLine& line : lines) {
        if (SectionName(line.text)) {
            const std::string_view name = Trim(line.text.substr(1, line.text.size() - 2));
            if (const auto miss = NearMiss(name, PanelSections, "section [" + std::string(name) + "]")) {
                panel.warnings.Add({path, line.number}, *miss);
            }
            continue;
        }
        const auto pair = bve5::SplitKeyValue(line.text);
        if (!pair) {
            panel.warnings.Add({path, line.number}, bve5::Shown(line.text) + " is neither a [section] nor Key = value");
            continue;
        }
        if (const auto miss = NearMiss(pair->key, PanelKeys, "key " + std::string(pair->key))) {
            panel.warnings.Add({path, line.number}, *miss + ": read past");
            continue;
        }
        const std::string key = Lower(pair->key);
        if (key == "subject") {
            if (const auto index = SubjectIndex(pair->value, {path, line.number}, panel.warnings)) {
                panel.uses.push_back({*index, "Subject = " + Clipped(pair->value), line.number});
            }
        } else if ((key == "daytimeimage" || key == "nighttimeimage") && !pair->value.empty()) {
            panel.images.push_back({std::string(pair->value), bve5::ResolvePath(path, pair->value), line.number});
        }
    }
    return panel;
}

PanelFile LoadPanelFile(const std::string& path) { return ParsePanelFile(ReadCabFile(path, "panel file"), path); }

AnimatedFile ParseAnimatedFile(const std::string& bytes, const std::string& path) {
    constexpr std::string_view Function = "pluginstate";
    // A plain N before the postfix form is short: no need to look further back.
    constexpr size_t MostOperand = 24;
    AnimatedFile animated;
    animated.path = path;
    const std::string text = HeaderlessText(bytes);
    for (const bve5::NumberedLine& line : HeaderlessLines(text, ";")) {
        const std::string lower = Lower(line.text);
        // The first ']' from where the search stands: each occurrence asks
        // from further on, so that the line is scanned once, not once an
        // occurrence (a line of "pluginstate[" repeated took minutes).
        size_t nextClose = 0;
        bool closeSought = false;
        for (size_t at = lower.find(Function); at != std::string::npos; at = lower.find(Function, at + 1)) {
            const size_t open = lower.find_first_not_of(' ', at + Function.size());
            if (open != std::string::npos && (!closeSought || (nextClose != std::string::npos && nextClose < open))) {
                nextClose = lower.find(']', open);
                closeSought = true;
            }
            const size_t close = open == std::string::npos ? open : nextClose;
            if (open == std::string::npos || lower[open] != '[' || close == std::string::npos) {
                // The postfix form of a function (StateFunctionRPN = 12 pluginstate) gives N before it.
                const std::string_view before =
                    Trim(line.text.substr(at > MostOperand ? at - MostOperand : 0, std::min(at, MostOperand)));
                const size_t start = before.find_last_of(" \t=");
                const std::string_view operand = before.substr(start == std::string_view::npos ? 0 : start + 1);
                const bool whole = start != std::string_view::npos || at <= MostOperand;
                if (const auto index = whole ? ParseIndex(operand) : std::nullopt) {
                    animated.uses.push_back(
                        {*index, std::string(operand) + " " + std::string(line.text.substr(at, Function.size())),
                         line.number});
                    continue;
                }
                animated.warnings.Add({path, line.number},
                                      "pluginstate without [N] or a plain N before it: the element it shows cannot be "
                                      "told");
                continue;
            }
            const std::string_view inside = line.text.substr(open + 1, close - open - 1);
            const auto index = ParseIndex(inside);
            if (!index) {
                animated.warnings.Add({path, line.number},
                                      "pluginstate[" + Clipped(Trim(inside)) +
                                          "]: the element is not a plain index, so it is not checked");
                continue;
            }
            animated.uses.push_back({*index, Clipped(line.text.substr(at, close + 1 - at)), line.number});
        }
    }
    return animated;
}

AnimatedFile LoadAnimatedFile(const std::string& path) {
    return ParseAnimatedFile(ReadCabFile(path, "panel.animated file"), path);
}

}  // namespace cabatc::route::cab
