// cabatc-trace-compare TRACE...: checks that traces of one call log, taken
// from different builds of the plug-in, agree (docs/trace.md).
//
// Every line must be identical, with one exception: the announcement that a
// door close plays depends on the calendar-time seed of the Initialize before
// it. Each trace records the seed window of every Initialize, so each trace's
// announcements are checked on their own against the generator recomputed
// from its own window; two traces may then differ only where one of them
// plays a checked announcement.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int AnnouncementCount = 9;
constexpr int AnnouncementIndex0 = 200;
constexpr int SoundPlayOnce = 1;
// A wider window means the clock jumped during the call; no trace needs it.
constexpr uint32_t MaxSeedWindow = 1000;

struct TraceError {
    std::string message;
};

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

struct Trace {
    std::string path;
    std::vector<std::string> lines;
    std::vector<std::vector<std::string>> words;
    // Word positions, within an Elapse line, of announcements 0 to 8.
    std::vector<size_t> announcementWords;
    long calls = 0;
    long frames = 0;
    long announcements = 0;  // plays checked against a seed window

    [[noreturn]] void Fail(size_t line, const std::string& what) const {
        throw TraceError{path + ": trace line " + std::to_string(line + 1) + ": " + what};
    }
};

Trace ReadTrace(const std::string& path) {
    Trace trace;
    trace.path = path;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw TraceError{path + ": cannot open the trace"};
    }
    for (std::string line; std::getline(in, line);) {
        trace.words.push_back(Words(line));
        trace.lines.push_back(std::move(line));
    }
    const auto& w = trace.words;
    if (w.size() < 4 || w[0] != std::vector<std::string>{"cabatc-trace", "1"}) {
        throw TraceError{path + ": not a cabatc trace of format 1"};
    }
    if (w[1].empty() || w[1][0] != "panel-indexes" || w[2].empty() || w[2][0] != "sound-indexes") {
        trace.Fail(1, "the channel lists are missing");
    }
    const auto& end = w.back();
    if (end.size() != 5 || end[0] != "end" || end[1] != "calls" || end[3] != "frames") {
        trace.Fail(w.size() - 1, "the trace is incomplete (no end line)");
    }
    trace.calls = std::stol(end[2]);
    trace.frames = std::stol(end[4]);
    // An Elapse line: LINE Elapse SPEED TIME BC = 4 handles, panel, values, sound, values.
    size_t panelCount = w[1].size() - 1;
    size_t soundWord0 = 2 + 3 + 5 + 1 + panelCount + 1;
    trace.announcementWords.assign(AnnouncementCount, 0);
    int found = 0;
    for (size_t i = 1; i < w[2].size(); ++i) {
        int index = std::stoi(w[2][i]);
        if (index >= AnnouncementIndex0 && index < AnnouncementIndex0 + AnnouncementCount) {
            trace.announcementWords[static_cast<size_t>(index - AnnouncementIndex0)] =
                soundWord0 + i - 1;
            ++found;
        }
    }
    if (found != AnnouncementCount) {
        trace.Fail(2, "the sound channel list lacks announcements");
    }
    return trace;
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
uint32_t Step(uint32_t state) { return state * 214013U + 2531011U; }
int Announcement(uint32_t state) {
    int r = static_cast<int>((state >> 16U) & 0x7FFFU);
    return static_cast<int>(r / 32768.0 * 9.0);
}

// Follows one trace: the generator states that its seed windows allow, and
// for each the announcements set since the last frame. A door close plays an
// announcement when it is the first close since the last door open or since
// the library was loaded.
class AnnouncementCheck {
public:
    void Check(Trace& trace) {
        Reset();
        for (size_t i = 3; i + 1 < trace.words.size(); ++i) {
            const auto& w = trace.words[i];
            if (w.size() < 2) {
                trace.Fail(i, "a line without a call");
            }
            const std::string& call = w[1];
            if (call == "Reload") {
                Reset();
            } else if (call == "Initialize") {
                if (w.size() != 6 || w[3] != "seed") {
                    trace.Fail(i, "an Initialize line without its seed window");
                }
                Reseed(trace, i, ParseUnsigned(trace, i, w[4]), ParseUnsigned(trace, i, w[5]));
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
        window_ = "the load-time state";
    }

    void Reseed(const Trace& trace, size_t line, uint32_t before, uint32_t after) {
        if (after - before > MaxSeedWindow) {
            trace.Fail(line, "the seed window is wider than " + std::to_string(MaxSeedWindow) +
                                 " seconds");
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
        const auto& w = trace.words[line];
        uint32_t observed = 0;
        for (int k = 0; k < AnnouncementCount; ++k) {
            size_t at = trace.announcementWords[static_cast<size_t>(k)];
            if (at >= w.size()) {
                trace.Fail(line, "an Elapse line without its sound values");
            }
            if (w[at] == "-") {
                // No sound array in this frame: what was set is gone unseen.
                for (Candidate& c : candidates_) {
                    c.playing = 0;
                }
                return;
            }
            if (w[at] == std::to_string(SoundPlayOnce)) {
                observed |= 1U << static_cast<unsigned>(k);
                ++trace.announcements;
            }
        }
        std::vector<Candidate> kept;
        std::set<uint32_t> expected;
        for (const Candidate& c : candidates_) {
            expected.insert(c.playing);
            if (c.playing == observed) {
                kept.push_back({c.state, 0U});
            }
        }
        if (kept.empty()) {
            std::string want;
            for (uint32_t playing : expected) {
                want.append(want.empty() ? "" : " or ").append(Set(playing));
            }
            trace.Fail(line, "announcements " + Set(observed) + " played, but " + window_ +
                                 " give " + want);
        }
        candidates_ = std::move(kept);
    }

    static std::string Set(uint32_t playing) {
        std::ostringstream text;
        text << "{";
        const char* separator = "";
        for (int k = 0; k < AnnouncementCount; ++k) {
            if ((playing & (1U << static_cast<unsigned>(k))) != 0) {
                text << separator << AnnouncementIndex0 + k;
                separator = " ";
            }
        }
        text << "}";
        return text.str();
    }

    std::vector<Candidate> candidates_;
    bool closedSinceOpen_ = false;
    std::string window_;
};

// Two lines agree when they are identical, when they are one Initialize with
// different seed windows, or one frame whose announcements differ only where
// one of the two plays a checked announcement.
bool Agree(const Trace& a, const Trace& b, size_t line) {
    if (a.lines[line] == b.lines[line]) {
        return true;
    }
    const auto& wa = a.words[line];
    const auto& wb = b.words[line];
    if (wa.size() != wb.size() || wa.size() < 2 || wa[1] != wb[1]) {
        return false;
    }
    std::vector<bool> mayDiffer(wa.size(), false);
    if (wa[1] == "Initialize" && wa.size() == 6) {
        mayDiffer[4] = mayDiffer[5] = true;
    } else if (wa[1] == "Elapse") {
        for (size_t at : a.announcementWords) {
            const std::string played = std::to_string(SoundPlayOnce);
            mayDiffer[at] = at < wa.size() && (wa[at] == played || wb[at] == played);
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

int Run(int argc, char** argv) {
    CLI::App app{
        "Checks that traces of one call log agree, and each trace's announcements\n"
        "against the seed windows that it recorded."};
    std::vector<std::string> paths;
    app.add_option("traces", paths, "traces of the same log; the first is the reference")
        ->required()
        ->check(CLI::ExistingFile);
    CLI11_PARSE(app, argc, argv);

    try {
        std::vector<Trace> traces;
        for (const std::string& path : paths) {
            traces.push_back(ReadTrace(path));
            AnnouncementCheck{}.Check(traces.back());
        }
        const Trace& reference = traces.front();
        int differing = 0;
        for (size_t t = 1; t < traces.size(); ++t) {
            const Trace& other = traces[t];
            if (other.lines.size() != reference.lines.size()) {
                std::cerr << other.path << ": " << other.lines.size() << " lines, but "
                          << reference.path << " has " << reference.lines.size() << "\n";
                ++differing;
            }
            size_t common = std::min(other.lines.size(), reference.lines.size());
            for (size_t i = 0; i < common; ++i) {
                if (!Agree(reference, other, i)) {
                    if (++differing <= 10) {
                        std::cerr << other.path << ": trace line " << i + 1 << " differs from "
                                  << reference.path << "\n  " << reference.lines[i] << "\n  "
                                  << other.lines[i] << "\n";
                    }
                }
            }
        }
        if (differing > 0) {
            std::cerr << differing << " differences\n";
            return 1;
        }
        std::cout << traces.size() << " traces agree: " << reference.calls << " calls, "
                  << reference.frames << " frames each; announcements checked against their seed"
                  << " windows:";
        for (const Trace& trace : traces) {
            std::cout << " " << trace.announcements;
        }
        std::cout << "\n";
    } catch (const TraceError& error) {
        std::cerr << error.message << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "malformed trace: " << error.what() << "\n";
        return 1;
    }
    return 0;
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
    return 1;
}
