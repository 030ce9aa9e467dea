#include "scenario.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string_view>

#include <toml++/toml.h>

namespace cabatc::drive {

namespace {

struct NamedKey {
    const char* name;
    int32_t index;
    const char* label;
};

// The plug-in keys by name; any other key is given by its index (0 to 15).
constexpr NamedKey Keys[] = {
    {"atc_confirm", 0, "ATC confirmation"},
    {"wiper_up", 7, "wiper up"},
    {"wiper_down", 8, "wiper down"},
    {"atc_switch", 11, "ATC switch"},
};
constexpr const char* Horns[] = {"primary", "secondary", "music"};

constexpr int32_t MaxStepMs = 1000;
// The plug-in's clock is 32-bit milliseconds.
constexpr double MaxTime = 2000000.0;
constexpr double MaxPosition = 1.0e7;
constexpr int32_t Int32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t Int32Max = std::numeric_limits<int32_t>::max();

std::string TypeName(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a number with a fraction";
        case toml::node_type::boolean: return "true or false";
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "an array";
        case toml::node_type::date: return "a date";
        case toml::node_type::time: return "a time";
        case toml::node_type::date_time: return "a date-time";
        default: return "nothing";
    }
}

std::string Number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Reads one table's keys, checking each against what the table allows. All
// messages carry the file, the line and column of the offending text and the
// dotted name of the key.
class TableReader {
public:
    TableReader(const std::string& file, const toml::table& table, std::string name)
        : file_(file), table_(table), name_(std::move(name)) {}

    // Fails on the first key (in file order) that is not in `allowed`.
    void AllowOnly(std::initializer_list<std::string_view> allowed) const {
        const toml::key* unknown = nullptr;
        for (const auto& [key, value] : table_) {
            if (std::find(allowed.begin(), allowed.end(), key.str()) != allowed.end()) {
                continue;
            }
            if (unknown == nullptr || Before(key.source().begin, unknown->source().begin)) {
                unknown = &key;
            }
        }
        if (unknown != nullptr) {
            std::string list;
            for (std::string_view name : allowed) {
                list += list.empty() ? "" : ", ";
                list += name;
            }
            Fail(unknown->source(), Dotted(unknown->str()) + ": unknown key (allowed here: " + list + ")");
        }
    }

    bool Has(std::string_view key) const { return table_.contains(key); }

    const toml::node* Node(std::string_view key) const { return table_.get(key); }

    double Real(std::string_view key, double fallback, double min, double max) const {
        const toml::node* node = table_.get(key);
        if (node == nullptr) {
            return fallback;
        }
        return RealOf(*node, Dotted(key), min, max);
    }

    double RequiredReal(std::string_view key, double min, double max, const char* meaning) const {
        Require(key, meaning);
        return Real(key, 0.0, min, max);
    }

    std::optional<double> OptionalReal(std::string_view key, double min, double max) const {
        if (!Has(key)) {
            return std::nullopt;
        }
        return Real(key, 0.0, min, max);
    }

    int32_t Int(std::string_view key, int32_t fallback, int32_t min, int32_t max) const {
        const toml::node* node = table_.get(key);
        if (node == nullptr) {
            return fallback;
        }
        return IntOf(*node, Dotted(key), min, max);
    }

    int32_t RequiredInt(std::string_view key, int32_t min, int32_t max, const char* meaning) const {
        Require(key, meaning);
        return Int(key, 0, min, max);
    }

    std::optional<int32_t> OptionalInt(std::string_view key, int32_t min, int32_t max) const {
        if (!Has(key)) {
            return std::nullopt;
        }
        return Int(key, 0, min, max);
    }

    bool Bool(std::string_view key, bool fallback) const {
        const toml::node* node = table_.get(key);
        if (node == nullptr) {
            return fallback;
        }
        if (!node->is_boolean()) {
            WrongType(*node, Dotted(key), "true or false");
        }
        return node->as_boolean()->get();
    }

    std::string String(std::string_view key, const std::string& fallback) const {
        const toml::node* node = table_.get(key);
        if (node == nullptr) {
            return fallback;
        }
        if (!node->is_string()) {
            WrongType(*node, Dotted(key), "a string");
        }
        return node->as_string()->get();
    }

    // A table-valued key, or null when absent.
    const toml::table* Table(std::string_view key) const {
        const toml::node* node = table_.get(key);
        if (node == nullptr) {
            return nullptr;
        }
        if (!node->is_table()) {
            WrongType(*node, Dotted(key), "a table");
        }
        return node->as_table();
    }

    // An array of tables (`[[name]]` or an array of inline tables); empty when absent.
    std::vector<const toml::table*> Tables(std::string_view key) const {
        std::vector<const toml::table*> tables;
        const toml::node* node = table_.get(key);
        if (node == nullptr) {
            return tables;
        }
        const toml::array* array = node->as_array();
        if (array == nullptr) {
            WrongType(*node, Dotted(key), "an array of tables");
        }
        for (const toml::node& element : *array) {
            if (!element.is_table()) {
                WrongType(element, Dotted(key), "a table");
            }
            tables.push_back(element.as_table());
        }
        return tables;
    }

    double RealOf(const toml::node& node, const std::string& name, double min, double max) const {
        double value = 0.0;
        if (const auto* integer = node.as_integer()) {
            value = static_cast<double>(integer->get());
        } else if (const auto* real = node.as_floating_point()) {
            value = real->get();
        } else {
            WrongType(node, name, "a number");
        }
        if (!std::isfinite(value) || value < min || value > max) {
            Fail(node.source(), name + ": " + Number(value) + " is out of range (" + Number(min) +
                                    " to " + Number(max) + ")");
        }
        return value;
    }

    int32_t IntOf(const toml::node& node, const std::string& name, int32_t min, int32_t max) const {
        const auto* integer = node.as_integer();
        if (integer == nullptr) {
            WrongType(node, name, "an integer");
        }
        const int64_t value = integer->get();
        if (value < min || value > max) {
            Fail(node.source(), name + ": " + std::to_string(value) + " is out of range (" +
                                    std::to_string(min) + " to " + std::to_string(max) + ")");
        }
        return static_cast<int32_t>(value);
    }

    [[noreturn]] void WrongType(const toml::node& node, const std::string& name,
                                const char* expected) const {
        Fail(node.source(), name + ": expected " + expected + ", found " + TypeName(node));
    }

    [[noreturn]] void Fail(const toml::source_region& where, const std::string& what) const {
        throw ScenarioError(file_ + ":" + std::to_string(where.begin.line) + ":" +
                            std::to_string(where.begin.column) + ": " + what);
    }

    [[noreturn]] void FailHere(const std::string& what) const { Fail(table_.source(), what); }

    std::string Dotted(std::string_view key) const {
        return name_.empty() ? std::string(key) : name_ + "." + std::string(key);
    }

    const std::string& File() const { return file_; }

private:
    void Require(std::string_view key, const char* meaning) const {
        if (!Has(key)) {
            FailHere(Dotted(key) + ": missing (" + meaning + ")");
        }
    }

    static bool Before(const toml::source_position& a, const toml::source_position& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    }

    const std::string& file_;
    const toml::table& table_;
    std::string name_;
};

void ReadRun(const TableReader& root, RunSettings& run) {
    const toml::table* table = root.Table("run");
    if (table == nullptr) {
        return;
    }
    TableReader r(root.File(), *table, "run");
    r.AllowOnly({"start_code", "step", "until", "start_position"});
    run.startCode = r.Int("start_code", run.startCode, Int32Min, Int32Max);
    run.stepMs = r.Int("step", run.stepMs, 1, MaxStepMs);
    run.until = r.Real("until", run.until, 0.0, MaxTime);
    run.startPosition = r.Real("start_position", run.startPosition, -MaxPosition, MaxPosition);
}

void ReadTrain(const TableReader& root, TrainSpec& train) {
    const toml::table* table = root.Table("train");
    if (table == nullptr) {
        return;
    }
    TableReader r(root.File(), *table, "train");
    r.AllowOnly({"power_notches", "brake_notches", "acceleration", "constant_power_above",
                 "service_deceleration", "emergency_deceleration", "brake_response",
                 "full_service_pressure", "resistance"});
    train.powerNotches = r.Int("power_notches", train.powerNotches, 1, 32);
    train.brakeNotches = r.Int("brake_notches", train.brakeNotches, 1, 32);
    if (const toml::node* node = r.Node("acceleration")) {
        const toml::array* array = node->as_array();
        if (array == nullptr) {
            r.WrongType(*node, "train.acceleration", "an array of numbers");
        }
        train.acceleration.clear();
        for (const toml::node& element : *array) {
            train.acceleration.push_back(r.RealOf(element, "train.acceleration", 0.0, 100.0));
        }
        if (train.acceleration.size() != static_cast<size_t>(train.powerNotches)) {
            r.Fail(node->source(), "train.acceleration: needs one value per power notch (" +
                                       std::to_string(train.powerNotches) + "), found " +
                                       std::to_string(train.acceleration.size()));
        }
    } else {
        // The default table fits the default notch count; otherwise one even
        // rise up to the top notch's value.
        const double top = train.acceleration.back();
        train.acceleration.resize(static_cast<size_t>(train.powerNotches));
        for (size_t n = 0; n < train.acceleration.size(); ++n) {
            train.acceleration[n] = top * static_cast<double>(n + 1) /
                                    static_cast<double>(train.acceleration.size());
        }
    }
    train.constantPowerAbove = r.Real("constant_power_above", train.constantPowerAbove, 1.0, 400.0);
    train.serviceDeceleration = r.Real("service_deceleration", train.serviceDeceleration, 0.1, 100.0);
    train.emergencyDeceleration =
        r.Real("emergency_deceleration", train.emergencyDeceleration, 0.1, 100.0);
    train.brakeResponse = r.Real("brake_response", train.brakeResponse, 0.0, 30.0);
    train.fullServicePressure =
        r.Real("full_service_pressure", train.fullServicePressure, 1000.0, 2000000.0);
    if (const toml::table* resistance = r.Table("resistance")) {
        TableReader rr(root.File(), *resistance, "train.resistance");
        rr.AllowOnly({"a", "b", "c"});
        train.resistanceA = rr.Real("a", train.resistanceA, 0.0, 10.0);
        train.resistanceB = rr.Real("b", train.resistanceB, 0.0, 1.0);
        train.resistanceC = rr.Real("c", train.resistanceC, 0.0, 0.1);
    }
}

void ReadSignals(const TableReader& root, Scenario& scenario) {
    std::set<std::string> names;
    for (const toml::table* table : root.Tables("signal")) {
        TableReader r(root.File(), *table, "signal");
        r.AllowOnly({"name", "at", "aspect", "changes"});
        Signal signal;
        signal.name = r.String("name", "");
        signal.at = r.RequiredReal("at", -MaxPosition, MaxPosition, "the signal's position in m");
        signal.aspect = r.RequiredInt("aspect", Int32Min, Int32Max, "the aspect shown at the start");
        for (const toml::table* change : r.Tables("changes")) {
            TableReader rc(root.File(), *change, "signal.changes");
            rc.AllowOnly({"time", "aspect"});
            signal.changes.push_back(
                {rc.RequiredReal("time", 0.0, MaxTime, "when the aspect changes, in s"),
                 rc.RequiredInt("aspect", Int32Min, Int32Max, "the new aspect")});
        }
        std::stable_sort(signal.changes.begin(), signal.changes.end(),
                         [](const SignalChange& a, const SignalChange& b) { return a.time < b.time; });
        if (!signal.name.empty() && !names.insert(signal.name).second) {
            r.Fail(r.Node("name")->source(), "signal.name: '" + signal.name + "' is used twice");
        }
        scenario.signals.push_back(std::move(signal));
    }
    std::stable_sort(scenario.signals.begin(), scenario.signals.end(),
                     [](const Signal& a, const Signal& b) { return a.at < b.at; });
}

void ReadBeacons(const TableReader& root, Scenario& scenario) {
    for (const toml::table* table : root.Tables("beacon")) {
        TableReader r(root.File(), *table, "beacon");
        r.AllowOnly({"at", "type", "signal", "optional"});
        Beacon beacon{};
        beacon.at = r.RequiredReal("at", -MaxPosition, MaxPosition, "the beacon's position in m");
        beacon.type = r.RequiredInt("type", Int32Min, Int32Max, "the beacon type");
        beacon.optional = r.Int("optional", 0, Int32Min, Int32Max);
        if (const toml::node* node = r.Node("signal"); node != nullptr && node->is_string()) {
            const std::string& name = node->as_string()->get();
            for (size_t i = 0; i < scenario.signals.size(); ++i) {
                if (scenario.signals[i].name == name) {
                    beacon.signalOf = static_cast<int>(i);
                }
            }
            if (beacon.signalOf < 0) {
                r.Fail(node->source(), "beacon.signal: no signal is named '" + name + "'");
            }
        } else if (node != nullptr && !node->is_integer()) {
            r.WrongType(*node, "beacon.signal", "an aspect (integer) or a signal's name");
        } else {
            beacon.signal = r.Int("signal", 0, Int32Min, Int32Max);
        }
        scenario.beacons.push_back(beacon);
    }
    std::stable_sort(scenario.beacons.begin(), scenario.beacons.end(),
                     [](const Beacon& a, const Beacon& b) { return a.at < b.at; });
}

void ReadStations(const TableReader& root, Scenario& scenario) {
    for (const toml::table* table : root.Tables("station")) {
        TableReader r(root.File(), *table, "station");
        r.AllowOnly({"name", "at", "dwell", "tolerance"});
        Station station;
        station.name = r.String("name", "station " + std::to_string(scenario.stations.size() + 1));
        station.at = r.RequiredReal("at", -MaxPosition, MaxPosition, "the stop position in m");
        station.dwell = r.Real("dwell", 20.0, 0.0, 3600.0);
        station.tolerance = r.Real("tolerance", 10.0, 0.0, 1000.0);
        scenario.stations.push_back(std::move(station));
    }
    std::stable_sort(scenario.stations.begin(), scenario.stations.end(),
                     [](const Station& a, const Station& b) { return a.at < b.at; });
}

int32_t ReadKey(const TableReader& r, const toml::node& node) {
    if (const auto* name = node.as_string()) {
        for (const NamedKey& key : Keys) {
            if (name->get() == key.name) {
                return key.index;
            }
        }
        r.Fail(node.source(), "action.key: unknown key '" + name->get() +
                                  "' (atc_confirm, wiper_up, wiper_down, atc_switch, or an index 0 to 15)");
    }
    if (!node.is_integer()) {
        r.WrongType(node, "action.key", "a key name or an index");
    }
    return r.IntOf(node, "action.key", 0, 15);
}

void ReadActions(const TableReader& root, Scenario& scenario) {
    const TrainSpec& train = scenario.train;
    for (const toml::table* table : root.Tables("action")) {
        TableReader r(root.File(), *table, "action");
        r.AllowOnly({"time", "at", "after", "stopped", "reverser", "power", "brake", "key", "door",
                     "horn", "note"});
        Action action;
        action.line = static_cast<int>(table->source().begin.line);
        action.time = r.OptionalReal("time", 0.0, MaxTime);
        action.at = r.OptionalReal("at", -MaxPosition, MaxPosition);
        action.after = r.OptionalReal("after", 0.0, MaxTime);
        action.stopped = r.Bool("stopped", false);
        action.reverser = r.OptionalInt("reverser", -1, 1);
        action.power = r.OptionalInt("power", 0, train.powerNotches);
        if (const toml::node* node = r.Node("brake")) {
            if (const auto* text = node->as_string()) {
                if (text->get() != "emergency") {
                    r.Fail(node->source(), "action.brake: expected a notch or \"emergency\", found '" +
                                               text->get() + "'");
                }
                action.brake = train.brakeNotches + 1;
            } else {
                action.brake = r.IntOf(*node, "action.brake", 0, train.brakeNotches + 1);
            }
        }
        if (const toml::node* node = r.Node("key")) {
            action.key = ReadKey(r, *node);
        }
        if (const toml::node* node = r.Node("horn")) {
            const auto* text = node->as_string();
            if (text == nullptr) {
                r.WrongType(*node, "action.horn", "\"primary\", \"secondary\" or \"music\"");
            }
            for (int32_t horn = 0; horn < 3; ++horn) {
                if (text->get() == Horns[horn]) {
                    action.horn = horn;
                }
            }
            if (!action.horn) {
                r.Fail(node->source(), "action.horn: expected \"primary\", \"secondary\" or \"music\", found '" +
                                           text->get() + "'");
            }
        }
        if (const toml::node* node = r.Node("door")) {
            const std::string door = r.String("door", "");
            if (door == "open") {
                action.door = DoorCommand::Open;
            } else if (door == "close") {
                action.door = DoorCommand::Close;
            } else {
                r.Fail(node->source(), "action.door: expected \"open\" or \"close\", found '" + door + "'");
            }
        }
        action.note = r.String("note", "");
        scenario.actions.push_back(std::move(action));
    }
}

// "U+00E9" for the UTF-8 sequence at `at`, or "byte 0xE9" when it is not one.
std::string CharacterName(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0U; };
    const unsigned lead = byte(at);
    const size_t length = lead >= 0xF0U ? 4 : lead >= 0xE0U ? 3 : lead >= 0xC2U ? 2 : 0;
    unsigned code = lead & (0x7FU >> length);
    bool whole = length > 0;
    for (size_t i = 1; i < length; ++i) {
        whole = whole && (byte(at + i) & 0xC0U) == 0x80U;
        code = (code << 6U) | (byte(at + i) & 0x3FU);
    }
    std::array<char, 16> name{};
    if (whole && code >= 0x80U) {
        std::snprintf(name.data(), name.size(), "U+%04X", code);
    } else {
        std::snprintf(name.data(), name.size(), "byte 0x%02X", lead);
    }
    return name.data();
}

// toml++ 3.3.0 has undefined behaviour (it reaches __builtin_unreachable) when
// it asks whether certain non-ASCII characters, é or ぁ among them, are
// whitespace. It asks that of every character outside strings and comments;
// of every character of a value that begins with a digit or sign, up to the
// next blank, comma, closing bracket or #, quotes included (it reads ahead to
// tell numbers from dates); of the one after a backslash in a """ string; and
// of the first one after a line-ending backslash. Only the last is valid TOML, and rare, so
// such text is refused before the library sees it. This follows quotes,
// escapes and comments, nothing more: the rest is left to toml++, which stops
// at its first error.
class LibraryFaultGuard {
public:
    LibraryFaultGuard(std::string_view text, const std::string& path)
        : text_(text), path_(path), start_(text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0) {}

    void Check() {
        for (i_ = start_; i_ < text_.size();) {
            if (readAhead_) {
                if (in_ != In::Code && !IsAscii(text_[i_])) {
                    Refuse(i_, "in a value that begins with a digit or sign");
                }
                ReadAhead();
            }
            switch (in_) {
                case In::Code: StepCode(); break;
                case In::Comment: StepComment(); break;
                case In::String:
                case In::MultiLineString: StepString(); break;
            }
        }
    }

private:
    enum class In { Code, Comment, String, MultiLineString };

    static bool IsAscii(char c) { return (static_cast<unsigned char>(c) & 0x80U) == 0; }
    static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool EndsValue(char c) { return IsBlank(c) || c == ',' || c == ']' || c == '}' || c == '#'; }

    char At(size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

    // The library reads such a value on to the next blank, comma, closing
    // bracket or #. Past a space followed by a digit, as in a date and time,
    // it takes the digit and the character after it, whatever that is, and
    // reads on.
    void ReadAhead() {
        const char c = text_[i_];
        if (heldOpen_ > 0) {
            --heldOpen_;
        } else if (c == ' ' && IsDigit(At(i_ + 1))) {
            heldOpen_ = 2;
        } else if (EndsValue(c)) {
            readAhead_ = false;
        }
    }

    size_t QuotesAt(size_t i) const {
        size_t n = 0;
        while (At(i + n) == quote_) {
            ++n;
        }
        return n;
    }

    void StepCode() {
        const char c = text_[i_];
        if (!IsAscii(c)) {
            Refuse(i_, "outside a string or comment");
        }
        const char before = i_ > start_ ? text_[i_ - 1] : ' ';
        if ((IsDigit(c) || c == '+' || c == '-') && (EndsValue(before) || before == '=' || before == '[')) {
            readAhead_ = true;
        }
        if (c == '#') {
            in_ = In::Comment;
        } else if (c == '"' || c == '\'') {
            quote_ = c;
            const bool multiLine = QuotesAt(i_) >= 3;
            in_ = multiLine ? In::MultiLineString : In::String;
            i_ += multiLine ? 3 : 1;
            return;
        }
        ++i_;
    }

    void StepComment() {
        if (text_[i_] == '\n') {
            in_ = In::Code;
        }
        ++i_;
    }

    void StepString() {
        const char c = text_[i_];
        if (trimming_) {
            if (IsBlank(c)) {
                ++i_;
                return;
            }
            trimming_ = false;
            if (!IsAscii(c)) {
                Refuse(i_, "first after a line-ending backslash (write it as a \\u escape)");
            }
        }
        if (c == '\\' && quote_ == '"') {
            if (!IsAscii(At(i_ + 1))) {
                Refuse(i_ + 1, "after a backslash");
            }
            trimming_ = in_ == In::MultiLineString && IsBlank(At(i_ + 1));
            i_ += 2;
            return;
        }
        if (in_ == In::String && (c == quote_ || c == '\n')) {
            in_ = In::Code;
        } else if (in_ == In::MultiLineString && c == quote_) {
            // Three to five quotes end the string, the extra ones in it.
            const size_t quotes = QuotesAt(i_);
            in_ = quotes >= 3 ? In::Code : in_;
            i_ += std::min<size_t>(quotes, 5);
            return;
        }
        ++i_;
    }

    // Columns count characters, as toml++ counts them.
    [[noreturn]] void Refuse(size_t at, const char* where) const {
        size_t line = 1;
        size_t column = 1;
        for (size_t i = start_; i < at; ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 1;
            } else if ((static_cast<unsigned char>(text_[i]) & 0xC0U) != 0x80U) {
                ++column;
            }
        }
        throw ScenarioError(path_ + ":" + std::to_string(line) + ":" + std::to_string(column) +
                            ": syntax error: non-ASCII character " + CharacterName(text_, at) + " " + where);
    }

    std::string_view text_;
    const std::string& path_;
    size_t start_;  // past a byte order mark, which toml++ skips
    size_t i_ = 0;
    In in_ = In::Code;
    char quote_ = 0;  // '"' (with escapes) or '\''
    bool trimming_ = false;  // after a line-ending backslash, up to the next non-blank
    bool readAhead_ = false;  // in what the library reads ahead of a number or date
    int heldOpen_ = 0;  // characters for which that cannot end
};

}  // namespace

Scenario ParseScenario(const std::string& text, const std::string& path) {
    LibraryFaultGuard(text, path).Check();
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& error) {
        throw ScenarioError(path + ":" + std::to_string(error.source().begin.line) + ":" +
                            std::to_string(error.source().begin.column) + ": syntax error: " +
                            std::string(error.description()));
    }
    Scenario scenario;
    scenario.path = path;
    TableReader r(path, root, "");
    r.AllowOnly({"run", "train", "signal", "beacon", "station", "action"});
    ReadRun(r, scenario.run);
    ReadTrain(r, scenario.train);
    ReadSignals(r, scenario);  // before the beacons, which may name signals
    ReadBeacons(r, scenario);
    ReadStations(r, scenario);
    ReadActions(r, scenario);
    return scenario;
}

Scenario LoadScenario(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw ScenarioError(path + ": cannot read the scenario file");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseScenario(text.str(), path);
}

const char* KeyName(int32_t key) {
    for (const NamedKey& named : Keys) {
        if (named.index == key) {
            return named.label;
        }
    }
    return nullptr;
}

const char* HornName(int32_t horn) { return horn >= 0 && horn < 3 ? Horns[horn] : "?"; }

}  // namespace cabatc::drive
