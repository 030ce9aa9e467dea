#include "drive/train_sounds.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>

#include "route/cab/sound_file.h"
#include "route/file_open.h"
#include "common/platform.h"
#include "plugin_contract.h"

namespace cabatc::drive {

namespace {

std::string SizeText(uintmax_t bytes) {
    char text[32];
    if (bytes < 1024U) {
        std::snprintf(text, sizeof text, "%ju bytes", bytes);
    } else if (bytes < (uintmax_t{1} << 20U)) {
        std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    }
    return text;
}

uint32_t LittleEndian32(const std::vector<unsigned char>& bytes, size_t at) {
    return uint32_t{bytes[at]} | (uint32_t{bytes[at + 1]} << 8U) | (uint32_t{bytes[at + 2]} << 16U) |
           (uint32_t{bytes[at + 3]} << 24U);
}

// Why `bytes` is no wav file that a browser can decode, or nothing: a RIFF
// file of the form WAVE whose chunks hold a format and the data.
std::string NotWav(const std::vector<unsigned char>& bytes) {
    const auto tag = [&bytes](size_t at, std::string_view name) {
        return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, name.data(), 4) == 0;
    };
    if (!tag(0, "RIFF") || !tag(8, "WAVE")) {
        return "not a wav file (no RIFF/WAVE header)";
    }
    bool format = false;
    bool data = false;
    // Sizes in 64 bits: a 32-bit sum of a chunk's size and its header would
    // wrap near 4 GiB and step back to a chunk already read.
    const uint64_t end = bytes.size();
    for (uint64_t at = 12; at + 8 <= end && !(format && data);) {
        const uint64_t size = LittleEndian32(bytes, static_cast<size_t>(at + 4));
        if (at + 8 + size > end) {
            return "not a wav file (chunk past the end)";
        }
        format = format || (tag(static_cast<size_t>(at), "fmt ") && size >= 16U);
        data = data || tag(static_cast<size_t>(at), "data");
        at += 8 + size + (size & 1U);  // chunks are padded to an even length
    }
    if (!format) {
        return "not a wav file (no format chunk)";
    }
    return data ? std::string() : "not a wav file (no data chunk)";
}

// The file at `path` whole, or why not; at most `limit` bytes, else why.
std::string ReadSoundFile(const std::string& path, uintmax_t limit, std::vector<unsigned char>& bytes) {
    const route::OpenedFile opened = route::OpenForReading(path);
    if (opened.status == route::OpenStatus::Absent) {
        return "no such file";
    }
    if (opened.status == route::OpenStatus::Folder || opened.status == route::OpenStatus::Special) {
        return "not a file";
    }
    if (opened.file == nullptr) {
        return "cannot be read";
    }
    const uint64_t size = opened.size;
    if (size > SoundFileLimit) {
        return SizeText(size) + ", more than the " + SizeText(SoundFileLimit) + " that the report embeds of a file";
    }
    if (size > limit) {
        return SizeText(size) + ", which would take the report's sounds past " + SizeText(SoundTotalLimit);
    }
    std::FILE* in = opened.file.get();
    bytes.resize(static_cast<size_t>(size));
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    // One byte more than it had: the file grew while it was read.
    const bool grew = std::fgetc(in) != EOF;
    const bool failed = std::ferror(in) != 0;
    if (failed || got != bytes.size() || grew) {
        return "cannot be read whole";
    }
    return {};
}

}  // namespace

std::vector<TrainSound> ReadTrainSounds(const std::string& soundFile, std::vector<std::string>& notes) {
    std::vector<TrainSound> sounds;
    if (soundFile.empty()) {
        return sounds;
    }
    try {
        const route::cab::SoundFile file = route::cab::LoadSoundFile(soundFile);
        for (const route::cab::SoundEntry& entry : file.ats) {
            sounds.push_back({entry.index, entry.path, file.path + ":" + std::to_string(entry.line)});
        }
    } catch (const route::RouteError& e) {
        notes.push_back(std::string("train sounds: ") + e.what() + "; the report plays none of the train's sounds");
    }
    return sounds;
}

ReportSounds EmbedTrainSounds(std::span<const TrainSound> sounds, const Layout& layout) {
    ReportSounds out;
    if (sounds.empty()) {
        return out;
    }
    std::map<int32_t, std::string> named;  // index -> the source that named it first
    std::vector<int32_t> neverCommanded;
    std::vector<std::string> leftOut;
    size_t total = 0;
    for (const TrainSound& sound : sounds) {
        int output = -1;
        for (int o = 0; o < SoundOutputCount && output < 0; ++o) {
            output = layout.sound[o] != NoIndex && layout.sound[o] == sound.index ? o : -1;
        }
        if (output < 0) {
            neverCommanded.push_back(sound.index);
            continue;
        }
        const std::string what = "train sound " + std::to_string(sound.index) + " (" + SoundMap[output].label + "), " +
                                 sound.source + ": " + sound.path + ": ";
        if (const auto first = named.find(sound.index); first != named.end()) {
            leftOut.push_back(what + "the sound has a file already (" + first->second + "), which the report plays");
            continue;
        }
        named.emplace(sound.index, sound.source);
        EmbeddedSound embedded{sound.index, sound.source, platform::Utf8(platform::PathOf(sound.path).filename()), {}};
        std::string why = ReadSoundFile(sound.path, SoundTotalLimit - total, embedded.wav);
        if (why.empty()) {
            why = NotWav(embedded.wav);
        }
        if (!why.empty()) {
            leftOut.push_back(what + why + "; the report shows its commands without it");
            continue;
        }
        total += embedded.wav.size();
        out.embedded.push_back(std::move(embedded));
    }
    const size_t count = out.embedded.size();
    std::string summary =
        "train sounds: " +
        (count == 0 ? std::string("no file") : std::to_string(count) + (count == 1 ? " file" : " files")) +
        " in the report" + (count == 0 ? "" : " (" + SizeText(total) + "), played with the cab view");
    if (!neverCommanded.empty()) {
        summary += std::string("; left out, as the plug-in never commands ") +
                   (neverCommanded.size() == 1 ? "it: sound " : "them: sounds ");
        for (size_t i = 0; i < neverCommanded.size(); ++i) {
            summary += (i == 0 ? "" : ", ") + std::to_string(neverCommanded[i]);
        }
    }
    out.notes.push_back(summary);
    out.notes.insert(out.notes.end(), leftOut.begin(), leftOut.end());
    return out;
}

}  // namespace cabatc::drive
