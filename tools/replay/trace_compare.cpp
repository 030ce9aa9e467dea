// cabatc-trace-compare TRACE...: checks that traces of one call log, taken
// from different builds of the plug-in, agree (docs/trace.md).
//
// Every line must be identical, with one exception: the announcement that a
// door close plays depends on the calendar-time seed of the Initialize before
// it. Each trace records the seed window of every Initialize, so each trace's
// announcements are checked on their own against the generator recomputed
// from its own window; two traces may then differ only where one of them
// plays a checked announcement.
//
// With --layout FILE, the traces after the first come from runs under the
// layout of that settings file, the first from a run under the built-in
// layout: an output that the layout sets to none must show "none" in them,
// and is compared nowhere, its announcements checked nowhere either.
//
// The traces are read side by side, a line at a time: the memory that a
// comparison takes does not grow with the traces' length.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/host_layout.h"
#include "common/test_host.h"
#include "plugin_contract.h"
#include "replay/settings_input.h"
#include "replay/trace_layout.h"

namespace {

using cabatc::AnnouncementCount;
using cabatc::host::ExitBadInput;
using cabatc::host::ExitFault;
using cabatc::host::ExitOk;
namespace trace = cabatc::trace;
using Initialize = trace::InitializeLine;
using Elapse = trace::ElapseLine;

// A wider window means the clock jumped during the call; no trace needs it.
constexpr uint32_t MaxSeedWindow = 1000;

const std::string PlayOnce = std::to_string(cabatc::SoundPlayOnce);

// The word of an Elapse line that carries announcement k (0 to 8), and its sound index.
constexpr size_t AnnouncementWord(int k) {
    return static_cast<size_t>(Elapse::SoundValue(static_cast<cabatc::SoundOutput>(cabatc::AnnouncementSound + k)));
}
constexpr int AnnouncementIndex(int k) { return cabatc::SoundMap[cabatc::AnnouncementSound + k].index; }

struct TraceError {
    std::string message;
    int status = ExitFault;  // a trace that cannot be opened is ExitBadInput
};

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// One line of a trace that no trace of the replay comes near.
constexpr std::streamsize MaxLineLength = 1 << 16;

// A trace, read a line at a time with one line of lookahead, so that its
// last line (the end line) is known as such.
struct Trace {
    std::string path;
    std::ifstream in;
    std::string line;                // the line at `number`
    std::vector<std::string> words;  // its words
    size_t number = 0;               // counted from 0
    bool last = false;               // no line follows it
    long calls = 0;
    long frames = 0;
    long announcements = 0;                  // plays checked against a seed window
    const cabatc::Layout* layout = nullptr;  // the run's layout, if not the built-in one
    uint32_t unseen = 0;                     // bit k: announcement k is set to none

    explicit Trace(std::string file) : path(std::move(file)), in(path, std::ios::binary) {
        if (!in) {
            throw TraceError{path + ": cannot open the trace", ExitBadInput};
        }
        hasNext_ = Read(next_);
    }

    void RunsUnder(const cabatc::Layout& moved) {
        layout = &moved;
        for (int k = 0; k < AnnouncementCount; ++k) {
            if (moved.sound[cabatc::AnnouncementSound + k] == cabatc::NoIndex) {
                unseen |= 1U << static_cast<unsigned>(k);
            }
        }
    }

    // Moves to the next line; false when there is none.
    bool Advance() {
        if (!hasNext_) {
            return false;
        }
        number = lines_++;
        line.swap(next_);
        words = Words(line);
        hasNext_ = Read(next_);
        last = !hasNext_;
        return true;
    }

    size_t Lines() const { return lines_; }

    [[noreturn]] void Fail(size_t at, const std::string& what) const {
        throw TraceError{path + ": trace line " + std::to_string(at + 1) + ": " + what};
    }

private:
    bool Read(std::string& into) {
        static char buffer[MaxLineLength + 1];
        in.getline(buffer, MaxLineLength + 1);
        const std::streamsize got = in.gcount();
        if (got == 0 && in.fail()) {
            if (in.bad()) {
                throw TraceError{path + ": cannot read the trace", ExitBadInput};
            }
            return false;  // the end
        }
        if (in.fail() && !in.eof()) {
            Fail(lines_, "the line is longer than " + std::to_string(MaxLineLength) + " characters");
        }
        // The line end is counted when it was read.
        const std::streamsize length = in.eof() ? got : got - 1;
        into.assign(buffer, static_cast<size_t>(length));
        in.clear(in.eof() ? std::ios::eofbit : std::ios::goodbit);
        return true;
    }

    std::string next_;
    bool hasNext_ = false;
    size_t lines_ = 0;
};

// A channel list line as the replay writes it for this map.
std::vector<std::string> ChannelList(const char* name, const cabatc::Channel* map, int count) {
    std::vector<std::string> words{name};
    for (int i = 0; i < count; ++i) {
        words.push_back(std::to_string(map[i].index));
    }
    return words;
}

// The format line and the channel lists, at the trace's current line.
void CheckHeader(const Trace& trace) {
    const auto& w = trace.words;
    const std::vector<std::string> format{trace::FormatName, std::to_string(trace::FormatVersion)};
    if ((trace.number == trace::FormatLine && w != format) || (trace.last && trace.number < trace::FirstCallLine)) {
        throw TraceError{trace.path + ": not a " + format[0] + " trace of format " + format[1]};
    }
    // The word positions of an Elapse line follow from the plug-in's maps: a trace of
    // other maps is refused.
    if ((trace.number == trace::PanelIndexesLine &&
         w != ChannelList(trace::PanelIndexesName, cabatc::PanelMap, cabatc::PanelOutputCount)) ||
        (trace.number == trace::SoundIndexesLine &&
         w != ChannelList(trace::SoundIndexesName, cabatc::SoundMap, cabatc::SoundOutputCount))) {
        trace.Fail(trace::PanelIndexesLine, "the channel lists are not those of the plug-in's maps");
    }
}

// The end line, the trace's last.
void CheckEnd(Trace& trace) {
    using End = trace::EndLine;
    const auto& end = trace.words;
    if (end.size() != End::Words || end[End::Mark] != trace::EndMarkText ||
        end[End::CallsMark] != trace::CallsMarkText || end[End::FramesMark] != trace::FramesMarkText) {
        trace.Fail(trace.number, "the trace is incomplete (no end line)");
    }
    trace.calls = std::stol(end[End::Calls]);
    trace.frames = std::stol(end[End::Frames]);
}

uint32_t ParseUnsigned(const Trace& trace, size_t line, const std::string& word) {
    try {
        size_t used = 0;
        unsigned long value = std::stoul(word, &used);
        if (used == word.size() && value <= 0xFFFFFFFFUL) {
            return static_cast<uint32_t>(value);
        }
    } catch (const std::exception&) {
    }
    trace.Fail(line, "\"" + word + "\" is not a seed");
}

// The plug-in's generator and announcement choice, recomputed: one 32-bit
// state; a draw steps it and yields 15 bits, which scale to one of nine.
uint32_t Step(uint32_t state) { return cabatc::NextRandomState(state); }
int Announcement(uint32_t state) { return cabatc::AnnouncementChoice(cabatc::RandomDrawOf(state)); }

// Follows one trace: the generator states that its seed windows allow, and
// for each the announcements set since the last frame. A door close plays an
// announcement when it is the first close since the last door open or since
// the library was loaded.
class AnnouncementCheck {
public:
    // Takes the trace's current line: the header, a call, the end.
    void Take(Trace& trace) {
        if (trace.number == 0) {
            Reset();
            unseen_ = trace.unseen;
        }
        if (trace.number < trace::FirstCallLine) {
            CheckHeader(trace);
        }
        if (trace.last) {
            CheckEnd(trace);
        } else if (trace.number >= trace::FirstCallLine) {
            const size_t i = trace.number;
            const auto& w = trace.words;
            if (w.size() <= trace::CallNameWord) {
                trace.Fail(i, "a line without a call");
            }
            const std::string& call = w[trace::CallNameWord];
            if (call == "Reload") {
                Reset();
            } else if (call == "Load") {
                loaded_ = true;  // the library has read its settings file
            } else if (call == "Initialize") {
                if (w.size() != Initialize::Words || w[Initialize::SeedMark] != trace::SeedMarkText) {
                    trace.Fail(i, "an Initialize line without its seed window");
                }
                Reseed(trace, i, ParseUnsigned(trace, i, w[Initialize::SeedBefore]),
                       ParseUnsigned(trace, i, w[Initialize::SeedAfter]));
            } else if (call == "DoorOpen") {
                closedSinceOpen_ = false;
            } else if (call == "DoorClose") {
                for (Candidate& c : candidates_) {
                    c.state = Step(c.state);
                    if (!closedSinceOpen_) {
                        c.playing |= 1U << static_cast<unsigned>(Announcement(c.state));
                    }
                }
                closedSinceOpen_ = true;
            } else if (call == "Elapse") {
                Frame(trace, i);
                if (trace.layout != nullptr) {
                    OutputsSetToNone(trace, i);
                }
            }
        }
    }

private:
    struct Candidate {
        uint32_t state;
        uint32_t playing;  // bit k: announcement k set to play since the last frame
    };

    void Reset() {
        candidates_ = {{1U, 0U}};  // the generator's state before the first seeding
        closedSinceOpen_ = false;
        loaded_ = false;
        window_ = "the load-time state";
    }

    void Reseed(const Trace& trace, size_t line, uint32_t before, uint32_t after) {
        if (after - before > MaxSeedWindow) {
            trace.Fail(line, "the seed window is wider than " + std::to_string(MaxSeedWindow) + " seconds");
        }
        // Announcements set before Initialize are still pending.
        std::set<uint32_t> pending;
        for (const Candidate& c : candidates_) {
            pending.insert(c.playing);
        }
        candidates_.clear();
        for (uint32_t seed = before;; ++seed) {
            for (uint32_t playing : pending) {
                candidates_.push_back({seed, playing});
            }
            if (seed == after) {
                break;
            }
        }
        window_ = "seeds " + std::to_string(before) + " to " + std::to_string(after);
    }

    void Frame(Trace& trace, size_t line) {
        const auto& w = trace.words;
        if (w.size() != Elapse::Words || w[Elapse::ResultMark] != trace::ResultMarkText ||
            w[Elapse::PanelMark] != trace::PanelMarkText || w[Elapse::SoundMark] != trace::SoundMarkText) {
            trace.Fail(line, "an Elapse line that is not " + std::to_string(Elapse::Words) +
                                 " words with =, panel and sound in place");
        }
        uint32_t observed = 0;
        for (int k = 0; k < AnnouncementCount; ++k) {
            const size_t at = AnnouncementWord(k);
            if (w[at] == trace::NotPassed) {
                // No sound array in this frame: what was set is gone unseen.
                for (Candidate& c : candidates_) {
                    c.playing = 0;
                }
                return;
            }
            if (w[at] == PlayOnce) {
                observed |= 1U << static_cast<unsigned>(k);
                ++trace.announcements;
            }
        }
        std::vector<Candidate> kept;
        std::set<uint32_t> expected;
        const uint32_t unseen = loaded_ ? unseen_ : 0U;
        for (const Candidate& c : candidates_) {
            expected.insert(c.playing & ~unseen);
            if ((c.playing & ~unseen) == observed) {
                kept.push_back({c.state, 0U});
            }
        }
        if (kept.empty()) {
            std::string want;
            for (uint32_t playing : expected) {
                want.append(want.empty() ? "" : " or ").append(Set(playing));
            }
            trace.Fail(line, "announcements " + Set(observed) + " played, but " + window_ + " give " + want);
        }
        candidates_ = std::move(kept);
    }

    // Under a layout, from Load on, an output set to none shows "none" (or
    // "-" where its array was not passed), and only such an output does;
    // before Load the library runs the built-in layout.
    void OutputsSetToNone(const Trace& trace, size_t line) const {
        const auto& w = trace.words;
        auto check = [&](int at, int32_t index, const char* which, const char* name) {
            const std::string& word = w[static_cast<size_t>(at)];
            const bool none = loaded_ && index == cabatc::NoIndex;
            if (none && word != trace::NotInLayout && word != trace::NotPassed) {
                trace.Fail(line, std::string(which) + " output " + name + " is none in the layout, but shows " + word);
            }
            if (!none && word == trace::NotInLayout) {
                trace.Fail(line, std::string(which) + " output " + name + " shows none, but the layout in force " +
                                     "writes it");
            }
        };
        for (int output = 0; output < cabatc::PanelOutputCount; ++output) {
            check(Elapse::PanelValue(static_cast<cabatc::PanelOutput>(output)), trace.layout->panel[output], "panel",
                  cabatc::PanelMap[output].name);
        }
        for (int output = 0; output < cabatc::SoundOutputCount; ++output) {
            check(Elapse::SoundValue(static_cast<cabatc::SoundOutput>(output)), trace.layout->sound[output], "sound",
                  cabatc::SoundMap[output].name);
        }
    }

    static std::string Set(uint32_t playing) {
        std::ostringstream text;
        text << "{";
        const char* separator = "";
        for (int k = 0; k < AnnouncementCount; ++k) {
            if ((playing & (1U << static_cast<unsigned>(k))) != 0) {
                text << separator << AnnouncementIndex(k);
                separator = " ";
            }
        }
        text << "}";
        return text.str();
    }

    std::vector<Candidate> candidates_;
    uint32_t unseen_ = 0;  // announcements that the trace cannot show under its layout
    bool loaded_ = false;  // Load was called: the trace's layout is in force
    bool closedSinceOpen_ = false;
    std::string window_;
};

// Two lines agree when they are identical, when they are one Initialize with
// different seed windows, or one frame whose announcements differ only where
// one of the two plays a checked announcement. In a frame of `b`, an output
// that b's layout sets to none is left out if it shows "none".
bool Agree(const Trace& a, const Trace& b) {
    if (a.line == b.line) {
        return true;
    }
    const auto& wa = a.words;
    const auto& wb = b.words;
    constexpr size_t name = trace::CallNameWord;
    if (wa.size() != wb.size() || wa.size() <= name || wa[name] != wb[name]) {
        return false;
    }
    std::vector<bool> mayDiffer(wa.size(), false);
    if (wa[name] == "Initialize" && wa.size() == Initialize::Words) {
        mayDiffer[Initialize::SeedBefore] = mayDiffer[Initialize::SeedAfter] = true;
    } else if (wa[name] == "Elapse" && wa.size() == Elapse::Words) {
        for (int k = 0; k < AnnouncementCount; ++k) {
            const size_t at = AnnouncementWord(k);
            mayDiffer[at] = wa[at] == PlayOnce || wb[at] == PlayOnce;
        }
        if (b.layout != nullptr) {
            for (int output = 0; output < cabatc::PanelOutputCount; ++output) {
                const auto at = static_cast<size_t>(Elapse::PanelValue(static_cast<cabatc::PanelOutput>(output)));
                mayDiffer[at] =
                    mayDiffer[at] || (b.layout->panel[output] == cabatc::NoIndex && wb[at] == trace::NotInLayout);
            }
            for (int output = 0; output < cabatc::SoundOutputCount; ++output) {
                const auto at = static_cast<size_t>(Elapse::SoundValue(static_cast<cabatc::SoundOutput>(output)));
                mayDiffer[at] =
                    mayDiffer[at] || (b.layout->sound[output] == cabatc::NoIndex && wb[at] == trace::NotInLayout);
            }
        }
    }
    for (size_t i = 0; i < wa.size(); ++i) {
        if (wa[i] != wb[i] && !mayDiffer[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace {

using Traces = std::vector<std::unique_ptr<Trace>>;

// The traces and the settings file from the command line; an exit status
// when the command line ends the run (help, the version, a refused argument).
std::optional<int> ParseArguments(int argc, char** argv, std::vector<std::string>& paths, std::string& layoutPath) {
    CLI::App app{
        "Checks that traces of one call log agree, and each trace's announcements\n"
        "against the seed windows that it recorded."};
    app.add_option("traces", paths, "traces of the same log; the first is the reference")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("--layout", layoutPath,
                   "settings file under whose layout the traces after the first ran; the first\n"
                   "ran under the built-in layout. Outputs set to none are not compared.");
    app.set_version_flag("--version", "cabatc-trace-compare " CABATC_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help is no error; every refused argument is unusable input.
        return app.exit(error) == 0 ? ExitOk : ExitBadInput;
    }
    return std::nullopt;
}

// Each trace opened; those after the first run under `layout` when a settings
// file was given.
Traces OpenTraces(const std::vector<std::string>& paths, bool underLayout, const cabatc::Layout& layout) {
    Traces traces;
    for (const std::string& path : paths) {
        traces.push_back(std::make_unique<Trace>(path));
        if (underLayout && traces.size() > 1) {
            traces.back()->RunsUnder(layout);
        }
    }
    return traces;
}

// Reads the traces to their ends side by side and returns the number of
// lines that differ from the reference, the first ten of them told.
int CompareLines(const Traces& traces, std::vector<AnnouncementCheck>& checks) {
    const Trace& reference = *traces.front();
    int differing = 0;
    for (;;) {
        // Line by line, each trace checked on its own, then against the reference.
        std::vector<bool> here(traces.size(), false);
        bool any = false;
        for (size_t t = 0; t < traces.size(); ++t) {
            here[t] = traces[t]->Advance();
            if (here[t]) {
                checks[t].Take(*traces[t]);
                any = true;
            }
        }
        if (!any) {
            break;
        }
        for (size_t t = 1; t < traces.size(); ++t) {
            const Trace& other = *traces[t];
            if (here[0] && here[t] && !Agree(reference, other)) {
                if (++differing <= 10) {
                    std::cerr << other.path << ": trace line " << other.number + 1 << " differs from " << reference.path
                              << "\n  " << reference.line << "\n  " << other.line << "\n";
                }
            }
        }
    }
    return differing;
}

// A file with no trace line is refused; a trace of another length than the
// reference's is one more difference, told.
int CompareLengths(const Traces& traces) {
    for (const auto& trace : traces) {
        if (trace->Lines() == 0) {
            throw TraceError{trace->path + ": not a " + std::string(trace::FormatName) + " trace of format " +
                             std::to_string(trace::FormatVersion)};
        }
    }
    const Trace& reference = *traces.front();
    int differing = 0;
    for (size_t t = 1; t < traces.size(); ++t) {
        const Trace& other = *traces[t];
        if (other.Lines() != reference.Lines()) {
            std::cerr << other.path << ": " << other.Lines() << " lines, but " << reference.path << " has "
                      << reference.Lines() << "\n";
            ++differing;
        }
    }
    return differing;
}

void PrintAgreement(const Traces& traces) {
    const Trace& reference = *traces.front();
    std::cout << traces.size() << " traces agree: " << reference.calls << " calls, " << reference.frames
              << " frames each; announcements checked against their seed"
              << " windows:";
    for (const auto& trace : traces) {
        std::cout << " " << trace->announcements;
    }
    std::cout << "\n";
}

int Run(int argc, char** argv) {
    std::vector<std::string> paths;
    std::string layoutPath;
    if (const std::optional<int> status = ParseArguments(argc, argv, paths, layoutPath)) {
        return *status;
    }

    static cabatc::Layout layout;
    if (!layoutPath.empty() && !cabatc::replay::ReadSettingsFile(layoutPath.c_str(), layout, stderr)) {
        return ExitBadInput;
    }
    try {
        const Traces traces = OpenTraces(paths, !layoutPath.empty(), layout);
        std::vector<AnnouncementCheck> checks(paths.size());
        int differing = CompareLines(traces, checks);
        differing += CompareLengths(traces);
        if (differing > 0) {
            std::cerr << differing << " differences\n";
            return ExitFault;
        }
        PrintAgreement(traces);
    } catch (const TraceError& error) {
        std::cerr << error.message << "\n";
        return error.status;
    } catch (const std::exception& error) {
        std::cerr << "malformed trace: " << error.what() << "\n";
        return ExitFault;
    }
    return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fputs(error.what(), stderr);
        std::fputs("\n", stderr);
    } catch (...) {
        std::fputs("cabatc-trace-compare: unexpected failure\n", stderr);
    }
    return ExitFault;
}
