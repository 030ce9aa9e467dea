// The frame's writing of a layout read at Load against writing output by output. Through the exports:
// the built library under a moved layout beside a second copy of it under the
// built-in layout, driven in step through a long journey; every frame, each
// output of the moved library must hold what the built-in one wrote at that
// output's built-in index, and no other element may change. Then, below the
// exports, layouts that the settings reader refuses (outputs sharing an
// index), against a writer that goes output by output in map order.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/demo_drive.h"
#include "common/host_layout.h"
#include "common/plugin_api.h"
#include "common/test_host.h"
#include "core/outputs.h"
#include "host/plugin_entry.h"
#include "plugin_contract.h"
#include "settings.h"
#include "support/library_folder.h"

namespace cabatc::test {
namespace {

namespace fs = std::filesystem;
using host::Canary;
using Array = std::array<int32_t, ExtendedArraySize>;

// How a generated layout places one array's outputs.
enum class Placing {
    Scattered,   // any free index, or none
    Runs,        // runs of consecutive indexes of random lengths, some outputs none
    OneRun,      // every output on the index after the one before
    Descending,  // consecutive indexes in the reverse of map order: no run at all
    EveryNone,   // nothing written
    LastNone,    // scattered, and the last outputs in map order none
    Shifted,     // the built-in indexes moved up by a fixed amount
};

// Indexes for `count` outputs below `arraySize`, no two the same.
std::vector<int32_t> Place(Placing placing, int count, const Channel* map, int32_t arraySize, std::mt19937& random) {
    std::vector<int32_t> indexes(static_cast<size_t>(count), NoIndex);
    std::vector<bool> taken(static_cast<size_t>(arraySize), false);
    const auto pick = [&](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    const auto freeIndex = [&] {
        int32_t index = pick(0, arraySize - 1);
        while (taken[static_cast<size_t>(index)]) {
            index = (index + 1) % arraySize;
        }
        return index;
    };
    const int32_t start = pick(0, arraySize - count);
    for (int output = 0; output < count; ++output) {
        const auto at = static_cast<size_t>(output);
        switch (placing) {
            case Placing::Scattered:
                indexes[at] = pick(0, 4) == 0 ? NoIndex : freeIndex();
                break;
            case Placing::Runs: {
                const int32_t before = output > 0 ? indexes[at - 1] : NoIndex;
                if (pick(0, 7) == 0) {
                    break;  // none, which ends the run
                }
                const bool extends = before != NoIndex && before + 1 < arraySize &&
                                     !taken[static_cast<size_t>(before + 1)] && pick(0, 4) != 0;
                indexes[at] = extends ? before + 1 : freeIndex();
                break;
            }
            case Placing::OneRun:
                indexes[at] = start + output;
                break;
            case Placing::Descending:
                indexes[at] = start + count - 1 - output;
                break;
            case Placing::EveryNone:
                break;
            case Placing::LastNone:
                indexes[at] = output >= count - 3 ? NoIndex : freeIndex();
                break;
            case Placing::Shifted:
                indexes[at] = map[output].index + arraySize - SoundArrayMinimum;
                break;
        }
        if (indexes[at] != NoIndex) {
            taken[static_cast<size_t>(indexes[at])] = true;
        }
    }
    return indexes;
}

struct LayoutCase {
    const char* name;
    Placing panel;
    Placing sound;
    int32_t arraySize;
    uint32_t seed;
    const char* file;  // a layout of tests/layouts instead, keys and beacon types moved as well
};

// The layout, and the settings file that gives it (outputs only for a generated one).
Layout LayoutOf(const LayoutCase& row, std::string& text) {
    Layout layout = BuiltInLayout();
    if (row.file != nullptr) {
        const std::string path = std::string(CABATC_SOURCE_DIR) + "/tests/layouts/" + row.file;
        EXPECT_TRUE(host::ReadHostSettingsFrom(fopen(path.c_str(), "rb"), path.c_str(), layout, stderr)) << path;
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return layout;
    }
    std::mt19937 random(row.seed);
    layout.arraySize = row.arraySize;
    const std::vector<int32_t> panel = Place(row.panel, PanelOutputCount, PanelMap, row.arraySize, random);
    const std::vector<int32_t> sound = Place(row.sound, SoundOutputCount, SoundMap, row.arraySize, random);
    std::ostringstream out;
    out << "[host]\narray_size = " << row.arraySize << "\n[panel]\n";
    const auto line = [&out](const char* name, int32_t index) {
        out << name << " = ";
        if (index == NoIndex) {
            out << "none\n";
        } else {
            out << index << "\n";
        }
    };
    for (int output = 0; output < PanelOutputCount; ++output) {
        layout.panel[output] = panel[static_cast<size_t>(output)];
        line(PanelMap[output].name, layout.panel[output]);
    }
    out << "[sound]\n";
    for (int output = 0; output < SoundOutputCount; ++output) {
        layout.sound[output] = sound[static_cast<size_t>(output)];
        line(SoundMap[output].name, layout.sound[output]);
    }
    text = out.str();
    return layout;
}

// Two libraries driven as one: every call goes to both, the keys and beacon
// types translated for the moved one, and every frame's outputs compared.
struct Lockstep {
    const host::PluginApi* builtIn = nullptr;
    const host::PluginApi* moved = nullptr;
    Layout layout{};
    std::string settings;  // the moved library's settings file
    Array panel{};
    Array sound{};
    int64_t frames = 0;
    int64_t nullFrames = 0;
    std::string fault;  // the first difference

    void Note(const std::string& what) {
        if (fault.empty()) {
            fault = "frame " + std::to_string(frames) + ": " + what;
        }
    }

    // The moved library's arrays after a frame, against the built-in one's.
    void Compare(const int32_t* builtInPanel, const int32_t* builtInSound, bool panelPassed, bool soundPassed) {
        Array expectedPanel;
        Array expectedSound;
        expectedPanel.fill(Canary);
        expectedSound.fill(Canary);
        for (int output = 0; output < PanelOutputCount && panelPassed; ++output) {
            if (layout.panel[output] != NoIndex) {
                expectedPanel[static_cast<size_t>(layout.panel[output])] = builtInPanel[PanelMap[output].index];
            }
        }
        for (int output = 0; output < SoundOutputCount && soundPassed; ++output) {
            if (layout.sound[output] != NoIndex) {
                expectedSound[static_cast<size_t>(layout.sound[output])] = builtInSound[SoundMap[output].index];
            }
        }
        for (size_t i = 0; i < panel.size(); ++i) {
            if (panel[i] != expectedPanel[i]) {
                Note("panel " + std::to_string(i) + " is " + std::to_string(panel[i]) + ", not " +
                     std::to_string(expectedPanel[i]));
            }
            if (sound[i] != expectedSound[i]) {
                Note("sound " + std::to_string(i) + " is " + std::to_string(sound[i]) + ", not " +
                     std::to_string(expectedSound[i]));
            }
        }
    }
};

Lockstep* Active = nullptr;

// The exports of both libraries behind one table, as the drive calls them.
host::PluginApi LockstepApi() {
    host::PluginApi api{};
    // Each library reads CABATC_SETTINGS at Load: the built-in one finds it unset.
    api.Load = [] {
        unsetenv("CABATC_SETTINGS");
        Active->builtIn->Load();
        setenv("CABATC_SETTINGS", Active->settings.c_str(), 1);
        Active->moved->Load();
    };
    api.Dispose = [] {
        Active->builtIn->Dispose();
        Active->moved->Dispose();
    };
    api.GetPluginVersion = [] { return Active->builtIn->GetPluginVersion(); };
    api.SetVehicleSpec = [](VehicleSpec spec) {
        Active->builtIn->SetVehicleSpec(spec);
        Active->moved->SetVehicleSpec(spec);
    };
    api.Initialize = [](int code) {
        // Both seed their generators from the clock: again until both calls
        // fall in one second, so that door closes pick the same announcements.
        std::time_t before = 0;
        do {
            before = std::time(nullptr);
            Active->builtIn->Initialize(code);
            Active->moved->Initialize(code);
        } while (std::time(nullptr) != before);
    };
    api.Elapse = [](VehicleState vehicle, int* panel, int* sound) {
        Lockstep& step = *Active;
        ++step.frames;
        // Now and then a frame without one of the arrays.
        const bool panelPassed = step.frames % 37 != 5;
        const bool soundPassed = step.frames % 41 != 7;
        step.nullFrames += panelPassed && soundPassed ? 0 : 1;
        const HandleCommand expected =
            step.builtIn->Elapse(vehicle, panelPassed ? panel : nullptr, soundPassed ? sound : nullptr);
        step.panel.fill(Canary);
        step.sound.fill(Canary);
        const HandleCommand command = step.moved->Elapse(vehicle, panelPassed ? step.panel.data() : nullptr,
                                                         soundPassed ? step.sound.data() : nullptr);
        if (command.Brake != expected.Brake || command.Power != expected.Power ||
            command.Reverser != expected.Reverser) {
            step.Note("another handle command");
        }
        step.Compare(panel, sound, panelPassed, soundPassed);
        return expected;
    };
    api.SetPower = [](int notch) {
        Active->builtIn->SetPower(notch);
        Active->moved->SetPower(notch);
    };
    api.SetBrake = [](int notch) {
        Active->builtIn->SetBrake(notch);
        Active->moved->SetBrake(notch);
    };
    api.SetReverser = [](int position) {
        Active->builtIn->SetReverser(position);
        Active->moved->SetReverser(position);
    };
    api.KeyDown = [](int key) {
        Active->builtIn->KeyDown(key);
        Active->moved->KeyDown(host::TranslateKey(Active->layout, key));
    };
    api.KeyUp = [](int key) {
        Active->builtIn->KeyUp(key);
        Active->moved->KeyUp(host::TranslateKey(Active->layout, key));
    };
    api.HornBlow = [](int horn) {
        Active->builtIn->HornBlow(horn);
        Active->moved->HornBlow(horn);
    };
    api.DoorOpen = [] {
        Active->builtIn->DoorOpen();
        Active->moved->DoorOpen();
    };
    api.DoorClose = [] {
        Active->builtIn->DoorClose();
        Active->moved->DoorClose();
    };
    api.SetSignal = [](int signal) {
        Active->builtIn->SetSignal(signal);
        Active->moved->SetSignal(signal);
    };
    api.SetBeaconData = [](BeaconData beacon) {
        Active->builtIn->SetBeaconData(beacon);
        beacon.Type = host::TranslateBeaconType(Active->layout, beacon.Type);
        Active->moved->SetBeaconData(beacon);
    };
    return api;
}

// A folder of its own per layout: the settings file, the report, and the
// copy of the library that runs the built-in layout.
class MovedLayout : public ::testing::TestWithParam<LayoutCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(own.Enter("cabatc-plan"));
        folder = own.Path();
    }
    void TearDown() override {
        builtIn.Close();
        moved.Close();
        Active = nullptr;
        own.Leave();
    }

    LibraryFolder own;
    fs::path folder;
    host::PluginLibrary builtIn;
    host::PluginLibrary moved;
};

TEST_P(MovedLayout, WritesWhatTheBuiltInLayoutWritesAtItsIndexes) {
    std::string text;
    Lockstep step;
    step.layout = LayoutOf(GetParam(), text);
    const fs::path settings = folder / "layout.ini";
    std::ofstream(settings, std::ios::binary) << text;
    step.settings = settings.string();

    // A second copy of the library, a library of its own with a state of its
    // own: with no file beside it and CABATC_SETTINGS unset, it runs the
    // built-in layout. The build's library reads the settings file.
    const fs::path copy = folder / "libcabatc.so";
    fs::copy_file(CABATC_LIBRARY, copy);
    OpenLibrary(builtIn, copy);
    OpenLibrary(moved, CABATC_LIBRARY);
    step.builtIn = &builtIn.Api();
    step.moved = &moved.Api();
    Active = &step;

    bench::DemoDrive drive(LockstepApi(), bench::Weather::Rain);
    drive.Start();
    std::ifstream report(folder / "cabatc.log");
    const std::string reportText((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    ASSERT_EQ(reportText, "cabatc: settings read from " + settings.string() + "\n");

    drive.Run(30000);
    drive.Finish();
    EXPECT_EQ(step.fault, "") << text;
    // The journey moved everything there is to move, null arrays included.
    EXPECT_GT(drive.Mix().wiperMoving, 0);
    EXPECT_GT(drive.Mix().doorsSequence, 0);
    EXPECT_GT(step.nullFrames, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    LayoutPlan, MovedLayout,
    ::testing::Values(LayoutCase{"Scattered", Placing::Scattered, Placing::Scattered, 1024, 1, nullptr},
                      LayoutCase{"ScatteredSmall", Placing::Scattered, Placing::Scattered, 256, 2, nullptr},
                      LayoutCase{"Runs", Placing::Runs, Placing::Runs, 1024, 3, nullptr},
                      LayoutCase{"RunsAgain", Placing::Runs, Placing::Runs, 256, 4, nullptr},
                      LayoutCase{"RunsAndScattered", Placing::Runs, Placing::Scattered, 1024, 5, nullptr},
                      LayoutCase{"OneRunEach", Placing::OneRun, Placing::OneRun, 1024, 6, nullptr},
                      LayoutCase{"Descending", Placing::Descending, Placing::Descending, 256, 7, nullptr},
                      LayoutCase{"EveryOutputNone", Placing::EveryNone, Placing::EveryNone, 256, 8, nullptr},
                      LayoutCase{"LastOutputsNone", Placing::LastNone, Placing::LastNone, 256, 11, nullptr},
                      LayoutCase{"PanelNoneSoundOneRun", Placing::EveryNone, Placing::OneRun, 1024, 9, nullptr},
                      LayoutCase{"BuiltInShifted", Placing::Shifted, Placing::Shifted, 1024, 10, nullptr},
                      LayoutCase{"MovedIni", Placing::Scattered, Placing::Scattered, 0, 0, "moved.ini"},
                      LayoutCase{"SecondPluginIni", Placing::Scattered, Placing::Scattered, 0, 0,
                                 "second-plugin.ini"}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

// Below the exports: a layout may put two outputs of one array on one index
// (the settings reader refuses that, Load does not). Writing output by output
// in map order, the later output's value is what stays.
struct SharedCase {
    const char* name;
    uint32_t seed;
    int32_t spread;  // indexes are drawn from 0 to spread - 1, so they meet
};

class SharedIndexes : public ::testing::TestWithParam<SharedCase> {};

// The panel values of a state, in map order.
std::array<int32_t, PanelOutputCount> PanelValues(const PluginState& s) {
    std::array<int32_t, PanelOutputCount> values{0,
                                                 0,
                                                 0,
                                                 s.AtcIndication,
                                                 s.AtcIndication,
                                                 s.WiperPosition,
                                                 s.DoorClosedLamp,
                                                 s.BrakeLamp,
                                                 s.BcPressureLamp,
                                                 s.SignalAlarmActive,
                                                 s.AtcPowered};
    for (int car = 0; car < CarCount; ++car) {
        values[static_cast<size_t>(PanelCarDoor1 + car)] = s.CarDoorLamp[car];
    }
    return values;
}

TEST_P(SharedIndexes, TheLaterOutputInMapOrderStays) {
    std::mt19937 random(GetParam().seed);
    const auto draw = [&random](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    for (int round = 0; round < 200; ++round) {
        Layout layout = BuiltInLayout();
        layout.arraySize = ExtendedArraySize;
        // Runs as well as lone indexes, and outputs set to none anywhere.
        const auto place = [&](int32_t* indexes, int count) {
            for (int output = 0; output < count; ++output) {
                const int32_t before = output > 0 ? indexes[output - 1] : NoIndex;
                if (draw(0, 5) == 0) {
                    indexes[output] = NoIndex;
                } else if (before != NoIndex && before + 1 < GetParam().spread && draw(0, 2) != 0) {
                    indexes[output] = before + 1;
                } else {
                    indexes[output] = draw(0, GetParam().spread - 1);
                }
            }
        };
        place(layout.panel, PanelOutputCount);
        place(layout.sound, SoundOutputCount);
        PluginState s;
        Load(s, layout);
        s.AtcIndication = draw(0, 12);
        s.WiperPosition = draw(0, WiperFarEnd);
        s.DoorClosedLamp = draw(0, 1);
        s.BrakeLamp = static_cast<uint8_t>(draw(0, 1));
        s.BcPressureLamp = static_cast<uint8_t>(draw(0, 1));
        s.SignalAlarmActive = draw(0, 1);
        s.AtcPowered = draw(0, 1);
        for (int32_t& lamp : s.CarDoorLamp) {
            lamp = draw(0, 1);
        }
        for (int32_t& command : s.SoundCommand) {
            command = draw(-1, 2) == -1 ? SoundStop : draw(0, 2);
        }

        Array expectedPanel;
        Array expectedSound;
        expectedPanel.fill(Canary);
        expectedSound.fill(Canary);
        const auto values = PanelValues(s);
        for (int output = 0; output < PanelOutputCount; ++output) {
            if (layout.panel[output] != NoIndex) {
                expectedPanel[static_cast<size_t>(layout.panel[output])] = values[static_cast<size_t>(output)];
            }
        }
        for (int output = 0; output < SoundOutputCount; ++output) {
            if (layout.sound[output] != NoIndex) {
                expectedSound[static_cast<size_t>(layout.sound[output])] = s.SoundCommand[output];
            }
        }
        Array panel;
        Array sound;
        panel.fill(Canary);
        sound.fill(Canary);
        WriteOutputs(s, panel.data(), sound.data());
        ASSERT_EQ(panel, expectedPanel) << "round " << round;
        ASSERT_EQ(sound, expectedSound) << "round " << round;
        for (const int32_t command : s.SoundCommand) {
            ASSERT_EQ(command, SoundContinue);
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(LayoutPlan, SharedIndexes,
                         ::testing::Values(SharedCase{"Crowded", 11, 12}, SharedCase{"Packed", 12, 24},
                                           SharedCase{"Sparse", 13, 64}),
                         [](const auto& test) { return std::string(test.param.name); });
// clang-format on

// The start codes are read at Initialize only: a file that gives them alone
// keeps the frame on the built-in layout's path, whose cost the budget holds.
TEST(LayoutPlan, StartCodesAloneKeepTheBuiltInFramePath) {
    Layout startCodes = BuiltInLayout();
    startCodes.startCodes = OpenBveStartCodes;
    Layout moved = startCodes;
    moved.panel[PanelWiper] = 40;
    for (const auto& [layout, custom] : {std::pair{startCodes, 0}, std::pair{moved, 1}}) {
        PluginState s{};
        Load(s, layout);
        EXPECT_EQ(s.CustomLayout, custom);
        EXPECT_EQ(s.Settings.startCode[StartServiceBrake], -1);
        EXPECT_EQ(s.Settings.startCode[StartHandlesRemoved], 1);
    }
}

}  // namespace
}  // namespace cabatc::test
