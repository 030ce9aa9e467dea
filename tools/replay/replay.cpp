// cabatc-replay LIBRARY LOG [--out TRACE] [--settings FILE | --layout FILE]
//     [--timeout SECONDS]:
// performs a call log against a plug-in library as the simulator would and
// writes a trace of everything the library returned (docs/call-log.md,
// docs/trace.md).
//
// Here the command line and the calls; beside it the log reader
// (call_log.cpp), the host's guarded arrays (guarded_array.cpp), the i686
// calling-convention check (checked_call.cpp), the partial trace and the
// watch over crashes and hangs (call_guard.cpp), the trace's layout
// (trace_layout.h), which cabatc-trace-compare reads by, and the settings
// file's reading and the translation of keys and beacon types
// (common/host_layout.h).
//
// One source for three hosts: the native one (dlopen), and Windows hosts for
// i686 and x86-64 built for the Microsoft ABI against msvcrt.dll alone. Those
// have no C++ standard library, so only C runtime functions and language
// features are used in all of these units; under Windows the C headers are the
// declarations in msvcrt-include/.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "common/host_layout.h"
#include "common/plugin_api.h"
#include "common/test_host.h"
#include "plugin_contract.h"
#include "replay/call_guard.h"
#include "replay/call_log.h"
#include "replay/checked_call.h"
#include "replay/guarded_array.h"
#include "replay/trace_layout.h"

namespace {

using cabatc::BeaconData;
using cabatc::Channel;
using cabatc::HandleCommand;
using SettingsLayout = cabatc::Layout;
using cabatc::NoIndex;
using cabatc::PanelMap;
using cabatc::PanelOutput;
using cabatc::PanelOutputCount;
using cabatc::SoundMap;
using cabatc::SoundOutput;
using cabatc::SoundOutputCount;
using cabatc::VehicleSpec;
using cabatc::VehicleState;
using cabatc::host::ExitBadInput;
using cabatc::host::ExitFault;
using cabatc::host::ExitOk;
using cabatc::host::FloatFromBits;
using cabatc::host::ReadHostSettings;
using cabatc::host::TranslateBeaconType;
using cabatc::host::TranslateKey;
using cabatc::host::PluginApi;
using cabatc::host::PluginLibrary;
using cabatc::replay::Call;
using cabatc::replay::CallKind;
using cabatc::replay::CheckedCall;
using cabatc::replay::CreatePartial;
using cabatc::replay::DefaultTimeoutSeconds;
using cabatc::replay::EnterCall;
using cabatc::replay::FinishPartial;
using cabatc::replay::LeaveCall;
using cabatc::replay::MaxTimeoutSeconds;
using cabatc::replay::OutputIsUsable;
using cabatc::replay::StartGuard;
using cabatc::replay::GuardedArray;
using cabatc::replay::LogPosition;
using cabatc::replay::LogReader;
using cabatc::replay::NullPanel;
using cabatc::replay::NullSound;
namespace trace = cabatc::trace;

// One line of the trace, set word by word at the positions of trace_layout.h
// and written when complete: a word left out or set twice stops the host.
class TraceLine {
public:
    explicit TraceLine(int words) : count_(words) {
        if (words > trace::MaxWords) {
            __builtin_trap();
        }
    }
    // A call line starts with the log's line number and the call's name.
    TraceLine(int words, int logLine, const char* name) : TraceLine(words) {
        Number(trace::LineNumberWord, logLine);
        Text(trace::CallNameWord, name);
    }

    void Text(int at, const char* text) { Set(at, {Form::Text, 0, text}); }
    void Number(int at, int32_t value) { Set(at, {Form::Number, value, nullptr}); }
    void Unsigned(int at, uint32_t value) {
        Set(at, {Form::Unsigned, static_cast<int32_t>(value), nullptr});
    }
    void FloatBits(int at, int32_t bits) { Set(at, {Form::FloatBits, bits, nullptr}); }

    void Write(FILE* out) const {
        for (int i = 0; i < count_; ++i) {
            const Word& word = words_[i];
            const char* separator = i == 0 ? "" : " ";
            switch (word.form) {
                case Form::Unset:
                    __builtin_trap();
                case Form::Text:
                    fprintf(out, "%s%s", separator, word.text);
                    break;
                case Form::Number:
                    fprintf(out, "%s%d", separator, word.value);
                    break;
                case Form::Unsigned:
                    fprintf(out, "%s%u", separator, static_cast<uint32_t>(word.value));
                    break;
                case Form::FloatBits:
                    fprintf(out, "%s0x%08x", separator, static_cast<uint32_t>(word.value));
                    break;
            }
        }
        fputs("\n", out);
    }

private:
    enum class Form : uint8_t { Unset, Text, Number, Unsigned, FloatBits };
    struct Word {
        Form form;
        int32_t value;
        const char* text;
    };

    void Set(int at, Word word) {
        if (at < 0 || at >= count_ || words_[at].form != Form::Unset) {
            __builtin_trap();
        }
        words_[at] = word;
    }

    Word words_[trace::MaxWords] = {};
    int count_;
};

constexpr SettingsLayout BuiltInLayout = cabatc::BuiltInLayout();

// The host's arrays. Static storage keeps the host's stack small (the
// Windows hosts link no stack probes).
GuardedArray PanelArray;
GuardedArray SoundArray;

class Host {
public:
    // The library runs `layout` (its arrays, its outputs' indexes, its keys
    // and beacon types) from its first Load on, having read its settings
    // file there; until then the built-in layout.
    Host(const char* logPath, FILE* trace, const SettingsLayout& layout)
        : logPath_(logPath), trace_(trace), layout_(layout) {
        Apply(BuiltInLayout);
    }

    bool Open(const char* libraryPath) {
        libraryPath_ = libraryPath;
        Apply(BuiltInLayout);  // a library just loaded has not read its file
        const char* missing = nullptr;
        if (library_.Open(libraryPath, &missing)) {
            return true;
        }
        if (missing != nullptr) {
            fprintf(stderr, "cabatc-replay: %s: the library has no export named %s\n",
                    libraryPath, missing);
        } else {
#ifdef _WIN32
            fprintf(stderr, "cabatc-replay: %s: cannot load the library (error %u)\n",
                    libraryPath, static_cast<unsigned>(GetLastError()));
#else
            fprintf(stderr, "cabatc-replay: %s: cannot load the library: %s\n", libraryPath,
                    dlerror());
#endif
        }
        return false;
    }

    // Performs one call and writes its trace line; returns an exit status
    // when the run must stop, else ExitOk.
    int Perform(const Call& call, int line) {
        line_ = line;
        const PluginApi& api = library_.Api();
        const int32_t* a = call.arguments;
        const char* name = call.syntax->name;
        switch (call.syntax->kind) {
            case CallKind::Load:
                Checked(name, api.Load);
                Apply(layout_);
                break;
            case CallKind::Dispose:
                Checked(name, api.Dispose);
                break;
            case CallKind::GetPluginVersion: {
                using Layout = trace::VersionLine;
                TraceLine out(Layout::Words, line, name);
                out.Text(Layout::ResultMark, trace::ResultMarkText);
                out.Number(Layout::Version, Checked(name, api.GetPluginVersion));
                out.Write(trace_);
                return Status();
            }
            case CallKind::SetVehicleSpec: {
                using Layout = trace::VehicleSpecLine;
                Checked(name, api.SetVehicleSpec, VehicleSpec{a[0], {a[1], a[2], a[3], a[4]}});
                TraceLine out(Layout::Words, line, name);
                for (int i = 0; i < Layout::Fields; ++i) {
                    out.Number(Layout::FirstField + i, a[i]);
                }
                out.Write(trace_);
                return Status();
            }
            case CallKind::Initialize: {
                using Layout = trace::InitializeLine;
                // The plug-in seeds its generator from the calendar time that
                // it reads during the call: record the window around it.
                uint32_t before = static_cast<uint32_t>(time(nullptr));
                Checked(name, api.Initialize, a[0]);
                uint32_t after = static_cast<uint32_t>(time(nullptr));
                TraceLine out(Layout::Words, line, name);
                out.Number(Layout::StartCode, a[0]);
                out.Text(Layout::SeedMark, trace::SeedMarkText);
                out.Unsigned(Layout::SeedBefore, before);
                out.Unsigned(Layout::SeedAfter, after);
                out.Write(trace_);
                return Status();
            }
            case CallKind::Elapse:
                return Frame(call);
            case CallKind::SetPower:
                Checked(name, api.SetPower, a[0]);
                break;
            case CallKind::SetBrake:
                Checked(name, api.SetBrake, a[0]);
                break;
            case CallKind::SetReverser:
                Checked(name, api.SetReverser, a[0]);
                break;
            // Keys and beacon types as the layout numbers them; the trace
            // keeps the log's numbers.
            case CallKind::KeyDown:
                Checked(name, api.KeyDown, TranslateKey(*inForce_, a[0]));
                break;
            case CallKind::KeyUp:
                Checked(name, api.KeyUp, TranslateKey(*inForce_, a[0]));
                break;
            case CallKind::HornBlow:
                Checked(name, api.HornBlow, a[0]);
                break;
            case CallKind::DoorOpen:
                Checked(name, api.DoorOpen);
                break;
            case CallKind::DoorClose:
                Checked(name, api.DoorClose);
                break;
            case CallKind::SetSignal:
                Checked(name, api.SetSignal, a[0]);
                break;
            case CallKind::SetBeaconData: {
                using Layout = trace::BeaconLine;
                Checked(name, api.SetBeaconData,
                        BeaconData{TranslateBeaconType(*inForce_, a[0]), a[1], a[2], a[3]});
                TraceLine out(Layout::Words, line, name);
                out.Number(Layout::Type, a[0]);
                out.Number(Layout::Signal, a[1]);
                out.Number(Layout::Distance, a[2]);
                out.Number(Layout::Optional, a[3]);
                out.Write(trace_);
                return Status();
            }
            case CallKind::Reload:
                library_.Close();
                TraceLine(trace::PlainLine::Words, line, name).Write(trace_);
                if (!Open(libraryPath_)) {
                    fprintf(stderr, "%s:%d: the library could not be loaded again\n", logPath_,
                            line);
                    return ExitBadInput;
                }
                return ExitOk;
        }
        // The calls with no result and no record: the name and the argument, if any.
        using Layout = trace::PlainLine;
        if (call.syntax->arguments[0] == '\0') {
            TraceLine(Layout::Words, line, name).Write(trace_);
        } else {
            TraceLine out(Layout::WordsWithArgument, line, name);
            out.Number(Layout::Argument, a[0]);
            out.Write(trace_);
        }
        return Status();
    }

    int Calls() const { return calls_; }
    int Frames() const { return frames_; }

private:
    template <typename Function, typename... Arguments>
    auto Checked(const char* name, Function function, Arguments... arguments)
        -> decltype(function(arguments...)) {
        ++calls_;
        // The call in progress while it runs, for a crash or a hang to name.
        struct Watched {
            Watched(int line, const char* call) { EnterCall(line, call); }
            ~Watched() { LeaveCall(); }
            Watched(const Watched&) = delete;
            Watched& operator=(const Watched&) = delete;
        } watched(line_, name);
        return CheckedCall(LogPosition{logPath_, line_}, name, fault_, function, arguments...);
    }

    int Status() const { return fault_ ? ExitFault : ExitOk; }

    int Frame(const Call& call) {
        using Layout = trace::ElapseLine;
        const int32_t* a = call.arguments;
        const char* name = call.syntax->name;
        PanelArray.FillCanary();
        SoundArray.FillCanary();
        VehicleState vehicle{};
        vehicle.Speed = FloatFromBits(a[0]);
        vehicle.Time = a[1];
        vehicle.BcPressure = FloatFromBits(a[2]);
        bool panelPassed = (a[3] & NullPanel) == 0;
        bool soundPassed = (a[3] & NullSound) == 0;
        HandleCommand handles = Checked(name, library_.Api().Elapse, vehicle,
                                        panelPassed ? PanelArray.Elements() : nullptr,
                                        soundPassed ? SoundArray.Elements() : nullptr);
        ++frames_;
        const LogPosition at{logPath_, line_};
        if (!PanelArray.CheckFrame(at, "panel", panelPassed)) {
            fault_ = true;
        }
        if (!SoundArray.CheckFrame(at, "sound", soundPassed)) {
            fault_ = true;
        }

        TraceLine out(Layout::Words, line_, name);
        out.FloatBits(Layout::Speed, a[0]);
        out.Number(Layout::Time, a[1]);
        out.FloatBits(Layout::Pressure, a[2]);
        out.Text(Layout::ResultMark, trace::ResultMarkText);
        out.Number(Layout::Brake, handles.Brake);
        out.Number(Layout::Power, handles.Power);
        out.Number(Layout::Reverser, handles.Reverser);
        out.Number(Layout::ConstantSpeed, handles.ConstantSpeed);
        out.Text(Layout::PanelMark, trace::PanelMarkText);
        // Each output as read at its index in the layout.
        for (int output = 0; output < PanelOutputCount; ++output) {
            OutputValue(out, Layout::PanelValue(static_cast<PanelOutput>(output)), panelPassed,
                        PanelArray, inForce_->panel[output]);
        }
        out.Text(Layout::SoundMark, trace::SoundMarkText);
        for (int output = 0; output < SoundOutputCount; ++output) {
            OutputValue(out, Layout::SoundValue(static_cast<SoundOutput>(output)), soundPassed,
                        SoundArray, inForce_->sound[output]);
        }
        out.Write(trace_);
        return Status();
    }

    // The layout in force from now on: the arrays and the indexes that the
    // frames must write.
    void Apply(const SettingsLayout& layout) {
        if (inForce_ == &layout) {
            return;
        }
        inForce_ = &layout;
        PanelArray.Configure(layout.arraySize, layout.panel, PanelOutputCount);
        SoundArray.Configure(layout.arraySize, layout.sound, SoundOutputCount);
    }

    // One output's word: "-" for an array not passed, the trace's mark for an
    // output that the layout does not write, else its value.
    static void OutputValue(TraceLine& out, int word, bool passed, const GuardedArray& array,
                            int32_t index) {
        if (!passed) {
            out.Text(word, trace::NotPassed);
        } else if (index == NoIndex) {
            out.Text(word, trace::NotInLayout);
        } else {
            out.Number(word, array.Elements()[index]);
        }
    }

    const char* logPath_;
    FILE* trace_;
    const SettingsLayout& layout_;
    const SettingsLayout* inForce_ = nullptr;
    const char* libraryPath_ = nullptr;
    PluginLibrary library_;
    int line_ = 0;
    int calls_ = 0;
    int frames_ = 0;
    bool fault_ = false;
};

// The first lines of a trace: the format and the two channel lists.
void WriteTraceHeader(FILE* out) {
    fprintf(out, "%s %d\n", trace::FormatName, trace::FormatVersion);
    const struct {
        const char* name;
        const Channel* map;
        int count;
    } lists[] = {
        {trace::PanelIndexesName, PanelMap, PanelOutputCount},
        {trace::SoundIndexesName, SoundMap, SoundOutputCount},
    };
    for (const auto& list : lists) {
        fputs(list.name, out);
        for (int i = 0; i < list.count; ++i) {
            fprintf(out, " %d", list.map[i].index);
        }
        fputs("\n", out);
    }
}

#ifndef _WIN32
// The most of a log that the host holds in memory: a log read from a pipe.
constexpr size_t MaxBufferedLog = size_t{64} << 20U;
#endif

// Opens the log once, to be read from its start twice: checked, then
// performed. A file is read as it is; under the native host anything else
// (a pipe, a FIFO) is read into memory first, up to MaxBufferedLog.
FILE* OpenLog(const char* logPath) {
    FILE* log = fopen(logPath, "rb");
    if (log == nullptr) {
        fprintf(stderr, "cabatc-replay: %s: cannot open the log\n", logPath);
        return nullptr;
    }
#ifdef _WIN32
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(log)))) != FILE_TYPE_DISK) {
        fprintf(stderr, "cabatc-replay: %s: the log is not a file (this host reads a log from a file only)\n",
                logPath);
        fclose(log);
        return nullptr;
    }
    return log;
#else
    struct stat about {};
    if (fstat(fileno(log), &about) != 0 || S_ISDIR(about.st_mode)) {
        fprintf(stderr, "cabatc-replay: %s: the log is a directory\n", logPath);
        fclose(log);
        return nullptr;
    }
    if (S_ISREG(about.st_mode)) {
        return log;
    }
    static char* text = nullptr;  // lives as long as the run
    size_t size = 0;
    size_t capacity = 0;
    bool over = false;
    for (;;) {
        if (size == capacity) {
            if (capacity > MaxBufferedLog) {
                over = true;
                break;
            }
            capacity = capacity == 0 ? size_t{1} << 16U : capacity * 2;
            if (capacity > MaxBufferedLog) {
                capacity = MaxBufferedLog + 1;  // one byte more shows a longer log
            }
            auto* grown = static_cast<char*>(realloc(text, capacity));
            if (grown == nullptr) {
                over = true;
                break;
            }
            text = grown;
        }
        size_t got = fread(text + size, 1, capacity - size, log);
        size += got;
        if (got == 0) {
            break;
        }
    }
    bool failed = ferror(log) != 0;
    fclose(log);
    if (over) {
        fprintf(stderr,
                "cabatc-replay: %s: the log is longer than the %zu MiB that the host holds of a "
                "log that is not a file; give it as a file\n",
                logPath, MaxBufferedLog >> 20U);
        return nullptr;
    }
    log = failed ? nullptr : fmemopen(text, size, "rb");
    if (log == nullptr) {
        fprintf(stderr, "cabatc-replay: %s: cannot read the log\n", logPath);
    }
    return log;
#endif
}

bool ValidateLog(const char* logPath, FILE* log) {
    LogReader reader(logPath, log);
    Call call;
    while (reader.Next(&call)) {
    }
    return !reader.Failed();
}

// Performs the log, read through `log` from its start, and writes the trace;
// returns the exit status.
int Replay(const char* libraryPath, const char* logPath, FILE* log, FILE* trace,
           const SettingsLayout& layout) {
    Host host(logPath, trace, layout);
    if (!host.Open(libraryPath)) {
        return ExitBadInput;
    }
    if (fseek(log, 0, SEEK_SET) != 0) {
        fprintf(stderr, "cabatc-replay: %s: cannot read the log again\n", logPath);
        return ExitBadInput;
    }
    WriteTraceHeader(trace);
    LogReader reader(logPath, log);
    Call call;
    int status = ExitOk;
    while (status == ExitOk && reader.Next(&call)) {
        status = host.Perform(call, reader.LineNumber());
    }
    if (status == ExitOk && reader.Failed()) {
        status = ExitBadInput;  // the log changed while it ran
    }
    if (status == ExitOk) {
        using Layout = trace::EndLine;
        TraceLine end(Layout::Words);
        end.Text(Layout::Mark, trace::EndMarkText);
        end.Text(Layout::CallsMark, trace::CallsMarkText);
        end.Number(Layout::Calls, host.Calls());
        end.Text(Layout::FramesMark, trace::FramesMarkText);
        end.Number(Layout::Frames, host.Frames());
        end.Write(trace);
    }
    return status;
}

const char* const Usage =
    "usage: cabatc-replay LIBRARY LOG [--out TRACE] [--settings FILE | --layout FILE]\n"
    "                     [--timeout SECONDS]\n"
    "       cabatc-replay --version\n"
    "Performs the call log LOG against the plug-in library LIBRARY and writes the\n"
    "trace to TRACE (written under a temporary name beside it, renamed when\n"
    "complete), or to standard output. Exit status 0 on success, 1 when the\n"
    "library wrote outside its layout, broke the calling convention, crashed or\n"
    "did not return from a call, 2 for unusable input.\n"
    "  --settings FILE  the library reads the settings file FILE (CABATC_SETTINGS);\n"
    "                   the host runs its layout\n"
    "  --layout FILE    the host runs the layout of the settings file FILE, which\n"
    "                   the library finds beside itself\n"
    "Without either, CABATC_SETTINGS is removed and the host runs the built-in\n"
    "layout. Keys and beacon types of the log are the built-in numbers; the host\n"
    "sends them as the layout numbers their functions.\n"
    "  --timeout SECONDS  the longest that one call may take (default 10; 0: no\n"
    "                   limit)\n";

// A whole number of seconds from 0 to MaxTimeoutSeconds, or -1.
int ParseSeconds(const char* text) {
    int value = 0;
    if (*text == '\0') {
        return -1;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || value > MaxTimeoutSeconds) {
            return -1;
        }
        value = value * 10 + (*p - '0');
    }
    return value > MaxTimeoutSeconds ? -1 : value;
}

// The library's environment: CABATC_SETTINGS names `path`, or, for null, is
// not set, so that the library looks for its file beside itself.
bool PointLibraryAt(const char* path) {
#ifdef _WIN32
    // Removing a variable that is not set is no failure.
    return SetEnvironmentVariableA("CABATC_SETTINGS", path) != 0 || path == nullptr;
#else
    return path != nullptr ? setenv("CABATC_SETTINGS", path, 1) == 0
                           : unsetenv("CABATC_SETTINGS") == 0;
#endif
}

// What the command line asks for.
struct Options {
    const char* libraryPath;
    const char* logPath;
    const char* outPath;       // --out, or null for standard output
    const char* settingsPath;  // --settings
    const char* layoutPath;    // --layout
    int timeoutSeconds;
};

// Runs what the command line asks for; returns the exit status.
int Run(const Options& options) {
    const char* libraryPath = options.libraryPath;
    const char* logPath = options.logPath;
    const char* outPath = options.outPath;
    const char* settingsPath = options.settingsPath;
    const char* layoutPath = options.layoutPath;
    const int timeoutSeconds = options.timeoutSeconds;

    // The layout that the host runs, and the library's way to it.
    static SettingsLayout layout;
    layout = cabatc::BuiltInLayout();
    const char* layoutFile = settingsPath != nullptr ? settingsPath : layoutPath;
    if (layoutFile != nullptr && !ReadHostSettings(layoutFile, layout, stderr)) {
        return ExitBadInput;
    }
    if (!PointLibraryAt(settingsPath)) {
        fputs("cabatc-replay: cannot set CABATC_SETTINGS\n", stderr);
        return ExitBadInput;
    }

    if (!StartGuard(logPath, timeoutSeconds)) {
        return ExitBadInput;
    }
    // The whole log is checked before anything runs, so that a malformed
    // line leaves no trace behind.
    FILE* log = OpenLog(logPath);
    if (log == nullptr) {
        return ExitBadInput;
    }
    if (!ValidateLog(logPath, log)) {
        fclose(log);
        return ExitBadInput;
    }

    FILE* trace = stdout;
    if (outPath != nullptr) {
        trace = OutputIsUsable(outPath, log) ? CreatePartial(outPath) : nullptr;
        if (trace == nullptr) {
            fclose(log);
            return ExitBadInput;
        }
    } else {
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);  // the trace's lines end in \n alone
#endif
    }

    int status = Replay(libraryPath, logPath, log, trace, layout);
    fclose(log);

    if (outPath == nullptr) {
        if (fflush(stdout) != 0 && status == ExitOk) {
            fputs("cabatc-replay: cannot write the trace\n", stderr);
            status = ExitBadInput;
        }
        return status;
    }
    if (!FinishPartial(outPath, status == ExitOk) && status == ExitOk) {
        status = ExitBadInput;
    }
    return status;
}

// Reads the command line and runs it; returns the exit status.
int Run(int argc, char** argv) {
    const char* positional[2] = {nullptr, nullptr};
    int positionalCount = 0;
    const char* outPath = nullptr;
    const char* settingsPath = nullptr;  // --settings
    const char* layoutPath = nullptr;  // --layout
    int timeoutSeconds = DefaultTimeoutSeconds;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(Usage, stdout);
            return ExitOk;
        }
        if (strcmp(argv[i], "--version") == 0) {
            fputs("cabatc-replay " CABATC_VERSION "\n", stdout);
            return ExitOk;
        }
        if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            timeoutSeconds = ParseSeconds(argv[++i]);
            if (timeoutSeconds < 0) {
                fprintf(stderr, "cabatc-replay: --timeout %s: not a whole number of seconds from 0 to %d\n",
                        argv[i], MaxTimeoutSeconds);
                return ExitBadInput;
            }
            continue;
        }
        if (strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            outPath = argv[++i];
        } else if (strcmp(argv[i], "--settings") == 0 && i + 1 < argc) {
            settingsPath = argv[++i];
        } else if (strcmp(argv[i], "--layout") == 0 && i + 1 < argc) {
            layoutPath = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            fprintf(stderr, "cabatc-replay: unknown option %s\n%s", argv[i], Usage);
            return ExitBadInput;
        } else if (positionalCount < 2) {
            positional[positionalCount++] = argv[i];
        } else {
            fprintf(stderr, "cabatc-replay: too many arguments\n%s", Usage);
            return ExitBadInput;
        }
    }
    if (positionalCount != 2) {
        fputs(Usage, stderr);
        return ExitBadInput;
    }
    if (settingsPath != nullptr && layoutPath != nullptr) {
        fprintf(stderr, "cabatc-replay: --settings and --layout exclude each other\n%s", Usage);
        return ExitBadInput;
    }
    return Run(Options{positional[0], positional[1], outPath, settingsPath, layoutPath,
                       timeoutSeconds});
}

}  // namespace

#ifdef _WIN32
// No C runtime start-up code is linked: the entry point takes the command
// line from msvcrt.dll, and exit flushes the streams.
extern "C" int _fltused = 0;  // the compiler's marker that floating point is used
extern "C" void __cdecl ReplayEntry() {
    int argc = 0;
    char** argv = nullptr;
    char** env = nullptr;
    int startupInfo = 0;
    __getmainargs(&argc, &argv, &env, 0, &startupInfo);
    exit(Run(argc, argv));
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
