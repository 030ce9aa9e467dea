// The settings file's reader: files it refuses, with the faults it lists, and
// files it takes, with the layout they give. Every text is read from a heap
// buffer of exactly its size, so that AddressSanitizer (the sanitize preset)
// catches a read past the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "plugin_contract.h"
#include "settings.h"

namespace cabatc {

// Printed in full when a layout differs.
std::ostream& operator<<(std::ostream& out, const Layout& layout) {
    out << "array_size " << layout.arraySize << ", start_codes " << layout.startCodes << "; panel";
    for (const int32_t index : layout.panel) {
        out << ' ' << index;
    }
    out << "; sound";
    for (const int32_t index : layout.sound) {
        out << ' ' << index;
    }
    out << "; keys";
    for (const int32_t key : layout.key) {
        out << ' ' << key;
    }
    out << "; beacons";
    for (const int32_t type : layout.beacon) {
        out << ' ' << type;
    }
    return out;
}

namespace {

using namespace std::string_literals;

struct Reading {
    bool accepted;
    Layout layout;
    SettingsFaults faults;
};

// Reads the first `size` bytes of `text` (all of them by default). The
// layout and the faults start out as garbage, which the reader must overwrite.
std::unique_ptr<Reading> Read(const std::string& text, size_t size = std::string::npos) {
    if (size == std::string::npos) {
        size = text.size();
    }
    const std::unique_ptr<char[]> bytes(new char[size]);
    std::memcpy(bytes.get(), text.data(), size);
    auto reading = std::make_unique<Reading>();
    std::memset(&reading->layout, 0x5A, sizeof reading->layout);
    std::memset(&reading->faults, 0x5A, sizeof reading->faults);
    reading->accepted = ReadSettings(bytes.get(), size, reading->layout, reading->faults);
    return reading;
}

// Every kept fault text ends within its buffer.
void ExpectTerminatedTexts(const SettingsFaults& faults) {
    const int kept = faults.count < MaxSettingsFaults ? faults.count : MaxSettingsFaults;
    for (int i = 0; i < kept; ++i) {
        EXPECT_NE(std::memchr(faults.fault[i].text, '\0', SettingsFaultTextSize), nullptr) << "fault " << i;
    }
}

// ---------------------------------------------------------------------------
// Refused files: one fault kind per row, with the exact texts.

struct ExpectedFault {
    int32_t line;
    const char* text;
};

struct FaultyFile {
    const char* name;
    std::string text;
    std::vector<ExpectedFault> faults;
};

std::ostream& operator<<(std::ostream& out, const FaultyFile& c) { return out << c.name; }

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

class RefusedSettings : public ::testing::TestWithParam<FaultyFile> {};

TEST_P(RefusedSettings, ListsTheFaultsAndKeepsTheBuiltInLayout) {
    const FaultyFile& file = GetParam();
    const auto reading = Read(file.text);
    EXPECT_FALSE(reading->accepted);
    EXPECT_EQ(reading->layout, BuiltInLayout());
    ASSERT_EQ(reading->faults.count, static_cast<int>(file.faults.size()));
    ExpectTerminatedTexts(reading->faults);
    for (size_t i = 0; i < file.faults.size(); ++i) {
        EXPECT_EQ(reading->faults.fault[i].line, file.faults[i].line) << "fault " << i;
        EXPECT_STREQ(reading->faults.fault[i].text, file.faults[i].text) << "fault " << i;
    }
}

constexpr const char* NotASetting = "not a comment, a [section] or a name = value setting";

// clang-format off
const FaultyFile FaultyFiles[] = {
    // Where a setting may stand.
    {.name = "SettingBeforeAnyHeader",
     .text = "; the panel\nwiper = 40\n[panel]\nwiper = 41\n",
     .faults = {{2, "setting outside a section"}}},
    {.name = "UnknownSectionSkipsItsSettings",
     .text = "[cab]\nwiper = 40\nanything = at all\n[panel]\nwiper = 41\n",
     .faults = {{1, "unknown section [cab]"}}},
    // A name or section near a known one is offered it.
    {.name = "UnknownName",
     .text = "[panel]\nwipr = 40\n",
     .faults = {{2, "panel: unknown name \"wipr\" (did you mean wiper?)"}}},
    {.name = "UnknownSectionNearAKnownOne",
     .text = "[beacon]\ncode_beacon_0 = 5\n",
     .faults = {{1, "unknown section [beacon] (did you mean [beacons]?)"}}},
    {.name = "NamesWithTwoLettersSwapped",
     .text = "[sound]\nanonuncement_1 = 5\n[Kyes]\n",
     .faults = {{2, "sound: unknown name \"anonuncement_1\" (did you mean announcement_1?)"},
                {3, "unknown section [Kyes] (did you mean [keys]?)"}}},
    {.name = "NameOfAnotherSection", .text = "[keys]\nwiper = 3\n", .faults = {{2, "keys: unknown name \"wiper\""}}},
    // The last and first names of every two sections that follow each other,
    // each in the other section.
    {.name = "NamesAcrossEachSectionBoundary",
     .text = "[host]\ndark_0 = 1\n[panel]\narray_size = 256\nsignal_alarm = 3\n[sound]\ncar_door_8 = 3\n"
             "atc_confirm = 1\n[keys]\nannouncement_9 = 1\ncode_beacon_0 = 1\n[beacons]\natc_switch = 1\n",
     .faults = {{2, "host: unknown name \"dark_0\""},
                {4, "panel: unknown name \"array_size\""},
                {5, "panel: unknown name \"signal_alarm\""},
                {7, "sound: unknown name \"car_door_8\""},
                {8, "sound: unknown name \"atc_confirm\""},
                {10, "keys: unknown name \"announcement_9\""},
                {11, "keys: unknown name \"code_beacon_0\""},
                {13, "beacons: unknown name \"atc_switch\""}}},
    {.name = "StartCodesOfNoHostOrInAnotherSection",
     .text = "[host]\nstart_codes = bve5\nstart_codes = openbve\n[panel]\nstart_codes = openbve\n",
     .faults = {{2, "host.start_codes: \"bve5\" is not bve4 or openbve"},
                {3, "host.start_codes: given twice (first on line 2)"},
                {5, "panel: unknown name \"start_codes\""}}},
    {.name = "StartCodesAsANumberOrNone",
     .text = "[host]\nstart_codes = 1\n[host]\nstart_codes = none\n",
     .faults = {{2, "host.start_codes: \"1\" is not bve4 or openbve"},
                {4, "host.start_codes: given twice (first on line 2)"}}},

    // Values that are neither an integer nor none.
    {.name = "Word",
     .text = "[panel]\nwiper = abc\n",
     .faults = {{2, "panel.wiper: \"abc\" is not an integer or none"}}},
    {.name = "PlusSign",
     .text = "[sound]\ncode_chime = +5\n",
     .faults = {{2, "sound.code_chime: \"+5\" is not an integer or none"}}},
    {.name = "Hexadecimal",
     .text = "[keys]\natc_confirm = 0x1\n",
     .faults = {{2, "keys.atc_confirm: \"0x1\" is not an integer or none"}}},
    {.name = "SpaceInside",
     .text = "[beacons]\nsignal = 1 0\n",
     .faults = {{2, "beacons.signal: \"1 0\" is not an integer or none"}}},
    {.name = "TrailingComment",
     .text = "[panel]\nwiper = 10 ; moved\n",
     .faults = {{2, "panel.wiper: \"10 ; moved\" is not an integer or none"}}},
    {.name = "EmptyValue", .text = "[panel]\nwiper =\n", .faults = {{2, "panel.wiper: \"\" is not an integer or none"}}},
    {.name = "MinusAlone", .text = "[panel]\nwiper = -\n", .faults = {{2, "panel.wiper: \"-\" is not an integer or none"}}},
    {.name = "NoneWithGarbage",
     .text = "[panel]\nwiper = nonen\n",
     .faults = {{2, "panel.wiper: \"nonen\" is not an integer or none"}}},
    // The author's own text: UTF-8 as written, control bytes and bytes that
    // are not UTF-8 (a Shift_JIS comment) escaped, a long one cut whole.
    {.name = "ControlBytesEscapedUtf8AsWritten",
     .text = "[panel]\nwiper = a\x01\xC3\xA9\r0\n",
     .faults = {{2, "panel.wiper: \"a\\x01\xC3\xA9\\r0\" is not an integer or none"}}},
    {.name = "FullWidthDigitsShownAsWritten",
     .text = "[panel]\nwiper = \xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x90\n",
     .faults = {{2, "panel.wiper: \"\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x90\" is not an integer or none"}}},
    {.name = "ShiftJisCommentEscapedByteByByte",
     .text = "[panel]\nwiper = 310 ; \x83\x8F\x83\x43\x83\x70\n",
     .faults = {{2, "panel.wiper: \"310 ; \\x83\\x8F\\x83C\\x83p\" is not an integer or none"}}},
    {.name = "LongUtf8ValueCutBetweenCharacters",  // fifty U+3042, of which 21 fit
     .text = "[panel]\nwiper = " + Repeated("\xE3\x81\x82", 50) + "\n",
     .faults = {{2, "panel.wiper: \"\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82...\" is not an integer or none"}}},
    {.name = "LongValueQuotedShortened",
     .text = "[panel]\nwiper = " + std::string(300, 'x') + "\n",
     .faults = {{2, "panel.wiper: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" is not an integer or none"}}},

    // The array size.
    {.name = "ArraySizeNeither256Nor1024",
     .text = "[host]\narray_size = 512\n",
     .faults = {{2, "host.array_size: 512 is not 256 or 1024"}}},
    {.name = "ArraySizeNone",
     .text = "[host]\narray_size = none\n",
     .faults = {{2, "host.array_size: \"none\" is not 256 or 1024"}}},
    {.name = "ArraySizeNegative",
     .text = "[host]\narray_size = -256\n",
     .faults = {{2, "host.array_size: -256 is not 256 or 1024"}}},
    {.name = "ArraySizeWrappingTo256",
     .text = "[host]\narray_size = 4294967552\n",
     .faults = {{2, "host.array_size: 4294967552 is not 256 or 1024"}}},

    // Values out of range.
    {.name = "PanelIndexNotBelowTheBuiltInArraySize",
     .text = "[panel]\nwiper = 300\n",
     .faults = {{2, "panel.wiper: 300 is not below array_size 256"}}},
    {.name = "PanelIndexCheckedAgainstAnArraySizeGivenLater",
     .text = "[panel]\nwiper = 256\n[host]\narray_size = 256\n",
     .faults = {{2, "panel.wiper: 256 is not below array_size 256"}}},
    {.name = "SoundIndexNotBelowTheExtendedArraySize",
     .text = "[host]\narray_size = 1024\n[sound]\npower_buzzer = 1024\n",
     .faults = {{4, "sound.power_buzzer: 1024 is not below array_size 1024"}}},
    {.name = "PanelIndexNegative",
     .text = "[panel]\nwiper = -1\n",
     .faults = {{2, "panel.wiper: -1 is out of range (0 to array_size - 1, or none)"}}},
    {.name = "PanelIndexOverflowing",
     .text = "[panel]\nwiper = 99999999999999999999\n",
     .faults = {{2, "panel.wiper: 99999999999999999999 is not below array_size 256"}}},
    {.name = "SoundIndexOverflowingNegative",
     .text = "[sound]\ncode_chime = -99999999999999999999\n",
     .faults = {{2, "sound.code_chime: -99999999999999999999 is out of range (0 to array_size - 1, or none)"}}},
    {.name = "KeyAbove15",
     .text = "[keys]\nwiper_up = 16\n",
     .faults = {{2, "keys.wiper_up: 16 is out of range (0 to 15, or none)"}}},
    {.name = "KeyNegative",
     .text = "[keys]\nwiper_up = -1\n",
     .faults = {{2, "keys.wiper_up: -1 is out of range (0 to 15, or none)"}}},
    {.name = "KeyWrappingToZero",
     .text = "[keys]\natc_switch = 4294967296\n",
     .faults = {{2, "keys.atc_switch: 4294967296 is out of range (0 to 15, or none)"}}},
    {.name = "KeyOverflowing",
     .text = "[keys]\natc_switch = 99999999999999999999\n",
     .faults = {{2, "keys.atc_switch: 99999999999999999999 is out of range (0 to 15, or none)"}}},
    {.name = "BeaconTypeNegative",
     .text = "[beacons]\nsignal = -1\n",
     .faults = {{2, "beacons.signal: -1 is out of range (0 to 2147483647, or none)"}}},
    {.name = "BeaconTypeAboveInt32",
     .text = "[beacons]\nsignal = 2147483648\n",
     .faults = {{2, "beacons.signal: 2147483648 is out of range (0 to 2147483647, or none)"}}},
    {.name = "BeaconTypeOverflowing",
     .text = "[beacons]\nsignal = 99999999999999999999\n",
     .faults = {{2, "beacons.signal: 99999999999999999999 is out of range (0 to 2147483647, or none)"}}},

    // A name given twice: the second is the fault, whatever the case and section header.
    {.name = "GivenTwice",
     .text = "[panel]\nwiper = 30\n\nWIPER = 30\n",
     .faults = {{4, "panel.wiper: given twice (first on line 2)"}}},
    {.name = "GivenTwiceInRepeatedSections",
     .text = "[keys]\nwiper_up = 1\n[panel]\nwiper = 30\n[Keys]\nwiper_up = 2\n",
     .faults = {{6, "keys.wiper_up: given twice (first on line 2)"}}},
    {.name = "GivenTwiceAfterAFaultyValue",
     .text = "[host]\narray_size = 300\narray_size = 256\n",
     .faults = {{2, "host.array_size: 300 is not 256 or 1024"},
                {3, "host.array_size: given twice (first on line 2)"}}},

    // Two on one index, key or type, in the final layout.
    {.name = "PanelOutputOnABuiltInIndex",
     .text = "[panel]\nwiper = 3\n",
     .faults = {{2, "panel.wiper: index 3 is taken by panel.atc_code"}}},
    {.name = "PanelOutputsBothMovedOntoOneIndex",
     .text = "[panel]\nwiper = 40\nbrake_lamp = 41\natc_code = 40\n",
     .faults = {{4, "panel.atc_code: index 40 is taken by panel.wiper"}}},
    {.name = "PanelOutputMovedOntoAnOutputLeftInPlace",
     .text = "[panel]\natc_code = 10\n",
     .faults = {{2, "panel.atc_code: index 10 is taken by panel.wiper"}}},
    {.name = "ThreePanelOutputsOnOneIndex",
     .text = "[panel]\ndark_0 = 50\ndark_1 = 50\ndark_2 = 50\n",
     .faults = {{3, "panel.dark_1: index 50 is taken by panel.dark_0"},
                {4, "panel.dark_2: index 50 is taken by panel.dark_0"}}},
    {.name = "SoundOutputOnABuiltInIndex",
     .text = "[sound]\ncode_chime = 199\n",
     .faults = {{2, "sound.code_chime: index 199 is taken by sound.door_closed_chime"}}},
    {.name = "SoundOutputsOnAnExtendedIndex",
     .text = "[sound]\nannouncement_1 = 700\nannouncement_9 = 700\n[host]\narray_size = 1024\n",
     .faults = {{3, "sound.announcement_9: index 700 is taken by sound.announcement_1"}}},
    {.name = "TwoFunctionsOnOneKey",
     .text = "[keys]\nwiper_up = 0\n",
     .faults = {{2, "keys.wiper_up: key 0 is taken by keys.atc_confirm"}}},
    {.name = "TwoFunctionsOnOneBeaconType",
     .text = "[beacons]\nspeed_check = 6\n",
     .faults = {{2, "beacons.speed_check: type 6 is taken by beacons.signal"}}},
    {.name = "FaultyValuesTakeNoIndex",
     .text = "[panel]\nwiper = abc\natc_code = 10\nbrake_lamp = 300\ncar_door_1 = 13\n",
     .faults = {{2, "panel.wiper: \"abc\" is not an integer or none"},
                {4, "panel.brake_lamp: 300 is not below array_size 256"}}},

    // Lines that are none of comment, header and setting.
    {.name = "NoEqualsSign", .text = "[panel]\nwiper 10\n", .faults = {{2, NotASetting}}},
    {.name = "NoName", .text = "[panel]\n= 10\n", .faults = {{2, NotASetting}}},
    {.name = "SpaceInsideName", .text = "[panel]\nwi per = 10\n", .faults = {{2, NotASetting}}},
    {.name = "UnclosedHeaderSkipsItsSettings", .text = "[panel\nwipr = 10\n", .faults = {{1, NotASetting}}},
    {.name = "TextAfterHeader", .text = "[panel] ; the panel\nwiper = 40\n", .faults = {{1, NotASetting}}},
    {.name = "EmptyHeader", .text = "[]\n", .faults = {{1, NotASetting}}},
    {.name = "NulInSetting", .text = "[panel]\nwiper = 40\0\n"s, .faults = {{2, NotASetting}}},
    {.name = "NulInComment", .text = "; a\0b\n[panel]\nwiper = 40\n"s, .faults = {{1, NotASetting}}},
    {.name = "ByteOrderMarkCut", .text = "\xEF\xBB\n[panel]\n", .faults = {{1, NotASetting}}},
    {.name = "ByteOrderMarkNotAtTheStart", .text = "\n\xEF\xBB\xBF[panel]\n", .faults = {{2, NotASetting}}},

    // The faults of the whole file and those of single lines, in line order.
    {.name = "FaultsInLineOrder",
     .text = "[panel]\nwiper = 300\nbad line\nwiper = 1\n[cab]\n[host]\narray_size = 256\n",
     .faults = {{2, "panel.wiper: 300 is not below array_size 256"},
                {3, NotASetting},
                {4, "panel.wiper: given twice (first on line 2)"},
                {5, "unknown section [cab]"}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Settings, RefusedSettings, ::testing::ValuesIn(FaultyFiles),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// Accepted files and the layouts they give.

struct AcceptedFile {
    const char* name;
    std::string text;
    Layout layout;
};

std::ostream& operator<<(std::ostream& out, const AcceptedFile& c) { return out << c.name; }

class AcceptedSettings : public ::testing::TestWithParam<AcceptedFile> {};

TEST_P(AcceptedSettings, GivesTheLayout) {
    const AcceptedFile& file = GetParam();
    const auto reading = Read(file.text);
    EXPECT_TRUE(reading->accepted);
    EXPECT_EQ(reading->faults.count, 0);
    for (int i = 0; i < reading->faults.count && i < MaxSettingsFaults; ++i) {
        ADD_FAILURE() << "line " << reading->faults.fault[i].line << ": " << reading->faults.fault[i].text;
    }
    EXPECT_EQ(reading->layout, file.layout);
}

Layout WiperOn(int32_t index) {
    Layout layout = BuiltInLayout();
    layout.panel[PanelWiper] = index;
    return layout;
}

// Every panel and sound output moved: a third of the panel's and a quarter of
// the sound's to none, the rest to indexes of the extended arrays, with the
// array size given last.
AcceptedFile EveryOutputMoved() {
    AcceptedFile file{.name = "EveryOutputMoved", .text = "[panel]\n", .layout = BuiltInLayout()};
    file.layout.arraySize = ExtendedArraySize;
    for (int output = 0; output < PanelOutputCount; ++output) {
        const int32_t index = output % 3 == 0 ? NoIndex : 1023 - output;
        file.text +=
            std::string(PanelMap[output].name) + " = " + (index == NoIndex ? "none" : std::to_string(index)) + "\n";
        file.layout.panel[output] = index;
    }
    file.text += "[sound]\n";
    for (int output = 0; output < SoundOutputCount; ++output) {
        const int32_t index = output % 4 == 1 ? NoIndex : 240 + output * 10;
        file.text +=
            std::string(SoundMap[output].name) + " = " + (index == NoIndex ? "none" : std::to_string(index)) + "\n";
        file.layout.sound[output] = index;
    }
    file.text += "[host]\narray_size = 1024\n";
    return file;
}

// clang-format off
const AcceptedFile AcceptedFiles[] = {
    {.name = "Empty", .text = "", .layout = BuiltInLayout()},
    {.name = "CommentsAndBlankLines",
     .text = "; cab settings\n  # none here\n\n \t \n;[panel]\n#wiper = 3\n",
     .layout = BuiltInLayout()},
    {.name = "HeadersOnly", .text = "[host]\n[panel]\n[sound]\n[keys]\n[beacons]\n", .layout = BuiltInLayout()},
    {.name = "ByteOrderMarkOnly", .text = "\xEF\xBB\xBF", .layout = BuiltInLayout()},
    {.name = "ByteOrderMark", .text = "\xEF\xBB\xBF[panel]\nwiper = 40\n", .layout = WiperOn(40)},
    {.name = "CrLfLineEnds", .text = "; moved\r\n\r\n[panel]\r\nwiper = 40\r\n", .layout = WiperOn(40)},
    {.name = "LastLineWithoutLineEnd", .text = "[panel]\nwiper = 40", .layout = WiperOn(40)},
    {.name = "LastLineEndingInCr", .text = "[panel]\r\nwiper = 40\r", .layout = WiperOn(40)},
    {.name = "SpacesAndTabsAround",
     .text = "  [ \tpanel  ]\t \n\t wiper\t=  40 \t\n",
     .layout = WiperOn(40)},
    {.name = "LeadingZeros", .text = "[panel]\nwiper = 0040\n", .layout = WiperOn(40)},
    {.name = "UpperCaseNamesAndNone",
     .text = "[PANEL]\nWiper = NONE\n[Keys]\nATC_CONFIRM = None\n",
     .layout = [] {
         Layout layout = WiperOn(NoIndex);
         layout.key[AtcConfirmFunction] = NoIndex;
         return layout;
     }()},
    {.name = "OpenBveStartCodesInAnyCase",
     .text = "[HOST]\nStart_Codes = OpenBVE\n",
     .layout = [] {
         Layout layout = BuiltInLayout();
         layout.startCodes = OpenBveStartCodes;
         return layout;
     }()},
    {.name = "BuiltInValuesGivenAgain",
     .text = "[host]\narray_size = 256\nstart_codes = bve4\n[panel]\nwiper = 10\n[keys]\natc_confirm = 0\n[beacons]\nsignal = 6\n",
     .layout = BuiltInLayout()},
    {.name = "OutputsSwapped",
     .text = "[panel]\nwiper = 3\natc_code = 10\n[sound]\nsignal_alarm = 1\nalarm_reset = 0\n",
     .layout = [] {
         Layout layout = WiperOn(3);
         layout.panel[PanelAtcCode] = 10;
         layout.sound[SignalAlarmSound] = 1;
         layout.sound[AlarmResetSound] = 0;
         return layout;
     }()},
    {.name = "IndexFreedByNone",
     .text = "[panel]\natc_code = none\nwiper = 3\n",
     .layout = [] {
         Layout layout = WiperOn(3);
         layout.panel[PanelAtcCode] = NoIndex;
         return layout;
     }()},
    {.name = "ManyOutputsOnNone",
     .text = "[panel]\ndark_0 = none\ndark_1 = none\ndark_2 = none\n",
     .layout = [] {
         Layout layout = BuiltInLayout();
         layout.panel[PanelDark0] = layout.panel[PanelDark1] = layout.panel[PanelDark2] = NoIndex;
         return layout;
     }()},
    {.name = "HighestIndexOfEachArraySize",
     .text = "[panel]\nwiper = 255\n[sound]\ncode_chime = 1023\n[host]\narray_size = 1024\n",
     .layout = [] {
         Layout layout = WiperOn(255);
         layout.arraySize = ExtendedArraySize;
         layout.sound[IndicationChimeSound] = 1023;
         return layout;
     }()},
    EveryOutputMoved(),
    {.name = "KeysAndBeaconsMoved",
     .text = "[keys]\natc_confirm = 7\nwiper_up = -0\nwiper_down = none\natc_switch = 15\n"
             "[beacons]\ncode_beacon_0 = 2147483647\ncode_beacon_1 = 0\ncode_beacon_2 = none\n"
             "speed_check = 100\nsignal = 5\n",
     .layout = [] {
         Layout layout = BuiltInLayout();
         layout.key[AtcConfirmFunction] = 7;
         layout.key[WiperUpFunction] = 0;
         layout.key[WiperDownFunction] = NoIndex;
         layout.key[AtcSwitchFunction] = 15;
         layout.beacon[CodeBeacon0Function] = 2147483647;
         layout.beacon[CodeBeacon1Function] = 0;
         layout.beacon[CodeBeacon2Function] = NoIndex;
         layout.beacon[SpeedCheckFunction] = 100;
         layout.beacon[SignalBeaconFunction] = 5;
         return layout;
     }()},
    {.name = "RepeatedSectionHeaders",
     .text = "[panel]\nwiper = 40\n[sound]\ncode_chime = 50\n[panel]\nbrake_lamp = 41\n[sound]\npower_buzzer = 51\n",
     .layout = [] {
         Layout layout = WiperOn(40);
         layout.panel[PanelBrakeLamp] = 41;
         layout.sound[IndicationChimeSound] = 50;
         layout.sound[PowerBuzzerSound] = 51;
         return layout;
     }()},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Settings, AcceptedSettings, ::testing::ValuesIn(AcceptedFiles),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// The limits: kept faults, the file size, the end of the text.

// Nineteen panel outputs above the array size (faults of the whole file),
// each after an unknown name (a fault of its line): the first sixteen in line
// order are kept, and all are counted.
TEST(SettingsLimits, KeepsTheFirstFaultsAndCountsAll) {
    std::string text = "[panel]\n";
    for (int output = 0; output < PanelOutputCount; ++output) {
        text += "unknown_" + std::to_string(output) + " = 1\n";
        text += std::string(PanelMap[output].name) + " = " + std::to_string(300 + output) + "\n";
    }
    const auto reading = Read(text);
    EXPECT_FALSE(reading->accepted);
    EXPECT_EQ(reading->layout, BuiltInLayout());
    ASSERT_EQ(reading->faults.count, 2 * PanelOutputCount);
    ExpectTerminatedTexts(reading->faults);
    for (int i = 0; i < MaxSettingsFaults; ++i) {
        const int output = i / 2;
        const SettingsFault& fault = reading->faults.fault[i];
        EXPECT_EQ(fault.line, 2 + i) << "fault " << i;
        const std::string expected = i % 2 == 0 ? "panel: unknown name \"unknown_" + std::to_string(output) + "\""
                                                : "panel." + std::string(PanelMap[output].name) + ": " +
                                                      std::to_string(300 + output) + " is not below array_size 256";
        EXPECT_EQ(fault.text, expected) << "fault " << i;
    }
}

// A file of `size` bytes that moves the wiper to 40, padded with a comment.
std::string FileOfSize(size_t size) {
    std::string text = "[panel]\nwiper = 40\n;";
    text += std::string(size - text.size() - 1, '-') + "\n";
    return text;
}

TEST(SettingsLimits, ReadsAFileOfTheLimit) {
    const std::string text = FileOfSize(SettingsFileLimit);
    ASSERT_EQ(text.size(), 65536U);
    const auto reading = Read(text);
    EXPECT_TRUE(reading->accepted);
    EXPECT_EQ(reading->faults.count, 0);
    EXPECT_EQ(reading->layout, WiperOn(40));
}

TEST(SettingsLimits, RefusesAFileOverTheLimit) {
    const auto reading = Read(FileOfSize(SettingsFileLimit + 1));
    EXPECT_FALSE(reading->accepted);
    EXPECT_EQ(reading->layout, BuiltInLayout());
    ASSERT_EQ(reading->faults.count, 1);
    EXPECT_EQ(reading->faults.fault[0].line, 0);
    EXPECT_STREQ(reading->faults.fault[0].text, "the file is larger than 65536 bytes");
}

// The text ends at `size`, whatever follows it in memory.
struct CutText {
    const char* name;
    std::string text;
    size_t size;
    Layout layout;
};

std::ostream& operator<<(std::ostream& out, const CutText& c) { return out << c.name; }

class SettingsCut : public ::testing::TestWithParam<CutText> {};

TEST_P(SettingsCut, ReadsNoFurtherThanTheSize) {
    const CutText& cut = GetParam();
    // The whole text in memory, the reader given only its first bytes.
    std::string text = cut.text;
    text.resize(cut.size);
    Layout layout = BuiltInLayout();
    SettingsFaults faults{};
    EXPECT_TRUE(ReadSettings(cut.text.data(), cut.size, layout, faults));
    EXPECT_EQ(faults.count, 0);
    EXPECT_EQ(layout, cut.layout);
    // And once more from a buffer of exactly that size.
    const auto reading = Read(text);
    EXPECT_TRUE(reading->accepted);
    EXPECT_EQ(reading->layout, cut.layout);
}

// clang-format off
const CutText CutTexts[] = {
    {.name = "InTheValue", .text = "[panel]\nwiper = 50\n", .size = 17, .layout = WiperOn(5)},
    {.name = "BeforeTheLineFeed", .text = "[panel]\nwiper = 12\n", .size = 18, .layout = WiperOn(12)},
    {.name = "BetweenCrAndLf", .text = "[panel]\r\nwiper = 12\r\n", .size = 20, .layout = WiperOn(12)},
    {.name = "BeforeAFaultyLine", .text = "[panel]\nwiper = 12\nbad line", .size = 19, .layout = WiperOn(12)},
    {.name = "AfterTheByteOrderMark", .text = "\xEF\xBB\xBF[cab]\n", .size = 3, .layout = BuiltInLayout()},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Settings, SettingsCut, ::testing::ValuesIn(CutTexts),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace cabatc
