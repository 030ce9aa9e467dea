#include "route/cab/sound_file.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "common/nearest_name.h"
#include "common/text.h"

using namespace cabatc::text;

namespace cabatc::route::cab {

SoundFile ParseSoundFile(const std::string& bytes, const std::string& path) {
    SoundFile sound;
    sound.path = path;
    std::string text;
    std::vector<bve5::NumberedLine> lines;
    if (HasHeader(bytes, VehicleSoundKind.format)) {
        sound.form = CabForm::Bve5;
        text = bve5::DecodeFile(bytes, path, VehicleSoundKind, sound.warnings).body;
        lines = bve5::BodyLines(text, "#;");
    } else {
        text = HeaderlessText(bytes);
        lines = HeaderlessLines(text, ";");
        if (!lines.empty() && StartsWithNoCase(lines.front().text, "version")) {
            lines.erase(lines.begin());
        } else {
            sound.warnings.Add({path, 1},
                               "a sound.cfg begins with 'Version 1.0' (and a BVE 5/6 sound file with "
                               "'BveTs Vehicle Sound 3.01'): read as a sound.cfg");
        }
    }
    bool inAts = false;
    std::unordered_map<int32_t, size_t> placeOf;  // index: its entry in sound.ats
    for (const bve5::NumberedLine& line : lines) {
        if (const auto section = SectionName(line.text)) {
            inAts = *section == "ats";
            // The one section this reader takes: a typo of it would leave the plug-in's sounds out.
            constexpr std::string_view Ats[] = {"Ats"};
            const std::string_view name = Trim(line.text.substr(1, line.text.size() - 2));
            if (!inAts && !DidYouMean(name, Ats).empty()) {
                sound.warnings.Add({path, line.number}, "unknown section [" + std::string(name) + "]" +
                                                            DidYouMean(name, Ats) + ": its sounds are read past");
            }
            sound.atsLine = inAts && sound.atsLine == 0 ? line.number : sound.atsLine;
            continue;
        }
        if (!inAts) {
            continue;
        }
        const auto pair = bve5::SplitKeyValue(line.text);
        const auto index = pair ? ParseIndex(pair->key) : std::nullopt;
        if (!index) {
            sound.warnings.Add({path, line.number},
                               bve5::Shown(line.text) + " in [Ats] is not N = file, N an index from 0");
            continue;
        }
        if (pair->value.empty()) {
            sound.warnings.Add({path, line.number}, "sound " + std::to_string(*index) + " names no file");
            continue;
        }
        SoundEntry entry{*index, std::string(pair->value), bve5::ResolvePath(path, pair->value), line.number};
        // Each index's place in the list: a search of the earlier entries
        // for each one took minutes over a list of 200,000.
        const auto [earlier, first] = placeOf.try_emplace(*index, sound.ats.size());
        if (!first) {
            SoundEntry& given = sound.ats[earlier->second];
            sound.warnings.Add({path, line.number}, "sound " + std::to_string(*index) +
                                                        " is given again (first on line " + std::to_string(given.line) +
                                                        "): this one counts");
            given = std::move(entry);
        } else {
            sound.ats.push_back(std::move(entry));
        }
    }
    return sound;
}

SoundFile LoadSoundFile(const std::string& path) { return ParseSoundFile(ReadCabFile(path, "sound file"), path); }

}  // namespace cabatc::route::cab
