// The call dispatch and the trace of each call; see replay_host.h.
#include "replay/replay_host.h"

#include <stdint.h>
#include <time.h>

#include "common/host_layout.h"
#include "common/plugin_api.h"
#include "common/test_host.h"
#include "replay/wide_path.h"
#include "plugin_contract.h"
#include "replay/call_guard.h"
#include "replay/call_log.h"
#include "replay/checked_call.h"
#include "replay/guarded_array.h"
#include "replay/trace_layout.h"
#include "replay/trace_writer.h"

namespace cabatc::replay {

namespace {

using cabatc::host::ExitBadInput;
using cabatc::host::ExitFault;
using cabatc::host::ExitOk;
using cabatc::host::FloatFromBits;
using cabatc::host::PluginApi;
using cabatc::host::PluginLibrary;
using cabatc::host::TranslateBeaconType;
using cabatc::host::TranslateKey;
using SettingsLayout = cabatc::Layout;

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
#ifdef _WIN32
        const bool opened = library_.Open(WidePath(libraryPath), &missing);
#else
        const bool opened = library_.Open(libraryPath, &missing);
#endif
        if (opened) {
            return true;
        }
        if (missing != nullptr) {
            fprintf(stderr, "cabatc-replay: %s: the library has no export named %s\n", libraryPath, missing);
        } else {
#ifdef _WIN32
            fprintf(stderr, "cabatc-replay: %s: cannot load the library (error %u)\n", libraryPath,
                    static_cast<unsigned>(GetLastError()));
#else
            fprintf(stderr, "cabatc-replay: %s: cannot load the library: %s\n", libraryPath, dlerror());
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
            case CallKind::GetPluginVersion:
                return Version(call);
            case CallKind::SetVehicleSpec:
                return Vehicle(call);
            case CallKind::Initialize:
                return Initialize(call);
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
            case CallKind::SetBeaconData:
                return Beacon(call);
            case CallKind::Reload:
                return Reload(call);
        }
        return Plain(call);
    }

    int Calls() const { return calls_; }
    int Frames() const { return frames_; }

private:
    template <typename Function, typename... Arguments>
    auto Checked(const char* name, Function function, Arguments... arguments) -> decltype(function(arguments...)) {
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

    int Version(const Call& call) {
        using Layout = trace::VersionLine;
        const char* name = call.syntax->name;
        TraceLine out(Layout::Words, line_, name);
        out.Text(Layout::ResultMark, trace::ResultMarkText);
        out.Number(Layout::Version, Checked(name, library_.Api().GetPluginVersion));
        out.Write(trace_);
        return Status();
    }

    int Vehicle(const Call& call) {
        using Layout = trace::VehicleSpecLine;
        const int32_t* a = call.arguments;
        const char* name = call.syntax->name;
        Checked(name, library_.Api().SetVehicleSpec, VehicleSpec{a[0], {a[1], a[2], a[3], a[4]}});
        TraceLine out(Layout::Words, line_, name);
        for (int i = 0; i < Layout::Fields; ++i) {
            out.Number(Layout::FirstField + i, a[i]);
        }
        out.Write(trace_);
        return Status();
    }

    int Initialize(const Call& call) {
        using Layout = trace::InitializeLine;
        const int32_t* a = call.arguments;
        const char* name = call.syntax->name;
        // The plug-in seeds its generator from the calendar time that
        // it reads during the call: record the window around it.
        uint32_t before = static_cast<uint32_t>(time(nullptr));
        Checked(name, library_.Api().Initialize, a[0]);
        uint32_t after = static_cast<uint32_t>(time(nullptr));
        TraceLine out(Layout::Words, line_, name);
        out.Number(Layout::StartCode, a[0]);
        out.Text(Layout::SeedMark, trace::SeedMarkText);
        out.Unsigned(Layout::SeedBefore, before);
        out.Unsigned(Layout::SeedAfter, after);
        out.Write(trace_);
        return Status();
    }

    int Beacon(const Call& call) {
        using Layout = trace::BeaconLine;
        const int32_t* a = call.arguments;
        const char* name = call.syntax->name;
        Checked(name, library_.Api().SetBeaconData, BeaconData{TranslateBeaconType(*inForce_, a[0]), a[1], a[2], a[3]});
        TraceLine out(Layout::Words, line_, name);
        out.Number(Layout::Type, a[0]);
        out.Number(Layout::Signal, a[1]);
        out.Number(Layout::Distance, a[2]);
        out.Number(Layout::Optional, a[3]);
        out.Write(trace_);
        return Status();
    }

    // The library closed and loaded again from its file.
    int Reload(const Call& call) {
        library_.Close();
        TraceLine(trace::PlainLine::Words, line_, call.syntax->name).Write(trace_);
        if (!Open(libraryPath_)) {
            fprintf(stderr, "%s:%d: the library could not be loaded again\n", logPath_, line_);
            return ExitBadInput;
        }
        return ExitOk;
    }

    // The calls with no result and no record: the name and the argument, if any.
    int Plain(const Call& call) {
        using Layout = trace::PlainLine;
        const char* name = call.syntax->name;
        if (call.syntax->arguments[0] == '\0') {
            TraceLine(Layout::Words, line_, name).Write(trace_);
        } else {
            TraceLine out(Layout::WordsWithArgument, line_, name);
            out.Number(Layout::Argument, call.arguments[0]);
            out.Write(trace_);
        }
        return Status();
    }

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
        HandleCommand handles =
            Checked(name, library_.Api().Elapse, vehicle, panelPassed ? PanelArray.Elements() : nullptr,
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
            OutputValue(out, Layout::PanelValue(static_cast<PanelOutput>(output)), panelPassed, PanelArray,
                        inForce_->panel[output]);
        }
        out.Text(Layout::SoundMark, trace::SoundMarkText);
        for (int output = 0; output < SoundOutputCount; ++output) {
            OutputValue(out, Layout::SoundValue(static_cast<SoundOutput>(output)), soundPassed, SoundArray,
                        inForce_->sound[output]);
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
        PanelArray.Configure("panel", layout.arraySize, layout.panel, PanelOutputCount);
        SoundArray.Configure("sound", layout.arraySize, layout.sound, SoundOutputCount);
    }

    // One output's word: "-" for an array not passed, the trace's mark for an
    // output that the layout does not write, else its value.
    static void OutputValue(TraceLine& out, int word, bool passed, const GuardedArray& array, int32_t index) {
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

}  // namespace

int Replay(const char* libraryPath, const char* logPath, FILE* log, FILE* trace, const SettingsLayout& layout) {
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

}  // namespace cabatc::replay
