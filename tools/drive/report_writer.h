// report.html: one self-contained page with the drive's chart (uPlot), a cab
// view that replays the panel, the handles and the sounds, and the event
// list. The page holds the whole trace, compactly:
// - position and speed, one value a frame: position as the frame's step in
//   whole centimetres (int16), speed in hundredths of a km/h (int16);
// - every other channel (handles, limit, ATC brake, the signal's limit on a
//   route, each panel output and each sound output) as a change list: for each change the frames since the
//   last one and the difference from the last value, both as variable-length
//   integers. A sound command acts where the array's value changes, as in a
//   simulator's sound player, so the sound array's changes are its commands;
// - the event lines with their times;
// - the train's sound files, each as a data URI (audio/wav, base64).
// While the drive runs each channel goes through a small buffer into a
// temporary file of its own in the drive's private folder, so the memory
// stays the same however long the drive; Finish() writes the page from those
// files, base64 in script elements, and removes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drive/frames.h"
#include "drive/host_model.h"
#include "drive/marks.h"
#include "drive/recorder.h"
#include "settings.h"
#include "drive/train_sounds.h"

namespace cabatc::drive {

class ReportWriter : public Recorder {
public:
    // `heading` is events.txt's, which the page shows.
    ReportWriter(std::filesystem::path folder, const Layout& layout, int32_t stepMs, int32_t brakeNotches,
                 int32_t powerNotches, std::string heading);
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;
    ~ReportWriter() override;

    // The train's sound files that the page embeds and plays with the cab
    // view, each at its sound output (EmbedTrainSounds); before Finish.
    void SetSounds(std::vector<EmbeddedSound> sounds) { sounds_ = std::move(sounds); }
    // The host the drive ran the plug-in as, whose rule the page's sound
    // playback follows (BVE 4's without one).
    void SetHost(const HostModel& host) { host_ = &host; }
    // Creates the temporary files; false and why when it cannot.
    bool Open(std::string& why);
    void Frame(const HostFrame& frame, const FrameSample& sample) override;
    void Note(const Event& event) override;
    // Writes report.html into the folder, with the line's marks along the
    // chart: its stations, sections (with or without a signal, by the aspect
    // when passed), beacons (with what they gave) and line limits. False and
    // why when a write failed.
    bool Finish(const LineMarks& marks, std::string& why) override;

private:
    std::string MetaJson(const std::string& title, const LineMarks& marks) const;
    bool WritePage(const LineMarks& marks, std::string& why);
    // Writes out what the streams hold; false and why where one failed.
    bool FlushStreams(std::string& why);

    struct Stream {
        std::string name;
        std::filesystem::path path;
        std::FILE* file = nullptr;
        std::vector<char> bytes;  // a buffer of its own, written out when full
        size_t used = 0;
        bool failed = false;
    };
    struct ChangeList {
        int stream;
        int32_t last = 0;
        int64_t lastFrame = 0;
    };
    int AddStream(const std::string& name);
    void Put(int index, std::string_view bytes);
    void PutInt16(int index, int64_t value);
    static void Write(Stream& stream, const char* data, size_t size);
    static void Flush(Stream& stream);
    void Change(ChangeList& list, int32_t value);
    void RemoveFiles();

    std::filesystem::path folder_;
    const Layout& layout_;
    int32_t stepMs_;
    int32_t brakeNotches_;
    int32_t powerNotches_;
    std::vector<Stream> streams_;
    std::vector<ChangeList> changes_;    // the fixed ones, then the panel's and the sounds' in map order
    std::vector<int32_t> panelIndexes_;  // of the panel outputs in changes_
    std::vector<int32_t> soundIndexes_;
    std::vector<int32_t> values_;      // the frame's, one per change list
    std::vector<int32_t> lastValues_;  // the last frame's
    struct StreamIds {
        int position = -1;
        int speed = -1;
        int events = -1;
    } ids_;              // of the fixed streams
    int64_t frame_ = 0;  // frames written
    std::string heading_;
    const HostModel* host_ = &Hosts[0];
    std::vector<EmbeddedSound> sounds_;
    struct FirstFrame {
        int32_t startMs = 0;       // its time on the plug-in's clock (a time of day on a route)
        int64_t positionBase = 0;  // cm, its position
    } first_;
    int64_t positionCm_ = 0;  // cm, as the page adds up the steps so far
    std::string scratch_;
};

}  // namespace cabatc::drive
