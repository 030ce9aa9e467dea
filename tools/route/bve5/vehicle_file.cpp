#include "bve5/vehicle_file.h"

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "preprocess.h"  // Fail, Lower, ParseInt, ParseNumber

namespace cabatc::route::bve5 {

namespace {

constexpr int32_t MaxNotches = 255;
constexpr int32_t MaxCars = 1000;

struct VehicleKey {
    std::string_view name;
    NamedFile VehicleFile::*file;
};

constexpr VehicleKey VehicleKeys[] = {
    {"PerformanceCurve", &VehicleFile::performanceCurve},
    {"Parameters", &VehicleFile::parameters},
    {"Panel", &VehicleFile::panel},
    {"Sound", &VehicleFile::sound},
    {"Ats32", &VehicleFile::ats32},
    {"Ats64", &VehicleFile::ats64},
    {"MotorNoise", &VehicleFile::motorNoise},
    {"Ats", &VehicleFile::ats32},
};

}  // namespace

VehicleFile ParseVehicle(const std::string& bytes, const std::string& path) {
    VehicleFile vehicle;
    vehicle.path = path;
    const TextFile file = DecodeFile(bytes, path, VehicleKind, vehicle.warnings);
    vehicle.version = file.version;
    std::vector<std::string_view> names;
    for (const VehicleKey& key : VehicleKeys) {
        names.push_back(key.name);
    }
    for (const NumberedLine& line : BodyLines(file.body, "#;")) {
        const auto pair = SplitKeyValue(line.text);
        if (!pair) {
            Fail(path, line.number, Shown(line.text) + " is not Key = path");
        }
        const VehicleKey* found = nullptr;
        for (const VehicleKey& key : VehicleKeys) {
            if (Lower(key.name) == Lower(pair->key)) {
                found = &key;
            }
        }
        if (found == nullptr) {
            const auto nearest = NearestName(pair->key, names);
            vehicle.warnings.Add({path, line.number}, "unknown key " + std::string(pair->key) +
                                                          (nearest ? " (did you mean " + std::string(*nearest) + "?)" : ""));
            continue;
        }
        NamedFile& named = vehicle.*(found->file);
        if (named.line != 0) {
            vehicle.warnings.Add({path, line.number}, std::string(found->name) + " names a file again (first on line " +
                                                          std::to_string(named.line) + "): this one counts");
        }
        named = {pair->value.empty() ? std::string() : ResolvePath(path, pair->value), line.number};
    }
    return vehicle;
}

VehicleFile LoadVehicle(const std::string& path) {
    return ParseVehicle(ReadNamedFile(path, MaxSmallFileBytes, {path, 0}, "the vehicle file is larger than 16 MiB"), path);
}

namespace {

enum class IniSection { Other, Cab, OneLeverCab, Dynamics };

class ParametersReader {
public:
    explicit ParametersReader(const std::string& path) { parameters_.path = path; }

    VehicleParameters Read(const std::string& bytes) {
        const std::string& path = parameters_.path;
        const TextFile file = DecodeFile(bytes, path, ParametersKind, parameters_.warnings);
        parameters_.version = file.version;
        IniSection section = IniSection::Other;
        for (const NumberedLine& line : BodyLines(file.body, "#;")) {
            if (line.text.front() == '[') {
                if (line.text.back() != ']') {
                    Fail(path, line.number, "section " + Shown(line.text) + " without its closing ']'");
                }
                section = SectionNamed(line.text.substr(1, line.text.size() - 2), line.number);
                continue;
            }
            if (section == IniSection::Other) {
                continue;
            }
            const auto pair = SplitKeyValue(line.text);
            if (!pair) {
                Fail(path, line.number, Shown(line.text) + " is not Key = value");
            }
            if (section == IniSection::Dynamics) {
                Dynamics(*pair, line.number);
            } else {
                Cab(*pair, line.number);
            }
        }
        if (parameters_.atsCancelNotch > parameters_.brakeNotches) {
            Fail(path, atsCancelLine_, "AtsCancelNotch " + std::to_string(parameters_.atsCancelNotch) +
                                           " is past the last brake notch, " + std::to_string(parameters_.brakeNotches));
        }
        const int64_t cars = int64_t{parameters_.motorcars} + parameters_.trailers;
        if (cars < 1 || cars > MaxCars) {
            Fail(path, carsLine_, "a train of " + std::to_string(cars) + " cars: 1 to 1000 are allowed");
        }
        return std::move(parameters_);
    }

private:
    IniSection SectionNamed(std::string_view name, int line) {
        const std::string lower = Lower(Trim(name));
        if (lower == "cab" || lower == "onelevercab") {
            parameters_.oneLever = lower == "onelevercab";
            parameters_.handles = {parameters_.path, line};
            return lower == "cab" ? IniSection::Cab : IniSection::OneLeverCab;
        }
        if (lower == "dynamics") {
            parameters_.cars = {parameters_.path, line};
            return IniSection::Dynamics;
        }
        return IniSection::Other;
    }

    int32_t Whole(const KeyValue& pair, int line, int32_t least, int32_t most) const {
        const auto value = ParseInt(pair.value);
        if (!value || *value < least || *value > most) {
            Fail(parameters_.path, line, std::string(pair.key) + " " + Shown(pair.value) + " is not a whole number from " +
                                             std::to_string(least) + " to " + std::to_string(most));
        }
        return *value;
    }

    // Other keys of the section are the simulator's and are read past.
    void Cab(const KeyValue& pair, int line) {
        const std::string key = Lower(pair.key);
        if (key == "powernotchcount") {
            parameters_.powerNotches = Whole(pair, line, 1, MaxNotches);
        } else if (key == "brakenotchcount") {
            parameters_.brakeNotches = Whole(pair, line, 1, MaxNotches);
        } else if (key == "atscancelnotch") {
            parameters_.atsCancelNotch = Whole(pair, line, 0, MaxNotches);
            atsCancelLine_ = line;
        }
    }

    void Dynamics(const KeyValue& pair, int line) {
        const std::string key = Lower(pair.key);
        if (key == "motorcarcount") {
            parameters_.motorcars = Whole(pair, line, 0, MaxCars);
            carsLine_ = line;
        } else if (key == "trailercount") {
            parameters_.trailers = Whole(pair, line, 0, MaxCars);
            carsLine_ = line;
        } else if (key == "carlength") {
            const auto length = ParseNumber(pair.value);
            if (!length || *length <= 0) {
                Fail(parameters_.path, line, "CarLength " + Shown(pair.value) + " is not a length above 0");
            }
            parameters_.carLength = *length;
        }
    }

    VehicleParameters parameters_;
    int atsCancelLine_ = 0;
    int carsLine_ = 0;
};

}  // namespace

VehicleParameters ParseVehicleParameters(const std::string& bytes, const std::string& path) {
    return ParametersReader(path).Read(bytes);
}

VehicleParameters LoadVehicleParameters(const std::string& path, const Where& namedAt) {
    return ParseVehicleParameters(ReadNamedFile(path, MaxSmallFileBytes, namedAt.file.empty() ? Where{path, 0} : namedAt,
                                                "the vehicle parameters file is larger than 16 MiB"),
                                  path);
}

}  // namespace cabatc::route::bve5
