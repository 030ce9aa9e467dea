#include "route/route_file.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/nearest_name.h"
#include "route/preprocess.h"
#include "route/route_commands.h"
#include "route/route_reader.h"
#include "route/sections.h"
#include "common/text.h"
#include "route/text_encoding.h"

using namespace cabatc::text;

namespace cabatc::route {

namespace detail {

Reader::Reader(const std::string& path, uint32_t seed) {
    route_.path = path;
    route_.seed = seed;
    route_.end = 0;
}

RouteFile Reader::Read(const std::string& bytes) {
    // The syntax is the file's by its name; the commands are one table.
    expressions_ = Preprocess(ToUtf8(bytes), route_.path, route_.seed, SyntaxOf(route_.path));
    double at = 0;
    for (const Expression& expression : expressions_) {
        if (expression.lexWarning) {
            Warn(expression, expression.text);
        } else if (LooksLikePosition(expression.text)) {
            // What a comma cut from a comment is read past, as the simulator does.
            if (expression.afterComment && !ParseLength(expression.text, units_.back())) {
                Warn(expression, Shown(expression.text) + " is not a track position");
                continue;
            }
            at = Position(expression, units_.back());
            route_.end = std::max(route_.end, at);
        } else {
            Parse(expression, at);
        }
    }
    std::stable_sort(commands_.begin(), commands_.end(),
                     [](const Command& a, const Command& b) { return a.at < b.at; });
    for (const Command& command : commands_) {
        Apply(command);
    }
    SignalPictures();
    StationsWithoutStops();
    if (leftOut_ > 0) {
        route_.warnings.push_back(
            {firstLeftOut_.file, firstLeftOut_.line,
             std::to_string(leftOut_) + (leftOut_ == 1 ? " more warning from here on is not listed"
                                                       : " more warnings from here on are not listed")});
    }
    return std::move(route_);
}

void Reader::Fail(const Command& command, const std::string& what) {
    std::string message = what;
    FullWidthSeen seen{};
    for (size_t i = 0; i < command.arguments.size(); ++i) {
        for (const std::string& form : FullWidthIn(command.arguments[i], false, seen)) {
            message += " (" + form + ")";
        }
    }
    route::Fail(*command.where, message);
}

void Reader::Warn(const Expression& expression, const std::string& what) {
    if (route_.warnings.size() >= MaxWarnings) {
        if (leftOut_++ == 0) {
            firstLeftOut_ = {Printable(expression.file), expression.line, {}};
        }
        return;
    }
    const std::string invisible = InvisibleIn(expression.text);
    const std::string named = invisible.empty() ? what : what + " (" + invisible + ")";
    route_.warnings.push_back({Printable(expression.file), expression.line,
                               Printable(expression.afterComment ? named + std::string(AfterCommentHint) : named)});
}

double Reader::Position(const Expression& expression, const std::vector<double>& units) {
    const auto length = ParseLength(expression.text, units);
    if (!length) {
        std::string what = Shown(expression.text) + " is not a track position";
        FullWidthSeen seen{};
        for (const std::string& form : FullWidthIn(expression.text, false, seen)) {
            what += " (" + form + ")";
        }
        route::Fail(expression, what);
    }
    const std::string shifted =
        expression.offset != 0 ? " with the $Include offset " + Number(expression.offset) + " m" : "";
    const double at = *length + expression.offset;
    if (*length < 0 || at < 0) {
        route::Fail(expression, "track position " + Shown(expression.text) + shifted + " is " +
                                    (shifted.empty() ? "negative" : Number(at) + " m: positions are 0 or more"));
    }
    if (at > MaxTrackPosition) {
        route::Fail(expression, "track position " + Shown(expression.text) + shifted + " is past " +
                                    Number(MaxTrackPosition) + " m");
    }
    return at;
}

std::span<const CommandReader> Reader::CommandReaders() {
    // clang-format off
    static constexpr CommandReader readers[] = {
        {"Route.Change", &Reader::RouteChange},
        {"Track.Section", &Reader::SectionCommand},
        {"Track.Signal", &Reader::SignalCommand},
        {"Track.Sig", &Reader::SignalCommand},
        {"Track.SigF", &Reader::SigFCommand},  // the picture of a signal on a section: no section of its own
        {"Track.Beacon", &Reader::BeaconCommand},
        {"Track.Transponder", &Reader::TransponderCommand},
        {"Track.Tr", &Reader::TransponderCommand},
        {"Track.AtsSn", &Reader::AtsSnCommand},
        {"Track.AtsP", &Reader::AtsPCommand},
        {"Track.Sta", &Reader::StationCommand},
        {"Track.Station", &Reader::ShortStationCommand},
        {"Track.Stop", &Reader::StopCommand},
        {"Track.Limit", &Reader::LimitCommand},
    };
    // clang-format on
    return readers;
}

void Reader::Parse(const Expression& expression, double at) {
    std::string_view text = expression.text;
    if (StartsWithNoCase(text, "with") && (text.size() == 4 || text[4] == ' ' || text[4] == '\t')) {
        prefix_ = std::string(Trim(text.substr(4)));
        return;
    }
    // A full-width parenthesis ends the name too, to be warned of with the arguments.
    const size_t nameEnd = std::min({text.find_first_of(" \t("), text.find("\xEF\xBC\x88"), text.size()});
    std::string written(text.substr(0, nameEnd));
    if (!written.empty() && written.front() == '.') {
        written = prefix_ + written;
    }
    std::string name = Lower(written);
    const auto known = Known().find(name);
    if (known == Known().end()) {
        const std::string shown = FirstCharacters(written.empty() ? text : std::string_view(written), 32);
        Warn(expression, "unknown command " + shown + DidYouMean(written, KnownNames()));
        return;
    }
    std::string_view rest = Trim(text.substr(nameEnd));
    std::string_view arguments = rest;
    if (!rest.empty() && rest.front() == '(') {
        const size_t close = Closing(rest);
        if (close == std::string_view::npos) {
            route::Fail(expression.file, expression.line, name + " without its closing parenthesis");
        }
        arguments = rest.substr(1, close - 1);
        const std::string_view after = Trim(rest.substr(close + 1));
        if (!after.empty() && after.front() == '.') {
            // An indexed command: its own arguments follow the suffix.
            const std::string_view suffix = after.substr(std::min(after.find_first_of(" \t("), after.size()));
            arguments = Trim(suffix);
            if (!arguments.empty() && arguments.front() == '(') {
                arguments = arguments.substr(
                    1, Closing(arguments) == std::string_view::npos ? std::string_view::npos : Closing(arguments) - 1);
            }
        }
    }
    Command command{at, std::move(name), {}, &expression, units_.size() - 1, speedUnit_, known->second.reader};
    if (!Trim(arguments).empty()) {
        size_t start = 0;
        for (size_t semicolon = arguments.find(';'); semicolon != std::string_view::npos;
             semicolon = arguments.find(';', start)) {
            command.arguments.emplace_back(Trim(arguments.substr(start, semicolon - start)));
            start = semicolon + 1;
        }
        command.arguments.emplace_back(Trim(arguments.substr(start)));
    }
    if (known->second.option || (command.reader != nullptr && command.reader->read != nullptr)) {
        FullWidthWarnings(command, known->second.name);
    }
    if (!known->second.option || !Option(command)) {
        commands_.push_back(std::move(command));
    }
}

void Reader::FullWidthWarnings(const Command& command, std::string_view name) {
    FullWidthSeen seen{};
    for (size_t i = 0; i < command.arguments.size(); ++i) {
        const bool stationName = i == 0 && (command.name == "track.sta" || command.name == "track.station");
        for (const std::string& form : FullWidthIn(command.arguments[i], stationName, seen)) {
            Warn(*command.where, std::string(name) + ": " + form);
        }
    }
}

size_t Reader::Closing(std::string_view text) {
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')' && --depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

bool Reader::Option(const Command& command) {
    if (command.name == "options.unitoflength") {
        std::vector<double> factors;
        for (size_t i = 0; i < std::max<size_t>(command.arguments.size(), 1); ++i) {
            const std::string_view text = Argument(command, i);
            const auto factor = text.empty() ? std::optional(i == 0 ? 1.0 : 0.0) : ParseNumber(text);
            if (!factor) {
                Fail(command, "Options.UnitOfLength: factor " + Shown(text) + " is not a number");
            }
            factors.push_back(*factor);
        }
        units_.push_back(std::move(factors));
        return true;
    }
    if (command.name == "options.unitofspeed") {
        const auto unit = ParseNumber(Argument(command, 0));
        if (!unit || *unit <= 0) {
            Fail(command, "Options.UnitOfSpeed: " + Shown(Argument(command, 0)) + " is not a number above 0");
        }
        speedUnit_ = *unit;
        return true;
    }
    if (command.name == "options.sectionbehavior") {
        const auto mode = ParseInt(Argument(command, 0));
        if (!mode || (*mode != 0 && *mode != 1)) {
            Fail(command, "Options.SectionBehavior: " + Shown(Argument(command, 0)) + " is not 0 or 1");
        }
        route_.sectionBehavior = *mode == 0 ? SectionBehavior::Default : SectionBehavior::Simplified;
        return true;
    }
    return false;
}

void Reader::Apply(const Command& command) {
    if (command.reader == nullptr) {
        ++route_.skipped[command.name];
        ++route_.skippedCount;
    } else if (command.reader->read != nullptr) {
        (this->*command.reader->read)(command);
    }
}

const std::unordered_map<std::string, KnownCommand>& Reader::Known() {
    static const std::unordered_map<std::string, KnownCommand> known = [] {
        std::unordered_map<std::string, KnownCommand> table;
        for (const std::string_view name : OptionCommands) {
            table.emplace(Lower(name), KnownCommand{name, true, nullptr});
        }
        for (const CommandReader& reader : CommandReaders()) {
            table.emplace(Lower(reader.name), KnownCommand{reader.name, false, &reader});
        }
        for (const std::string_view name : ReadPastCommands) {
            table.emplace(Lower(name), KnownCommand{name, false, nullptr});
        }
        return table;
    }();
    return known;
}

std::span<const std::string_view> Reader::KnownNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all(std::begin(OptionCommands), std::end(OptionCommands));
        for (const CommandReader& reader : CommandReaders()) {
            all.push_back(reader.name);
        }
        all.insert(all.end(), std::begin(ReadPastCommands), std::end(ReadPastCommands));
        all.insert(all.end(), std::begin(Directives), std::end(Directives));
        return all;
    }();
    return names;
}

}  // namespace detail

RouteFile ParseRoute(const std::string& bytes, const std::string& path, uint32_t seed) {
    return detail::Reader(path, seed).Read(bytes);
}

RouteFile LoadRoute(const std::string& path, uint32_t seed) {
    std::string bytes;
    const ReadStatus status = ReadFileBytes(PathFromUtf8(path), MaxRouteBytes, bytes);
    if (status == ReadStatus::TooLarge) {
        throw RouteError(path + ":0: the route file is larger than " + Size(MaxRouteBytes));
    }
    if (status != ReadStatus::Ok) {
        throw RouteError(path + ":0: cannot read the route file");
    }
    return ParseRoute(bytes, path, seed);
}

}  // namespace cabatc::route
