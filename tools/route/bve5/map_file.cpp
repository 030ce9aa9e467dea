#include "route/bve5/map_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "route/bve5/map_expression.h"
#include "route/bve5/map_lexer.h"
#include "common/nearest_name.h"
#include "route/preprocess.h"
#include "common/text.h"
#include "route/text_encoding.h"

using namespace cabatc::text;

namespace cabatc::route::bve5 {

namespace {

// The unknown statements that get a "did you mean": seeking the nearest name
// costs a comparison with every statement the format has, and a file of
// millions of distinct unknown ones would spend minutes on it.
constexpr int64_t MaxSuggested = 100;

// Element[key].Sub.Function(arguments), its arguments evaluated.
struct Call {
    std::string_view name;  // as documented
    std::optional<Value> key;
    std::vector<Value> arguments;
    int line;
};

std::filesystem::path Identity(const std::string& path) {
    std::error_code error;
    const std::filesystem::path given = PathFromUtf8(path);
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    return (error ? given : absolute).lexically_normal();
}

class MapReader : public ExpressionReader {
    using Handler = void (MapReader::*)(const Call&);

    struct Statement {
        std::string_view name;
        Handler handler;  // null: read past and counted
    };

public:
    // The statements of the map grammar by element, each read by a handler
    // or read past; older names in rows of their own.
    static const std::vector<Statement>& Statements() {
        // clang-format off
        static const std::vector<Statement> statements = {
            {"Curve.SetGauge", nullptr},
            {"Curve.Gauge", nullptr},
            {"Curve.SetCenter", nullptr},
            {"Curve.SetFunction", nullptr},
            {"Curve.BeginTransition", nullptr},
            {"Curve.Begin", nullptr},
            {"Curve.BeginCircular", nullptr},
            {"Curve.End", nullptr},
            {"Curve.Interpolate", nullptr},
            {"Curve.Change", nullptr},
            {"Gradient.BeginTransition", nullptr},
            {"Gradient.Begin", nullptr},
            {"Gradient.BeginConst", nullptr},
            {"Gradient.End", nullptr},
            {"Gradient.Interpolate", nullptr},
            {"Track.X.Interpolate", nullptr},
            {"Track.Y.Interpolate", nullptr},
            {"Track.Position", nullptr},
            {"Track.Cant.SetGauge", nullptr},
            {"Track.Cant.SetCenter", nullptr},
            {"Track.Cant.SetFunction", nullptr},
            {"Track.Cant.BeginTransition", nullptr},
            {"Track.Cant.Begin", nullptr},
            {"Track.Cant.End", nullptr},
            {"Track.Cant.Interpolate", nullptr},
            {"Track.Gauge", nullptr},
            {"Track.Cant", nullptr},
            {"Structure.Load", nullptr},
            {"Structure.Put", nullptr},
            {"Structure.Put0", nullptr},
            {"Structure.PutBetween", nullptr},
            {"Repeater.Begin", nullptr},
            {"Repeater.Begin0", nullptr},
            {"Repeater.End", nullptr},
            {"Background.Change", nullptr},
            {"Station.Load", &MapReader::StationLoad},
            {"Station.Put", &MapReader::StationPut},
            {"Section.Begin", &MapReader::SectionBegin},
            {"Section.BeginNew", &MapReader::SectionBegin},
            {"Section.SetSpeedLimit", &MapReader::SpeedsOfSignals},
            {"Signal.Load", nullptr},
            {"Signal.Put", &MapReader::SignalPut},
            {"Signal.SpeedLimit", &MapReader::SpeedsOfSignals},
            {"Beacon.Put", &MapReader::BeaconPut},
            {"SpeedLimit.Begin", &MapReader::LimitBegin},
            {"SpeedLimit.End", &MapReader::LimitEnd},
            {"PreTrain.Pass", &MapReader::PreTrain},
            {"Light.Ambient", nullptr},
            {"Light.Diffuse", nullptr},
            {"Light.Direction", nullptr},
            {"Fog.Interpolate", nullptr},
            {"Fog.Set", nullptr},
            {"DrawDistance.Change", nullptr},
            {"CabIlluminance.Interpolate", nullptr},
            {"CabIlluminance.Set", nullptr},
            {"Irregularity.Change", nullptr},
            {"Adhesion.Change", nullptr},
            {"Sound.Load", nullptr},
            {"Sound.Play", nullptr},
            {"Sound3D.Load", nullptr},
            {"Sound3D.Put", nullptr},
            {"RollingNoise.Change", nullptr},
            {"FlangeNoise.Change", nullptr},
            {"JointNoise.Play", nullptr},
            {"Train.Add", nullptr},
            {"Train.Load", nullptr},
            {"Train.Enable", nullptr},
            {"Train.Stop", nullptr},
            {"Legacy.Fog", nullptr},
            {"Legacy.Curve", nullptr},
            {"Legacy.Pitch", nullptr},
            {"Legacy.Turn", nullptr},
            {"Crack.Put", nullptr},
        };
        // clang-format on
        return statements;
    }

    static const std::vector<std::string_view>& Names() {
        static const std::vector<std::string_view> names = [] {
            std::vector<std::string_view> all;
            for (const Statement& statement : Statements()) {
                all.push_back(statement.name);
            }
            return all;
        }();
        return names;
    }

    MapReader(const std::string& path, uint32_t seed) : ExpressionReader(seed), counts_(Statements().size(), 0) {
        map_.path = path;
        map_.seed = seed;
    }

    MapFile Read(const std::string& bytes) {
        Count(bytes.size(), {map_.path, 0});
        std::vector<std::filesystem::path> open{Identity(map_.path)};
        ReadFile(bytes, map_.path, open);
        Finish();
        return std::move(map_);
    }

private:
    // Lower-case name: into Statements().
    static const std::unordered_map<std::string, size_t>& Index() {
        static const std::unordered_map<std::string, size_t> index = [] {
            std::unordered_map<std::string, size_t> all;
            for (size_t i = 0; i < Statements().size(); ++i) {
                std::string lower;
                AppendLower(lower, Statements()[i].name);
                all.emplace(std::move(lower), i);
            }
            return all;
        }();
        return index;
    }

    // ---- files

    void ReadFile(std::string_view bytes, const std::string& path, std::vector<std::filesystem::path>& open) {
        const TextFile file = DecodeFile(bytes, path, MapKind, map_.warnings);
        if (map_.files.empty()) {
            map_.version = file.version;
        }
        map_.files.push_back(path);
        const std::string* outer = file_;
        file_ = &path;
        Lexer lexer(file.body, path, 2);
        std::vector<Token> tokens;
        while (lexer.Next(tokens)) {
            Run(tokens, open);
        }
        file_ = outer;
    }

    // A file a statement names, read within what the map may still grow by.
    std::string ReadNamed(const std::string& target) {
        std::string bytes =
            ReadNamedFile(target, MaxRouteBytes - produced_, Here(), "the map grows past " + Size(MaxRouteBytes));
        Count(bytes.size(), Here());
        return bytes;
    }

    void Include(const std::string& name, std::vector<std::filesystem::path>& open) {
        const std::string target = ResolvePath(*file_, name);
        const std::filesystem::path identity = Identity(target);
        for (const std::filesystem::path& outer : open) {
            if (outer == identity) {
                Fail(*file_, line_, "circular include of " + target);
            }
        }
        if (static_cast<int>(open.size()) > MaxIncludeDepth) {
            Fail(*file_, line_, "include nested deeper than " + std::to_string(MaxIncludeDepth) + " files");
        }
        if (++includes_ > MaxIncludes) {
            Fail(*file_, line_, "more than " + std::to_string(MaxIncludes) + " included files");
        }
        const std::string bytes = ReadNamed(target);
        open.push_back(identity);
        ReadFile(bytes, target, open);
        open.pop_back();
    }

    // ---- statements

    void Run(const std::vector<Token>& tokens, std::vector<std::filesystem::path>& open) {
        if (tokens.empty()) {
            return;
        }
        tokens_ = &tokens;
        at_ = 0;
        line_ = tokens.front().line;
        const Token& first = tokens.front();
        const bool named = first.kind == TokenKind::Name;
        const bool member =
            tokens.size() > 1 && (tokens[1].kind == TokenKind::Dot || tokens[1].kind == TokenKind::LeftBracket);
        if (first.kind == TokenKind::Variable && tokens.size() > 1 && tokens[1].kind == TokenKind::Equals) {
            at_ = 2;
            Value value = Expression(0);
            End();
            Count(value.text.size(), Here());
            std::string name;
            AppendLower(name, first.text);
            variables_[std::move(name)] = std::move(value);
        } else if (named && !member && IsNamed(first.text, "include")) {
            at_ = 1;
            const Value name = Expression(0);
            End();
            if (name.kind != Value::Kind::String) {
                Fail(*file_, line_, "include takes a file's name as a string, not " + Describe(name));
            }
            Include(name.text, open);
        } else if (named && member) {
            Element();
        } else {
            const Value distance = Expression(0);
            End();
            Distance(distance);
        }
    }

    void Distance(const Value& value) {
        if (value.kind != Value::Kind::Number) {
            Fail(*file_, line_, "a distance is a number, not " + Describe(value));
        }
        if (!std::isfinite(value.number)) {
            Fail(*file_, line_, "distance " + Describe(value) + " is not finite");
        }
        if (value.number < 0) {
            Fail(*file_, line_, "distance " + Describe(value) + " is negative");
        }
        // The CSV route's bound: no line is longer, and the drive's arithmetic
        // on positions stays exact to the millimetre below it.
        if (value.number > MaxTrackPosition) {
            Fail(*file_, line_, "distance " + Describe(value) + " is past " + text::Number(MaxTrackPosition) + " m");
        }
        distance_ = value.number + 0.0;  // never -0
        map_.end = std::max(map_.end, distance_);
    }

    void Element() {
        std::string lower;
        const Token& element = tokens_->front();
        std::string written(element.text);
        AppendLower(lower, element.text);
        at_ = 1;
        Call call{{}, std::nullopt, {}, line_};
        if (Accept(TokenKind::LeftBracket)) {
            call.key = Expression(0);
            Expect(TokenKind::RightBracket, "']'");
            if (call.key->kind == Value::Kind::Null) {
                Fail(*file_, line_, written + "[null]: a key is a string or a number");
            }
        }
        while (Accept(TokenKind::Dot)) {
            const Token& part = Expect(TokenKind::Name, "a name after '.'");
            lower += '.';
            AppendLower(lower, part.text);
            written += '.';
            written += part.text;
            if (Peek() != nullptr && Peek()->kind == TokenKind::LeftBracket) {
                Fail(*file_, Peek()->line, "a key follows only the element's name, as in Track['x'].X.Interpolate");
            }
        }
        if (lower.find('.') == std::string::npos) {
            Fail(*file_, line_, written + "[...] names no function, as in Station['a'].Put(...)");
        }
        Expect(TokenKind::LeftParenthesis, "'(' and the arguments of " + written);
        if (!Accept(TokenKind::RightParenthesis)) {
            do {
                call.arguments.push_back(Expression(0));
            } while (Accept(TokenKind::Comma));
            Expect(TokenKind::RightParenthesis, "',' or ')'");
        }
        End();
        const auto found = Index().find(lower);
        if (found == Index().end()) {
            Unknown(lower, written);
            return;
        }
        const Statement& statement = Statements()[found->second];
        if (statement.handler == nullptr) {
            ++counts_[found->second];
            return;
        }
        call.name = statement.name;
        (this->*statement.handler)(call);
    }

    // The first MaxSuggested warnings of unknown statements say the name
    // meant; later ones keep a suggestion already found, and are counted
    // past the warnings kept.
    void Unknown(const std::string& lower, const std::string& written) {
        ++unknown_;
        auto remembered = suggestions_.find(lower);
        if (remembered == suggestions_.end() && unknown_ <= MaxSuggested) {
            remembered =
                suggestions_.emplace(lower, DidYouMean(NearestName(written, Names(), Nearness::ThirdOfLength))).first;
        }
        map_.warnings.Add(Here(), "unknown statement " + written +
                                      (remembered != suggestions_.end() ? remembered->second : std::string()));
    }

    // ---- the arguments of the statements the drive takes

    [[noreturn]] void Refuse(const Call& call, const std::string& what) const {
        Fail(*file_, call.line, std::string(call.name) + ": " + what);
    }

    void Arguments(const Call& call, size_t least, size_t most, std::string_view form) const {
        const size_t given = call.arguments.size();
        if (given >= least && given <= most) {
            return;
        }
        const std::string count = least == most      ? std::to_string(least)
                                  : most == SIZE_MAX ? std::to_string(least) + " or more"
                                                     : std::to_string(least) + " to " + std::to_string(most);
        Fail(*file_, call.line,
             std::string(call.name) + " takes " + count + (least == 1 && most == 1 ? " argument" : " arguments") +
                 (form.empty() ? "" : " (" + std::string(form) + ")") + ", not " + std::to_string(given));
    }

    int32_t Whole(const Call& call, size_t index, std::string_view what, int64_t least = INT32_MIN,
                  int64_t most = INT32_MAX) const {
        const Value& value = call.arguments[index];
        const bool whole = value.kind == Value::Kind::Number && std::isfinite(value.number) &&
                           value.number == std::floor(value.number);
        if (!whole || value.number < static_cast<double>(least) || value.number > static_cast<double>(most)) {
            const std::string range = least == INT32_MIN ? ""
                                      : most == INT32_MAX
                                          ? " of " + std::to_string(least) + " or more"
                                          : " from " + std::to_string(least) + " to " + std::to_string(most);
            Refuse(call, std::string(what) + " " + Describe(value) + " is not a whole number" + range);
        }
        return static_cast<int32_t>(value.number);
    }

    double Number(const Call& call, size_t index, std::string_view what) const {
        const Value& value = call.arguments[index];
        if (value.kind != Value::Kind::Number || !std::isfinite(value.number)) {
            Refuse(call, std::string(what) + " " + Describe(value) + " is not a number");
        }
        return value.number + 0.0;
    }

    std::string KeyOf(const Call& call) {
        if (!call.key) {
            Refuse(call, "no key: it is written as " + std::string(call.name.substr(0, call.name.find('.'))) + "[key]" +
                             std::string(call.name.substr(call.name.find('.'))) + "(...)");
        }
        std::string key = call.key->kind == Value::Kind::String ? call.key->text : FormatNumber(call.key->number);
        Count(key.size(), Here());
        return key;
    }

    void BeaconPut(const Call& call) {
        Arguments(call, 3, 3, "type, section, sendData");
        const int32_t type = Whole(call, 0, "type");
        const int32_t section = Whole(call, 1, "section", -1);
        const int32_t optional = Whole(call, 2, "sendData");
        map_.beacons.push_back({distance_, type, section == -1 ? SectionReference::NextRed : SectionReference::Relative,
                                section == -1 ? 0 : section, optional, Here()});
    }

    void SectionBegin(const Call& call) {
        Arguments(call, 1, SIZE_MAX, "s0, s1, ..., sN");
        Section section{distance_, {}, Here()};
        for (size_t i = 0; i < call.arguments.size(); ++i) {
            section.signals.push_back(Whole(call, i, "signal index", 0));
        }
        map_.sections.push_back(std::move(section));
    }

    void SpeedsOfSignals(const Call& call) {
        Arguments(call, 1, SIZE_MAX, "v0, v1, ..., vN");
        SignalSpeeds speeds{distance_, {}, Here()};
        for (size_t i = 0; i < call.arguments.size(); ++i) {
            if (call.arguments[i].kind == Value::Kind::Null) {
                speeds.speeds.emplace_back(std::nullopt);
                continue;
            }
            const double speed = Number(call, i, "speed");
            if (speed < 0) {
                Refuse(call, "speed " + Describe(call.arguments[i]) + " is negative");
            }
            speeds.speeds.emplace_back(speed);
        }
        map_.signalSpeeds.push_back(std::move(speeds));
    }

    void SignalPut(const Call& call) {
        std::string key = KeyOf(call);
        Arguments(call, 1, SIZE_MAX, "section, trackKey, x, y, ...");
        map_.signals.push_back({distance_, std::move(key), Whole(call, 0, "section", 0), Here()});
    }

    void StationLoad(const Call& call) {
        Arguments(call, 1, 1, "file");
        if (call.arguments[0].kind != Value::Kind::String) {
            Refuse(call, "file " + Describe(call.arguments[0]) + " is not a string");
        }
        const std::string target = ResolvePath(*file_, call.arguments[0].text);
        StationList list = ParseStationList(ReadNamed(target), target);
        for (Station& station : list.stations) {
            std::string lower = Lower(station.key);
            const auto [given, fresh] = stationKeys_.emplace(std::move(lower), map_.stations.size());
            if (!fresh) {
                const Where& first = map_.stations[given->second].where;
                Fail(station.where.file, station.where.line,
                     "station key " + Shown(station.key) + " is given twice (first " + first.file + ":" +
                         std::to_string(first.line) + ")");
            }
            map_.stations.push_back(std::move(station));
        }
        for (Warning& warning : list.warnings.kept) {
            map_.warnings.Add(warning.where, std::move(warning.text));
        }
        map_.warnings.dropped += list.warnings.dropped;
        map_.stationLists.push_back(target);
    }

    void StationPut(const Call& call) {
        std::string key = KeyOf(call);
        Arguments(call, 3, 3, "door, margin1, margin2");
        const int32_t door = Whole(call, 0, "door", -1, 1);
        const double backward = Number(call, 1, "margin1");
        const double forward = Number(call, 2, "margin2");
        if (backward > 0) {
            Refuse(call, "margin1 " + Describe(call.arguments[1]) + " is above 0: it is the margin behind the stop");
        }
        if (forward < 0) {
            Refuse(call, "margin2 " + Describe(call.arguments[2]) + " is below 0: it is the margin ahead of the stop");
        }
        map_.stops.push_back({distance_, std::move(key), 0, door, -backward + 0.0, forward, Here()});
    }

    void LimitBegin(const Call& call) {
        Arguments(call, 1, 1, "v");
        const double speed = Number(call, 0, "speed");
        if (speed <= 0) {
            Refuse(call, "speed " + Describe(call.arguments[0]) + " is not above 0 (SpeedLimit.End() ends a limit)");
        }
        map_.limits.push_back({distance_, speed, Here()});
    }

    void LimitEnd(const Call& call) {
        Arguments(call, 0, 0, "");
        map_.limits.push_back({distance_, std::nullopt, Here()});
    }

    void PreTrain(const Call& call) {
        Arguments(call, 1, 1, "time");
        const Value& time = call.arguments[0];
        double seconds = 0;
        if (time.kind == Value::Kind::String) {
            const auto parsed = ParseTimeOfDay(time.text);
            if (!parsed) {
                Refuse(call, "time " + Describe(time) + " is not HH:MM:SS");
            }
            seconds = *parsed;
        } else {
            seconds = Number(call, 0, "time");
            if (seconds < 0) {
                Refuse(call, "time " + Describe(time) + " is negative");
            }
        }
        map_.preTrain.push_back({distance_, seconds, Here()});
    }

    // ---- the end

    void Finish() {
        for (Stop& stop : map_.stops) {
            const auto found = stationKeys_.find(Lower(stop.key));
            if (found == stationKeys_.end()) {
                Fail(stop.where.file, stop.where.line,
                     "Station[" + Shown(stop.key) + "].Put: " +
                         (map_.stationLists.empty() ? std::string("no station list is loaded (Station.Load)")
                                                    : "no station " + Shown(stop.key) + " in the station list"));
            }
            stop.station = found->second;
        }
        const auto byPosition = [](const auto& a, const auto& b) { return a.at < b.at; };
        std::stable_sort(map_.sections.begin(), map_.sections.end(), byPosition);
        std::stable_sort(map_.signalSpeeds.begin(), map_.signalSpeeds.end(), byPosition);
        std::stable_sort(map_.beacons.begin(), map_.beacons.end(), byPosition);
        std::stable_sort(map_.signals.begin(), map_.signals.end(), byPosition);
        std::stable_sort(map_.stops.begin(), map_.stops.end(), byPosition);
        std::stable_sort(map_.limits.begin(), map_.limits.end(), byPosition);
        std::stable_sort(map_.preTrain.begin(), map_.preTrain.end(), byPosition);
        for (size_t i = 0; i < counts_.size(); ++i) {
            if (counts_[i] > 0) {
                map_.skipped[std::string(Statements()[i].name)] += counts_[i];
                map_.skippedCount += counts_[i];
            }
        }
    }

    MapFile map_;
    std::vector<int64_t> counts_;                               // read past, by statement
    std::unordered_map<std::string, size_t> stationKeys_;       // lower case: into map_.stations
    std::unordered_map<std::string, std::string> suggestions_;  // unknown statement: its " (did you mean ...)"
    int64_t unknown_ = 0;                                       // warnings of unknown statements so far
    int includes_ = 0;
};

}  // namespace

const std::vector<std::string_view>& KnownStatements() { return MapReader::Names(); }

MapFile ParseMap(const std::string& bytes, const std::string& path, uint32_t seed) {
    return MapReader(path, seed).Read(bytes);
}

MapFile LoadMap(const std::string& path, uint32_t seed) {
    return ParseMap(ReadNamedFile(path, MaxRouteBytes, {path, 0}, "the map file is larger than " + Size(MaxRouteBytes)),
                    path, seed);
}

}  // namespace cabatc::route::bve5
