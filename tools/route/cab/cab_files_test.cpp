// The readers of a train's cab files: what each form gives of the plug-in's
// panel elements and sounds, the warnings for what is read past, and the
// refusals. Files as short as a line stay readable after the reader is done
// with its text (its lines are views into it).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "route/cab/panel_file.h"
#include "route/cab/plugin_files.h"
#include "route/cab/sound_file.h"
#include "route/route_file.h"  // RouteError

namespace cabatc::route::cab {
namespace {

// ---- panels: the elements shown, in both forms and panel.animated

struct PanelCase {
    const char* name;
    std::string bytes;
    bool animated;                      // read as panel.animated
    std::vector<std::string> uses;      // "INDEX@LINE: written"
    std::vector<std::string> warnings;  // messages
    friend void PrintTo(const PanelCase& row, std::ostream* os) { *os << row.name; }
};

class Panels : public testing::TestWithParam<PanelCase> {};

TEST_P(Panels, ShowThePluginsElements) {
    const PanelCase& row = GetParam();
    std::vector<PanelUse> uses;
    Warnings warnings;
    if (row.animated) {
        AnimatedFile file = ParseAnimatedFile(row.bytes, "t/panel.animated");
        uses = file.uses;
        warnings = file.warnings;
    } else {
        PanelFile file = ParsePanelFile(row.bytes, "t/panel.txt");
        uses = file.uses;
        warnings = file.warnings;
    }
    std::vector<std::string> shown;
    shown.reserve(uses.size());
    for (const PanelUse& use : uses) {
        shown.push_back(std::to_string(use.index) + "@" + std::to_string(use.line) + ": " + use.written);
    }
    std::vector<std::string> said;
    for (const auto& warning : warnings.kept) {
        said.push_back(warning.Message());
    }
    EXPECT_EQ(shown, row.uses);
    EXPECT_EQ(said, row.warnings);
}

// A panel.animated of one line of a megabyte: read in one pass however the
// line repeats the function, and every use and warning quotes at most 40
// characters of it.
struct LongLineCase {
    const char* name;
    std::string line;
    size_t uses;
    size_t warnings;
    friend void PrintTo(const LongLineCase& row, std::ostream* os) { *os << row.name; }
};

class LongAnimatedLines : public testing::TestWithParam<LongLineCase> {};

std::string Repeated(std::string_view text, size_t bytes) {
    std::string out;
    out.reserve(bytes + text.size());
    while (out.size() < bytes) {
        out += text;
    }
    return out;
}

TEST_P(LongAnimatedLines, AreScannedOnceAndQuotedShort) {
    const LongLineCase& row = GetParam();
    const auto started = std::chrono::steady_clock::now();
    const AnimatedFile file = ParseAnimatedFile("[Object]\nStateFunction = " + row.line + "\n", "t/panel.animated");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 5.0) << "the line is scanned over and over";
    EXPECT_EQ(file.uses.size(), row.uses);
    EXPECT_EQ(file.warnings.kept.size() + static_cast<size_t>(file.warnings.dropped), row.warnings);
    for (const PanelUse& use : file.uses) {
        EXPECT_LE(use.written.size(), 43U) << use.written.substr(0, 80);
    }
    for (const auto& warning : file.warnings.kept) {
        EXPECT_LE(warning.text.size(), 200U) << warning.text.substr(0, 80);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Animated, LongAnimatedLines,
    testing::Values(
        // Each occurrence reaches to the one ']' at the end: only the last is a plain index.
        LongLineCase{"OpenBracketsClosedOnce", Repeated("pluginstate[", 1 << 20) + "1]", 1, 87381},
        LongLineCase{"OpenBracketsNeverClosed", Repeated("pluginstate[", 1 << 20), 0, 87382},
        LongLineCase{"SpacesBeforeTheBracket", "pluginstate" + std::string(1 << 20, ' ') + "[3]", 1, 0},
        LongLineCase{"PostfixWithoutOperands", Repeated("pluginstate", 1 << 20), 0, 95326},
        LongLineCase{"ManyPlainUses", Repeated("pluginstate[7] + ", 1 << 20), 61681, 0}),
    [](const testing::TestParamInfo<LongLineCase>& row) { return std::string(row.param.name); });
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Forms, Panels,
    testing::Values(
        PanelCase{"ShortPanel2", "Subject=ats5", false, {"5@1: Subject = ats5"}, {}},
        PanelCase{"DigitsAndAtc", "[A]\nsubject = ATS12d1 ; tens\n[B]\nSubject = atc\nSubject = kmph\n", false,
                  {"12@2: Subject = ATS12d1", "271@4: Subject = atc"}, {}},
        PanelCase{"Bve5Header", "BveTs Instrument Panel 2.01\n# ats99 in a comment\n[PilotLamp]\nSubject = ats7\n", false,
                  {"7@4: Subject = ats7"}, {}},
        PanelCase{"Bve5ShiftJis", "BveTs Instrument Panel 2.01:shift_jis\n; \x83\x65\nSubject = ats8\n", false,
                  {"8@3: Subject = ats8"}, {}},
        PanelCase{"NotAnIndex", "Subject = ats1x\nSubject = ats99999999999\nLamp\n", false, {},
                  {"t/panel.txt:1: Subject = ats1x is no element of the plug-in's panel (atsN, with N from 0, or atsNdK "
                   "for a digit)",
                   "t/panel.txt:2: Subject = ats99999999999 is no element of the plug-in's panel (atsN, with N from 0, "
                   "or atsNdK for a digit)",
                   "t/panel.txt:3: 'Lamp' is neither a [section] nor Key = value"}},
        // Within a typo of a section or of a key this reader takes; the simulator's own are read past.
        PanelCase{"NearlyKnown",
                  "BveTs Instrument Panel 2.01\n[PilotLmp]\nSubjet = ats7\nLocation = 1, 2\n[Needle]\nSubject = ats8\n",
                  false, {"8@6: Subject = ats8"},
                  {"t/panel.txt:2: unknown section [PilotLmp] (did you mean PilotLamp?)",
                   "t/panel.txt:3: unknown key Subjet (did you mean Subject?): read past"}},
        PanelCase{"ShortAnimated", "a=pluginstate[3]", true, {"3@1: pluginstate[3]"}, {}},
        PanelCase{"AnimatedFunctions",
                  "[Object]\nStateFunction = PluginState [4] ; lamp\nRotateZFunction = pluginstate[10] / 400 * "
                  "pluginstate[11]\nStateFunction = pluginstate[a]\n",
                  true, {"4@2: PluginState [4]", "10@3: pluginstate[10]", "11@3: pluginstate[11]"},
                  {"t/panel.animated:4: pluginstate[a]: the element is not a plain index, so it is not checked"}},
        PanelCase{"AnimatedPostfix", "StateFunctionRPN = 12 pluginstate\nStateFunctionRPN = 3 2 + pluginstate\n", true,
                  {"12@1: 12 pluginstate"},
                  {"t/panel.animated:2: pluginstate without [N] or a plain N before it: the element it shows cannot "
                   "be told"}}),
    [](const testing::TestParamInfo<PanelCase>& row) { return std::string(row.param.name); });
// clang-format on

// ---- sounds: [Ats] in both forms

struct SoundCase {
    const char* name;
    std::string bytes;
    CabForm form;
    std::vector<std::string> entries;  // "INDEX@LINE: written -> path"
    std::vector<std::string> warnings;
    friend void PrintTo(const SoundCase& row, std::ostream* os) { *os << row.name; }
};

class Sounds : public testing::TestWithParam<SoundCase> {};

TEST_P(Sounds, GiveTheFilesOfAts) {
    const SoundCase& row = GetParam();
    const SoundFile file = ParseSoundFile(row.bytes, "t/sound.cfg");
    std::vector<std::string> entries;
    entries.reserve(file.ats.size());
    for (const SoundEntry& entry : file.ats) {
        entries.push_back(std::to_string(entry.index) + "@" + std::to_string(entry.line) + ": " + entry.written +
                          " -> " + entry.path);
    }
    std::vector<std::string> said;
    for (const auto& warning : file.warnings.kept) {
        said.push_back(warning.Message());
    }
    EXPECT_EQ(file.form, row.form);
    EXPECT_EQ(entries, row.entries);
    EXPECT_EQ(said, row.warnings);
}

// A list of 200,000 sounds, and each index given twice: read in a pass
// (each entry searched for among the earlier ones took 13 s), the second
// file of an index in force.
TEST(LongSoundLists, AreReadInOnePass) {
    constexpr int Count = 200000;
    std::string text = "Version 1.0\n[Ats]\n";
    for (int i = 0; i < Count; ++i) {
        text += std::to_string(i) + " = a.wav\n";
    }
    text += "7 = b.wav\n";
    const auto started = std::chrono::steady_clock::now();
    const SoundFile file = ParseSoundFile(text, "t/sound.cfg");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 5.0);
    ASSERT_EQ(file.ats.size(), static_cast<size_t>(Count));
    EXPECT_EQ(file.ats[7].written, "b.wav");
    ASSERT_EQ(file.warnings.kept.size(), 1U);
    EXPECT_EQ(file.warnings.kept[0].Message(), "t/sound.cfg:" + std::to_string(Count + 3) +
                                                   ": sound 7 is given again (first on line 10): this one counts");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Forms, Sounds,
    testing::Values(
        SoundCase{"SoundCfg", "Version 1.0\n[run]\n0 = run.wav\n[ATS]\n2 = Ats\\chime.wav\n", CabForm::OpenBve,
                  {"2@5: Ats\\chime.wav -> t/Ats/chime.wav"}, {}},
        SoundCase{"Bve5", "BveTs Vehicle Sound 3.01\n# [Ats]\n[Ats]\n0 = a.wav ; bell\n", CabForm::Bve5,
                  {"0@4: a.wav -> t/a.wav"}, {}},
        // 表 is 0x95 0x5C in Shift_JIS: its second byte is no folder's end.
        SoundCase{"ShiftJisSoundCfg", "Version 1.0\n[Ats]\n1 = \x95\x5C.wav\n", CabForm::OpenBve,
                  {"1@3: \xE8\xA1\xA8.wav -> t/\xE8\xA1\xA8.wav"}, {}},
        SoundCase{"Bve5AtsMisspelt", "BveTs Vehicle Sound 3.01\n[Atc]\n0 = a.wav\n[Run]\n0 = run.wav\n", CabForm::Bve5, {},
                  {"t/sound.cfg:2: unknown section [Atc] (did you mean Ats?): its sounds are read past"}},
        SoundCase{"WithoutVersion", "[Ats]\n3=b.wav", CabForm::OpenBve, {"3@2: b.wav -> t/b.wav"},
                  {"t/sound.cfg:1: a sound.cfg begins with 'Version 1.0' (and a BVE 5/6 sound file with 'BveTs "
                   "Vehicle Sound 3.01'): read as a sound.cfg"}},
        SoundCase{"AgainAndAmiss", "Version 1.0\n[Ats]\n3 = a.wav\nx = b.wav\n4 =\n3 = c.wav\n", CabForm::OpenBve,
                  {"3@6: c.wav -> t/c.wav"},
                  {"t/sound.cfg:4: 'x = b.wav' in [Ats] is not N = file, N an index from 0",
                   "t/sound.cfg:5: sound 4 names no file",
                   "t/sound.cfg:6: sound 3 is given again (first on line 3): this one counts"}}),
    [](const testing::TestParamInfo<SoundCase>& row) { return std::string(row.param.name); });
// clang-format on

// ---- ats.cfg and a multiplexer's list

TEST(AtsConfig, NamesThePluginOnItsFirstLine) {
    const NamedPath plugin = ParseAtsConfig("\xEF\xBB\xBF\n  Ats\\cabatc32.dll  \r\nother.dll\n", "t/ats.cfg");
    EXPECT_EQ(plugin.written, "Ats\\cabatc32.dll");
    EXPECT_EQ(plugin.path, "t/Ats/cabatc32.dll");
    EXPECT_EQ(plugin.line, 2);
}

TEST(AtsConfig, ThatNamesNothingIsRefused) {
    try {
        ParseAtsConfig("\n  \n", "t/ats.cfg");
        FAIL() << "read without an error";
    } catch (const RouteError& error) {
        EXPECT_STREQ(error.what(),
                     "t/ats.cfg:1: names no plug-in: ats.cfg is one line, the plug-in's path relative "
                     "to the train folder");
    }
}

TEST(PluginList, LeavesOutCommentLinesOnly) {
    const PluginList list = ParsePluginList("# first\n; second\n a;b.dll \n\nc#.dll\n", "t/list.txt");
    ASSERT_EQ(list.plugins.size(), 2U);
    EXPECT_EQ(list.plugins[0].written, "a;b.dll");
    EXPECT_EQ(list.plugins[0].line, 3);
    EXPECT_EQ(list.plugins[1].path, "t/c#.dll");
    EXPECT_EQ(list.plugins[1].line, 5);
}

}  // namespace
}  // namespace cabatc::route::cab
