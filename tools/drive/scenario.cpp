// The scenario's schema: each section is one table of its keys, in the order
// they are read and listed, each with its default, its range and its reading.
// The keys a section allows are the keys of its table.
#include "drive/scenario.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <string_view>

#include "common/platform.h"
#include "plugin_contract.h"
#include "drive/toml_reader.h"

namespace cabatc::drive {

namespace {

constexpr const char* Horns[] = {"primary", "secondary", "music"};
constexpr int32_t HornCount = static_cast<int32_t>(std::size(Horns));

constexpr int32_t MaxStepMs = 1000;
// The plug-in's clock is 32-bit milliseconds.
constexpr double MaxTime = 2000000.0;
constexpr double MaxPosition = 1.0e7;
constexpr int32_t Int32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t Int32Max = std::numeric_limits<int32_t>::max();

// Reads one key into a section's record, or its default when the key is
// absent. `sofar` is the scenario as read before this record.
template <typename Record>
using ReadKey =
    std::function<void(const TableReader& table, std::string_view key, Record& record, const Scenario& sofar)>;

template <typename Record>
struct Key {
    std::string_view name;
    ReadKey<Record> read;
    KeyForm form = KeyForm::Value;
};

template <typename Record>
struct Section {
    std::vector<Key<Record>> keys;
    // Checks or completes a record once all of its keys are read; may be empty.
    std::function<void(const TableReader& table, Record& record, const Scenario& sofar)> finish = nullptr;
};

template <typename Record>
void ReadKeys(const TableReader& table, const Section<Record>& section, Record& record, const Scenario& sofar) {
    std::vector<AllowedKey> allowed;
    allowed.reserve(section.keys.size());
    for (const Key<Record>& key : section.keys) {
        allowed.push_back({key.name, key.form});
    }
    table.AllowOnly(allowed);
    for (const Key<Record>& key : section.keys) {
        key.read(table, key.name, record, sofar);
    }
    if (section.finish) {
        section.finish(table, record, sofar);
    }
}

// A [name] table; absent, each of its keys takes its default.
template <typename Record>
void ReadTable(const TableReader& parent, std::string_view name, const Section<Record>& section, Record& record,
               const Scenario& sofar) {
    const toml::table* table = parent.Table(name);
    const toml::table none;
    const TableReader reader(parent.File(), table != nullptr ? *table : none, parent.Dotted(name), table != nullptr);
    ReadKeys(reader, section, record, sofar);
}

// A [[name]] array of tables: one record for each, in file order.
template <typename Record>
void ReadEach(const TableReader& parent, std::string_view name, const Section<Record>& section,
              std::vector<Record>& records, const Scenario& sofar) {
    for (const toml::table* table : parent.Tables(name)) {
        const TableReader reader(parent.File(), *table, parent.Dotted(name));
        Record record{};
        ReadKeys(reader, section, record, sofar);
        records.push_back(std::move(record));
    }
}

template <typename Record>
void SortByPosition(std::vector<Record>& records) {
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.at < b.at; });
}

// The kinds of key.

template <typename Record>
Key<Record> IntKey(std::string_view name, int32_t Record::*member, int32_t fallback, int32_t min, int32_t max) {
    return {name, [=](const TableReader& r, std::string_view key, Record& record, const Scenario& /*sofar*/) {
                record.*member = r.Int(key, fallback, min, max);
            }};
}

template <typename Record>
Key<Record> RealKey(std::string_view name, double Record::*member, double fallback, double min, double max) {
    return {name, [=](const TableReader& r, std::string_view key, Record& record, const Scenario& /*sofar*/) {
                record.*member = r.Real(key, fallback, min, max);
            }};
}

template <typename Record>
Key<Record> RequiredIntKey(std::string_view name, int32_t Record::*member, int32_t min, int32_t max,
                           const char* meaning) {
    return {name, [=](const TableReader& r, std::string_view key, Record& record, const Scenario& /*sofar*/) {
                record.*member = r.RequiredInt(key, min, max, meaning);
            }};
}

template <typename Record>
Key<Record> RequiredRealKey(std::string_view name, double Record::*member, double min, double max,
                            const char* meaning) {
    return {name, [=](const TableReader& r, std::string_view key, Record& record, const Scenario& /*sofar*/) {
                record.*member = r.RequiredReal(key, min, max, meaning);
            }};
}

template <typename Record>
Key<Record> OptionalIntKey(std::string_view name, std::optional<int32_t> Record::*member, int32_t min, int32_t max) {
    return {name, [=](const TableReader& r, std::string_view key, Record& record, const Scenario& /*sofar*/) {
                record.*member = r.OptionalInt(key, min, max);
            }};
}

template <typename Record>
Key<Record> OptionalRealKey(std::string_view name, std::optional<double> Record::*member, double min, double max) {
    return {name, [=](const TableReader& r, std::string_view key, Record& record, const Scenario& /*sofar*/) {
                record.*member = r.OptionalReal(key, min, max);
            }};
}

template <typename Record>
Key<Record> BoolKey(std::string_view name, bool Record::*member, bool fallback) {
    return {name, [=](const TableReader& r, std::string_view key, Record& record, const Scenario& /*sofar*/) {
                record.*member = r.Bool(key, fallback);
            }};
}

template <typename Record>
Key<Record> StringKey(std::string_view name, std::string Record::*member, const char* fallback) {
    return {name, [=](const TableReader& r, std::string_view key, Record& record, const Scenario& /*sofar*/) {
                record.*member = r.String(key, fallback);
            }};
}

// The keys that need more than a range.

void ReadAcceleration(const TableReader& r, std::string_view key, TrainSpec& train, const Scenario& /*sofar*/) {
    // Without a [train] table the train is the five-notch default with this
    // table; with one, the notches rise evenly to the top value of it.
    constexpr double Untabled[] = {1.0, 1.6, 2.2, 2.8, 3.2};
    const toml::node* node = r.Node(key);
    if (node == nullptr) {
        if (!r.Present()) {
            train.acceleration.assign(std::begin(Untabled), std::end(Untabled));
            return;
        }
        const double top = std::end(Untabled)[-1];
        train.acceleration.resize(static_cast<size_t>(train.powerNotches));
        for (size_t n = 0; n < train.acceleration.size(); ++n) {
            train.acceleration[n] = top * static_cast<double>(n + 1) / static_cast<double>(train.acceleration.size());
        }
        return;
    }
    const std::string name = r.Dotted(key);
    const toml::array* array = node->as_array();
    if (array == nullptr) {
        r.WrongType(*node, name, "an array of numbers");
    }
    train.acceleration.clear();
    for (const toml::node& element : *array) {
        train.acceleration.push_back(r.RealOf(element, name, 0.0, 100.0));
    }
    if (train.acceleration.size() != static_cast<size_t>(train.powerNotches)) {
        r.Fail(node->source(), name + ": needs one value per power notch (" + std::to_string(train.powerNotches) +
                                   "), found " + std::to_string(train.acceleration.size()));
    }
}

// An aspect, or the name of a signal whose aspect is sent when the beacon is passed.
void ReadBeaconSignal(const TableReader& r, std::string_view key, Beacon& beacon, const Scenario& sofar) {
    const toml::node* node = r.Node(key);
    if (node != nullptr && node->is_string()) {
        const std::string& name = node->as_string()->get();
        for (size_t i = 0; i < sofar.signals.size(); ++i) {
            if (sofar.signals[i].name == name) {
                beacon.signalOf = static_cast<int>(i);
            }
        }
        if (beacon.signalOf < 0) {
            r.Fail(node->source(), r.Dotted(key) + ": no signal is named '" + name + "'");
        }
    } else if (node != nullptr && !node->is_integer()) {
        r.WrongType(*node, r.Dotted(key), "an aspect (integer) or a signal's name");
    } else {
        beacon.signal = r.Int(key, 0, Int32Min, Int32Max);
    }
}

// A notch, or "emergency" for the one above full service.
void ReadBrake(const TableReader& r, std::string_view key, Action& action, const Scenario& sofar) {
    const toml::node* node = r.Node(key);
    if (node == nullptr) {
        return;
    }
    const int32_t emergency = sofar.train.brakeNotches + 1;
    if (const auto* text = node->as_string()) {
        if (text->get() != "emergency") {
            r.Fail(node->source(), r.Dotted(key) + ": expected a notch or \"emergency\", found '" + text->get() + "'");
        }
        action.brake = emergency;
    } else {
        action.brake = r.IntOf(*node, r.Dotted(key), 0, emergency);
    }
}

// A plug-in key by its name, or any key of the host by its index.
void ReadPluginKey(const TableReader& r, std::string_view key, Action& action, const Scenario& /*sofar*/) {
    const toml::node* node = r.Node(key);
    if (node == nullptr) {
        return;
    }
    if (const auto* name = node->as_string()) {
        std::string names;
        for (int function = 0; function < static_cast<int>(std::size(PluginKeys)); ++function) {
            const PluginKey& plugin = PluginKeys[function];
            if (name->get() == plugin.name) {
                action.key = plugin.index;
                action.keyFunction = function;
                return;
            }
            names += std::string(plugin.name) + ", ";
        }
        r.Fail(node->source(), r.Dotted(key) + ": unknown key '" + name->get() + "' (" + names + "or an index 0 to " +
                                   std::to_string(HostKeyCount - 1) + ")");
    }
    if (!node->is_integer()) {
        r.WrongType(*node, r.Dotted(key), "a key name or an index");
    }
    action.key = r.IntOf(*node, r.Dotted(key), 0, HostKeyCount - 1);
}

void ReadDoor(const TableReader& r, std::string_view key, Action& action, const Scenario& /*sofar*/) {
    const toml::node* node = r.Node(key);
    if (node == nullptr) {
        return;
    }
    const std::string door = r.String(key, "");
    if (door == "open") {
        action.door = DoorCommand::Open;
    } else if (door == "close") {
        action.door = DoorCommand::Close;
    } else {
        r.Fail(node->source(), r.Dotted(key) + ": expected \"open\" or \"close\", found '" + door + "'");
    }
}

void ReadHorn(const TableReader& r, std::string_view key, Action& action, const Scenario& /*sofar*/) {
    const toml::node* node = r.Node(key);
    if (node == nullptr) {
        return;
    }
    const auto* text = node->as_string();
    if (text == nullptr) {
        r.WrongType(*node, r.Dotted(key), "\"primary\", \"secondary\" or \"music\"");
    }
    for (int32_t horn = 0; horn < HornCount; ++horn) {
        if (text->get() == Horns[horn]) {
            action.horn = horn;
        }
    }
    if (!action.horn) {
        r.Fail(node->source(),
               r.Dotted(key) + ": expected \"primary\", \"secondary\" or \"music\", found '" + text->get() + "'");
    }
}

void ReadDriver(const TableReader& r, std::string_view key, RunSettings& run, const Scenario& /*sofar*/) {
    const toml::node* node = r.Node(key);
    if (node == nullptr) {
        return;
    }
    const std::string driver = r.String(key, "");
    if (driver == "script") {
        run.driver = DriverKind::Script;
    } else if (driver == "auto") {
        run.driver = DriverKind::Auto;
    } else if (driver == "careless") {
        run.driver = DriverKind::Careless;
    } else {
        r.Fail(node->source(),
               r.Dotted(key) + ": expected \"script\", \"auto\" or \"careless\", found '" + driver + "'");
    }
}

// The sections.

const Section<RunSettings>& RunSection() {
    static const Section<RunSettings> section{{
        IntKey("start_code", &RunSettings::startCode, StartServiceBrake, Int32Min, Int32Max),
        IntKey("step", &RunSettings::stepMs, 20, 1, MaxStepMs),
        {"until",
         [](const TableReader& r, std::string_view key, RunSettings& run, const Scenario& /*sofar*/) {
             run.untilGiven = r.Node(key) != nullptr;
             run.until = r.Real(key, 600.0, 0.0, MaxTime);
         }},
        {"start_position",
         [](const TableReader& r, std::string_view key, RunSettings& run, const Scenario& /*sofar*/) {
             run.startPositionGiven = r.Node(key) != nullptr;
             run.startPosition = r.Real(key, 0.0, -MaxPosition, MaxPosition);
         }},
        StringKey("route", &RunSettings::route, ""),
        StringKey("train", &RunSettings::train, ""),
        {"driver", ReadDriver},
    }};
    return section;
}

const Section<TrainSpec>& ResistanceSection() {
    static const Section<TrainSpec> section{{
        RealKey("a", &TrainSpec::resistanceA, 0.05, 0.0, 10.0),
        RealKey("b", &TrainSpec::resistanceB, 0.0, 0.0, 1.0),
        RealKey("c", &TrainSpec::resistanceC, 0.00002, 0.0, 0.1),
    }};
    return section;
}

const Section<TrainSpec>& TrainSection() {
    static const Section<TrainSpec> section{{
        IntKey("power_notches", &TrainSpec::powerNotches, 5, 1, 32),
        IntKey("brake_notches", &TrainSpec::brakeNotches, 8, 1, 32),
        {"acceleration", ReadAcceleration},  // after power_notches, whose count it needs
        RealKey("constant_power_above", &TrainSpec::constantPowerAbove, 40.0, 1.0, 400.0),
        RealKey("service_deceleration", &TrainSpec::serviceDeceleration, 3.6, 0.1, 100.0),
        RealKey("emergency_deceleration", &TrainSpec::emergencyDeceleration, 4.5, 0.1, 100.0),
        RealKey("brake_response", &TrainSpec::brakeResponse, 0.5, 0.0, 30.0),
        RealKey("full_service_pressure", &TrainSpec::fullServicePressure, 400000.0, 1000.0, 2000000.0),
        {"resistance",
         [](const TableReader& r, std::string_view key, TrainSpec& train, const Scenario& sofar) {
             ReadTable(r, key, ResistanceSection(), train, sofar);
         },
         KeyForm::Table},
    }};
    return section;
}

const Section<SignalChange>& SignalChangeSection() {
    static const Section<SignalChange> section{{
        RequiredRealKey("time", &SignalChange::time, 0.0, MaxTime, "when the aspect changes, in s"),
        RequiredIntKey("aspect", &SignalChange::aspect, Int32Min, Int32Max, "the new aspect"),
    }};
    return section;
}

const Section<Signal>& SignalSection() {
    // clang-format off
    static const Section<Signal> section{
        {
            StringKey("name", &Signal::name, ""),
            RequiredRealKey("at", &Signal::at, -MaxPosition, MaxPosition, "the signal's position in m"),
            RequiredIntKey("aspect", &Signal::aspect, Int32Min, Int32Max, "the aspect shown at the start"),
            {"changes",
             [](const TableReader& r, std::string_view key, Signal& signal, const Scenario& sofar) {
                 ReadEach(r, key, SignalChangeSection(), signal.changes, sofar);
                 std::stable_sort(signal.changes.begin(), signal.changes.end(),
                                  [](const SignalChange& a, const SignalChange& b) { return a.time < b.time; });
             }, KeyForm::Tables},
        },
        // Beacons name signals, so a name is used once.
        [](const TableReader& r, Signal& signal, const Scenario& sofar) {
            if (signal.name.empty()) {
                return;
            }
            for (const Signal& other : sofar.signals) {
                if (other.name == signal.name) {
                    r.Fail(r.Node("name")->source(), r.Dotted("name") + ": '" + signal.name + "' is used twice");
                }
            }
        }};
    // clang-format on
    return section;
}

const Section<Beacon>& BeaconSection() {
    static const Section<Beacon> section{{
        RequiredRealKey("at", &Beacon::at, -MaxPosition, MaxPosition, "the beacon's position in m"),
        RequiredIntKey("type", &Beacon::type, Int32Min, Int32Max, "the beacon type"),
        {"signal", ReadBeaconSignal},
        IntKey("optional", &Beacon::optional, 0, Int32Min, Int32Max),
    }};
    return section;
}

const Section<Station>& StationSection() {
    static const Section<Station> section{{
        {"name",
         [](const TableReader& r, std::string_view key, Station& station, const Scenario& sofar) {
             station.name = r.String(key, "station " + std::to_string(sofar.stations.size() + 1));
         }},
        RequiredRealKey("at", &Station::at, -MaxPosition, MaxPosition, "the stop position in m"),
        RealKey("dwell", &Station::dwell, 20.0, 0.0, 3600.0),
        RealKey("tolerance", &Station::tolerance, 10.0, 0.0, 1000.0),
    }};
    return section;
}

const Section<Action>& ActionSection() {
    // clang-format off
    static const Section<Action> section{
        {
            OptionalRealKey("time", &Action::time, 0.0, MaxTime),
            OptionalRealKey("at", &Action::at, -MaxPosition, MaxPosition),
            OptionalRealKey("after", &Action::after, 0.0, MaxTime),
            BoolKey("stopped", &Action::stopped, false),
            OptionalIntKey("reverser", &Action::reverser, -1, 1),
            {"power",
             [](const TableReader& r, std::string_view key, Action& action, const Scenario& sofar) {
                 action.power = r.OptionalInt(key, 0, sofar.train.powerNotches);
             }},
            {"brake", ReadBrake},
            {"key", ReadPluginKey},
            {"door", ReadDoor},
            {"horn", ReadHorn},
            StringKey("note", &Action::note, ""),
        },
        [](const TableReader& r, Action& action, const Scenario& /*sofar*/) { action.line = r.Line(); }};
    // clang-format on
    return section;
}

// The file's top level: the tables in the order they are read; the beacons
// come after the signals that they may name.
const Section<Scenario>& ScenarioSection() {
    static const Section<Scenario> section{{
        {"run",
         [](const TableReader& r, std::string_view key, Scenario& scenario, const Scenario& sofar) {
             ReadTable(r, key, RunSection(), scenario.run, sofar);
         },
         KeyForm::Table},
        {"train",
         [](const TableReader& r, std::string_view key, Scenario& scenario, const Scenario& sofar) {
             ReadTable(r, key, TrainSection(), scenario.train, sofar);
         },
         KeyForm::Table},
        {"signal",
         [](const TableReader& r, std::string_view key, Scenario& scenario, const Scenario& sofar) {
             ReadEach(r, key, SignalSection(), scenario.signals, sofar);
             SortByPosition(scenario.signals);
         },
         KeyForm::Tables},
        {"beacon",
         [](const TableReader& r, std::string_view key, Scenario& scenario, const Scenario& sofar) {
             ReadEach(r, key, BeaconSection(), scenario.beacons, sofar);
             SortByPosition(scenario.beacons);
         },
         KeyForm::Tables},
        {"station",
         [](const TableReader& r, std::string_view key, Scenario& scenario, const Scenario& sofar) {
             ReadEach(r, key, StationSection(), scenario.stations, sofar);
             SortByPosition(scenario.stations);
         },
         KeyForm::Tables},
        {"action",
         [](const TableReader& r, std::string_view key, Scenario& scenario, const Scenario& sofar) {
             ReadEach(r, key, ActionSection(), scenario.actions, sofar);
         },
         KeyForm::Tables},
    }};
    return section;
}

}  // namespace

Scenario ParseScenario(const std::string& text, const std::string& path) {
    try {
        const toml::table root = ParseToml(text, path);
        Scenario scenario;
        scenario.path = path;
        ReadKeys(TableReader(path, root, ""), ScenarioSection(), scenario, scenario);
        return scenario;
    } catch (const ReadError& error) {
        throw ScenarioError(error.what());
    }
}

Scenario LoadScenario(const std::string& path) {
    // Opened without waiting (a FIFO), and read only if it is a regular file
    // within the size limit: a folder, a device or a pipe is no scenario.
    std::string text;
    std::string refusal;
    if (!platform::ReadScenarioFile(path, MaxTomlBytes, text, refusal)) {
        throw ScenarioError(path + refusal);
    }
    return ParseScenario(text, path);
}

const char* HornName(int32_t horn) { return horn >= 0 && horn < HornCount ? Horns[horn] : "?"; }

}  // namespace cabatc::drive
