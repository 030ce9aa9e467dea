#include "route/bve5/scenario_file.h"

#include <cmath>
#include <random>
#include <string_view>

#include "common/nearest_name.h"
#include "route/route_file.h"
#include "common/text.h"

using namespace cabatc::text;

namespace cabatc::route::bve5 {

namespace {

enum class Key { Title, Route, RouteTitle, Vehicle, VehicleTitle, Author, Image, Comment };

struct KeyName {
    std::string_view name;
    Key key;
};

// clang-format off
constexpr KeyName Keys[] = {
    {"Title", Key::Title},   {"Route", Key::Route},   {"RouteTitle", Key::RouteTitle}, {"Vehicle", Key::Vehicle},
    {"VehicleTitle", Key::VehicleTitle}, {"Author", Key::Author}, {"Image", Key::Image}, {"Comment", Key::Comment},
};
// clang-format on

std::vector<Choice> ReadChoices(std::string_view value, std::string_view key, const std::string& path, int line) {
    std::vector<Choice> choices;
    size_t start = 0;
    while (true) {
        const size_t bar = value.find('|', start);
        std::string_view part = Trim(value.substr(start, bar == std::string_view::npos ? bar : bar - start));
        Choice choice;
        const size_t star = part.rfind('*');
        if (star != std::string_view::npos) {
            const std::string_view weight = Trim(part.substr(star + 1));
            const auto number = ParseNumber(weight);
            if (!number || !std::isfinite(*number) || *number <= 0) {
                Fail(path, line, std::string(key) + ": weight " + Shown(weight) + " is not a finite number above 0");
            }
            choice.weight = *number;
            part = Trim(part.substr(0, star));
        }
        if (part.empty()) {
            Fail(path, line, std::string(key) + ": a choice without a file name");
        }
        choice.path = std::string(part);
        choices.push_back(std::move(choice));
        if (bar == std::string_view::npos) {
            // The draw scales the sum: past the largest double it is
            // infinite, and every draw would pick the last choice.
            double total = 0;
            for (const Choice& each : choices) {
                total += each.weight;
            }
            if (!std::isfinite(total)) {
                Fail(path, line, std::string(key) + ": the weights' sum is not a finite number");
            }
            return choices;
        }
        start = bar + 1;
    }
}

void Pick(ChosenFile& file, const std::string& scenarioPath, std::mt19937& random) {
    const Choice* chosen = &file.choices.back();
    if (file.choices.size() > 1) {
        double total = 0;
        for (const Choice& choice : file.choices) {
            total += choice.weight;
        }
        const double point = static_cast<double>(static_cast<uint32_t>(random())) / 4294967296.0 * total;
        double sum = 0;
        for (const Choice& choice : file.choices) {
            sum += choice.weight;
            if (point < sum) {
                chosen = &choice;
                break;
            }
        }
    }
    file.path = ResolvePath(scenarioPath, chosen->path);
}

}  // namespace

ScenarioFile ParseScenario(const std::string& bytes, const std::string& path, uint32_t seed) {
    ScenarioFile scenario;
    scenario.path = path;
    scenario.seed = seed;
    const TextFile file = DecodeFile(bytes, path, ScenarioKind, scenario.warnings);
    scenario.version = file.version;
    std::vector<std::string_view> names;
    for (const KeyName& key : Keys) {
        names.push_back(key.name);
    }
    std::vector<int> given(std::size(Keys), 0);
    for (const NumberedLine& line : BodyLines(file.body, "#;")) {
        const auto pair = SplitKeyValue(line.text);
        if (!pair) {
            Fail(path, line.number, Shown(line.text) + " is not Key = value");
        }
        const KeyName* found = nullptr;
        for (const KeyName& key : Keys) {
            if (Lower(key.name) == Lower(pair->key)) {
                found = &key;
            }
        }
        if (found == nullptr) {
            scenario.warnings.Add({path, line.number},
                                  "unknown key " + std::string(pair->key) +
                                      DidYouMean(NearestName(pair->key, names, Nearness::ThirdOfLength)));
            continue;
        }
        int& first = given[static_cast<size_t>(found - Keys)];
        if (first != 0) {
            scenario.warnings.Add({path, line.number}, std::string(found->name) + " is given again (first on line " +
                                                           std::to_string(first) + "): this one counts");
        } else {
            first = line.number;
        }
        const std::string value(pair->value);
        switch (found->key) {
            case Key::Title:
                scenario.title = value;
                break;
            case Key::Route:
                scenario.route = {ReadChoices(value, found->name, path, line.number), {}, line.number};
                break;
            case Key::RouteTitle:
                scenario.routeTitle = value;
                break;
            case Key::Vehicle:
                scenario.vehicle = {ReadChoices(value, found->name, path, line.number), {}, line.number};
                break;
            case Key::VehicleTitle:
                scenario.vehicleTitle = value;
                break;
            case Key::Author:
                scenario.author = value;
                break;
            case Key::Image:
                scenario.image = value;
                break;
            case Key::Comment:
                scenario.comment = value;
                break;
        }
    }
    if (scenario.route.choices.empty()) {
        Fail(path, 0, "the scenario names no Route");
    }
    if (scenario.vehicle.choices.empty()) {
        Fail(path, 0, "the scenario names no Vehicle");
    }
    std::mt19937 random(seed);
    Pick(scenario.route, path, random);
    Pick(scenario.vehicle, path, random);
    return scenario;
}

ScenarioFile LoadScenario(const std::string& path, uint32_t seed) {
    return ParseScenario(ReadNamedFile(path, MaxSmallFileBytes, {path, 0},
                                       "the scenario file is larger than " + Size(MaxSmallFileBytes)),
                         path, seed);
}

}  // namespace cabatc::route::bve5
