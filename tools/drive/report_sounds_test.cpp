// The train's sound files in the report: which the page embeds and why the
// rest are left out (the notes at the drive's start), the page's data URIs,
// and the notes among the events of a drive.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "drive/drive.h"
#include "common/platform.h"
#include "plugin_contract.h"
#include "drive/recorder.h"
#include "drive/report_writer.h"
#include "drive/scenario.h"
#include "drive/scripted_line.h"
#include "settings.h"
#include "drive/train_sounds.h"

namespace fs = std::filesystem;
using namespace cabatc;
using namespace cabatc::drive;

namespace {

void PutLittleEndian(std::vector<unsigned char>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFFU));
    }
}

void PutTag(std::vector<unsigned char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// A wav file of 8 kHz, 8-bit mono PCM: `samples` bytes of a square wave.
std::vector<unsigned char> Wav(uint32_t samples) {
    std::vector<unsigned char> out;
    PutTag(out, "RIFF");
    PutLittleEndian(out, 36 + samples, 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, 1, 2);  // PCM
    PutLittleEndian(out, 1, 2);  // mono
    PutLittleEndian(out, 8000, 4);
    PutLittleEndian(out, 8000, 4);  // bytes a second
    PutLittleEndian(out, 1, 2);     // bytes a frame
    PutLittleEndian(out, 8, 2);     // bits a sample
    PutTag(out, "data");
    PutLittleEndian(out, samples, 4);
    for (uint32_t i = 0; i < samples; ++i) {
        out.push_back((i / 10U) % 2U == 0U ? 0x40U : 0xC0U);
    }
    return out;
}

class ReportSoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / (std::string("cabatc-report-sounds-") + info->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string File(const std::string& name, const std::vector<unsigned char>& bytes) const {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // A valid wav file of `size` bytes, mostly a hole in the file.
    std::string BigWav(const std::string& name, uintmax_t size) const {
        std::string path = File(name, Wav(0));
        fs::resize_file(path, size);
        return path;
    }

    fs::path folder_;
};

std::string Joined(const std::vector<std::string>& notes) {
    std::string out;
    for (const std::string& note : notes) {
        out += note + "\n";
    }
    return out;
}

TEST_F(ReportSoundsTest, WavFilesAtCommandedIndexesAreEmbeddedWhole) {
    const std::vector<unsigned char> chime = Wav(400);
    const std::vector<TrainSound> sounds = {
        {SoundIndex(IndicationChimeSound), File("chime.wav", chime), "sound.cfg:3"},
        {SoundIndex(AtcBrakeAlarmSound), File("bell.wav", Wav(300)), "sound.cfg:4"}};
    const ReportSounds report = EmbedTrainSounds(sounds, BuiltInLayout());
    ASSERT_EQ(report.embedded.size(), 2U);
    EXPECT_EQ(report.embedded[0].index, 2);
    EXPECT_EQ(report.embedded[0].name, "chime.wav");
    EXPECT_EQ(report.embedded[0].source, "sound.cfg:3");
    EXPECT_EQ(report.embedded[0].wav, chime);
    EXPECT_EQ(report.embedded[1].index, 3);
    EXPECT_EQ(report.notes,
              (std::vector<std::string>{"train sounds: 2 files in the report (788 bytes), played with the cab view"}));
}

TEST_F(ReportSoundsTest, NoListGivesNoNotes) {
    const ReportSounds report = EmbedTrainSounds({}, BuiltInLayout());
    EXPECT_TRUE(report.embedded.empty());
    EXPECT_TRUE(report.notes.empty());
}

// One file of each kind that the report leaves out, and the note it gives.
TEST_F(ReportSoundsTest, EachFileLeftOutIsNotedWithWhy) {
    std::vector<unsigned char> noData = Wav(0);
    noData.resize(36);  // the format chunk alone
    std::vector<unsigned char> noFormat = Wav(20);
    std::memcpy(noFormat.data() + 12, "LIST", 4);
    // A first chunk whose size plus its header wraps to nothing in 32 bits.
    std::vector<unsigned char> wrapping = Wav(20);
    std::memcpy(wrapping.data() + 12, "LIST", 4);
    std::memcpy(wrapping.data() + 16, "\xF8\xFF\xFF\xFF", 4);
    std::vector<unsigned char> cutShort = Wav(20);
    cutShort.resize(cutShort.size() - 1);
    struct Case {
        const char* name;
        std::string path;
        const char* why;
    };
    // clang-format off
    const Case cases[] = {
        {"missing", (folder_ / "gone.wav").string(), "no such file"},
        {"a folder", folder_.string(), "not a file"},
        {"too large", BigWav("long.wav", SoundFileLimit + 1), "2.0 MiB, more than the 2.0 MiB that the report embeds of a file"},
        {"not RIFF", File("text.wav", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'a', 'v', 'e', '!', '!'}), "not a wav file (no RIFF/WAVE header)"},
        {"empty", File("empty.wav", {}), "not a wav file (no RIFF/WAVE header)"},
        {"no format chunk", File("noformat.wav", noFormat), "not a wav file (no format chunk)"},
        {"no data chunk", File("nodata.wav", noData), "not a wav file (no data chunk)"},
        {"a size that wraps", File("wrapping.wav", wrapping), "not a wav file (chunk past the end)"},
        {"data cut short", File("short.wav", cutShort), "not a wav file (chunk past the end)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::vector<TrainSound> sounds = {{SoundIndex(PowerBuzzerSound), c.path, "sound.cfg:9"}};
        const ReportSounds report = EmbedTrainSounds(sounds, BuiltInLayout());
        EXPECT_TRUE(report.embedded.empty()) << c.name;
        EXPECT_EQ(report.notes,
                  (std::vector<std::string>{"train sounds: no file in the report",
                                            "train sound 7 (power buzzer), sound.cfg:9: " + c.path + ": " + c.why +
                                                "; the report shows its commands without it"}))
            << c.name;
    }
}

// Files in the list's order while they fit: one that would pass the limit of
// them all is left out, and a smaller one after it may still fit.
TEST_F(ReportSoundsTest, TheTotalLimitLeavesOutTheFilesPastIt) {
    std::vector<TrainSound> sounds = {{SoundIndex(IndicationChimeSound), File("chime.wav", Wav(100)), "sound.cfg:2"}};
    const size_t largest = SoundTotalLimit / SoundFileLimit;  // as many files of the largest size fill it
    for (size_t k = 0; k < largest; ++k) {
        sounds.push_back({SoundMap[AnnouncementSound + k].index,
                          BigWav("a" + std::to_string(k) + ".wav", SoundFileLimit),
                          "sound.cfg:" + std::to_string(20 + k)});
    }
    sounds.push_back({SoundIndex(AlarmResetSound), File("reset.wav", Wav(100)), "sound.cfg:30"});
    const ReportSounds report = EmbedTrainSounds(sounds, BuiltInLayout());
    ASSERT_EQ(report.embedded.size(), largest + 1);
    EXPECT_EQ(report.embedded[largest - 1].source, "sound.cfg:" + std::to_string(20 + largest - 2));
    EXPECT_EQ(report.embedded.back().source, "sound.cfg:30");
    ASSERT_EQ(report.notes.size(), 2U) << Joined(report.notes);
    EXPECT_EQ(report.notes[0], "train sounds: " + std::to_string(largest + 1) +
                                   " files in the report (6.0 MiB), played with the cab view");
    EXPECT_EQ(report.notes[1], "train sound 203 (announcement 4), sound.cfg:23: " + (folder_ / "a3.wav").string() +
                                   ": 2.0 MiB, which would take the report's sounds past 8.0 MiB; the report shows "
                                   "its commands without it");
}

TEST_F(ReportSoundsTest, IndexesNeverCommandedAndSecondFilesAreLeftOut) {
    const std::string wav = File("a.wav", Wav(10));
    const std::vector<TrainSound> sounds = {{SoundIndex(IndicationChimeSound), wav, "sound.cfg:3"},
                                            {40, wav, "sound.cfg:4"},
                                            {SoundIndex(IndicationChimeSound), File("b.wav", Wav(20)), "sound.cfg:5"},
                                            {-1, wav, "sound.cfg:6"}};
    const ReportSounds report = EmbedTrainSounds(sounds, BuiltInLayout());
    ASSERT_EQ(report.embedded.size(), 1U);
    EXPECT_EQ(report.embedded[0].source, "sound.cfg:3");
    EXPECT_EQ(report.notes, (std::vector<std::string>{
                                "train sounds: 1 file in the report (54 bytes), played with the cab view; left "
                                "out, as the plug-in never commands them: sounds 40, -1",
                                "train sound 2 (indication chime), sound.cfg:5: " + (folder_ / "b.wav").string() +
                                    ": the sound has a file already (sound.cfg:3), which the report plays"}));
}

// The layout in force decides which output a file sounds for.
TEST_F(ReportSoundsTest, TheLayoutInForceNamesTheOutputOfAnIndex) {
    Layout moved = BuiltInLayout();
    moved.sound[IndicationChimeSound] = 600;
    moved.sound[AtcBrakeAlarmSound] = NoIndex;
    const std::string wav = File("a.wav", Wav(10));
    const std::vector<TrainSound> sounds = {
        {600, wav, "sound.cfg:3"}, {2, wav, "sound.cfg:4"}, {3, (folder_ / "gone.wav").string(), "sound.cfg:5"}};
    const ReportSounds report = EmbedTrainSounds(sounds, moved);
    ASSERT_EQ(report.embedded.size(), 1U);
    EXPECT_EQ(report.embedded[0].index, 600);
    ASSERT_EQ(report.notes.size(), 1U) << Joined(report.notes);
    EXPECT_EQ(report.notes[0],
              "train sounds: 1 file in the report (54 bytes), played with the cab view; left out, as the "
              "plug-in never commands them: sounds 2, 3");
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Base64(const std::vector<unsigned char>& bytes) {
    static constexpr char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t word = 0;
        for (size_t k = 0; k < 3; ++k) {
            word = (word << 8U) | (k < n ? bytes[i + k] : 0U);
        }
        for (size_t k = 0; k < 4; ++k) {
            out += k <= n ? Digits[(word >> (18 - 6 * k)) & 63U] : '=';
        }
    }
    return out;
}

// The page holds each file as a data URI of its own, named in its JSON with
// its index, source and size; a report without them has none.
TEST_F(ReportSoundsTest, ThePageHoldsEachFileAsADataUri) {
    const Layout layout = BuiltInLayout();
    const VehicleState vehicle{};
    const HandleCommand returned{};
    const std::vector<int32_t> panel(256);
    const std::vector<int32_t> sound(256);
    for (const int files : {0, 2}) {
        const fs::path out = folder_ / std::to_string(files);
        fs::create_directories(out);
        ReportWriter report(out, layout, 20, 8, 5, "# drive\n");
        std::string why;
        ASSERT_TRUE(report.Open(why)) << why;
        report.Frame({vehicle, 0.0, {0, 0, 0}, returned, panel.data(), sound.data()}, FrameSample{});
        // Sizes of each remainder of three, for the base64's padding.
        const std::vector<unsigned char> first = Wav(301);
        const std::vector<unsigned char> second = Wav(302);
        if (files > 0) {
            report.SetSounds(
                {{2, "sound.cfg:3", "chime.wav", first}, {199, "sound.cfg:<4>", "door & bell.wav", second}});
        }
        ASSERT_TRUE(report.Finish({}, why)) << why;
        const std::string page = ReadAll(out / "report.html");
        if (files == 0) {
            EXPECT_NE(page.find("\"trainSounds\":[]"), std::string::npos);
            EXPECT_EQ(page.find("id=\"sound-file-"), std::string::npos);
            continue;
        }
        EXPECT_NE(
            page.find("\"trainSounds\":[{\"index\":2,\"source\":\"sound.cfg:3\",\"name\":\"chime.wav\",\"bytes\":345},"
                      "{\"index\":199,\"source\":\"sound.cfg:\\u003c4\\u003e\",\"name\":\"door \\u0026 bell.wav\","
                      "\"bytes\":346}]"),
            std::string::npos);
        EXPECT_NE(page.find("<script type=\"text/plain\" id=\"sound-file-0\">data:audio/wav;base64," + Base64(first) +
                            "</script>"),
                  std::string::npos);
        EXPECT_NE(page.find("<script type=\"text/plain\" id=\"sound-file-1\">data:audio/wav;base64," + Base64(second) +
                            "</script>"),
                  std::string::npos);
    }
}

// Keeps the events of a drive.
class EventsKept : public Recorder {
public:
    void Frame(const HostFrame& /*frame*/, const FrameSample& /*sample*/) override {}
    void Note(const Event& event) override { texts.push_back(event.text); }
    bool Finish(const LineMarks& /*marks*/, std::string& /*why*/) override { return true; }
    std::vector<std::string> texts;
};

// The notes stand at the start, after the plug-in's start, before anything
// that the drive did.
TEST(ReportSoundsDrive, TheNotesAreEventsOfTheStart) {
    platform::PluginLibrary plugin;
    const char* missing = nullptr;
    ASSERT_TRUE(plugin.Open(CABATC_LIBRARY, &missing));
    const Scenario scenario = LoadScenario(std::string(CABATC_SOURCE_DIR) + "/scenarios/demo.toml");
    DriveOptions options{};
    options.stepMs = 20;
    options.until = 0.1;
    options.startNotes = {"train sounds: 1 file in the report (54 bytes), played with the cab view",
                          "train sound 7 (power buzzer), sound.cfg:9: buzz.wav: no such file; the report shows its "
                          "commands without it"};
    ScriptedLine line(scenario, options.layout);
    EventsKept events;
    Recorder* recorders[] = {&events};
    RunDrive(scenario, line, plugin.Api(), options, recorders);
    ASSERT_GE(events.texts.size(), 3U);
    EXPECT_EQ(events.texts[0].rfind("start: ", 0), 0U);
    EXPECT_EQ(std::vector<std::string>(events.texts.begin() + 1, events.texts.begin() + 3), options.startNotes);
    EXPECT_EQ(events.texts[3].rfind("handles: ", 0), 0U);
}

}  // namespace
