#include "route/bve5/vehicle_file.h"

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "common/nearest_name.h"
#include "route/route_file.h"
#include "common/text.h"

using namespace cabatc::text;

namespace cabatc::route::bve5 {

namespace {

constexpr int32_t MaxNotches = 255;
constexpr int32_t MaxCars = 1000;

struct VehicleKey {
    std::string_view name;
    NamedFile VehicleFile::*file;
};

// clang-format off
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
// clang-format on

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
            vehicle.warnings.Add({path, line.number},
                                 "unknown key " + std::string(pair->key) +
                                     DidYouMean(NearestName(pair->key, names, Nearness::ThirdOfLength)));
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
    return ParseVehicle(
        ReadNamedFile(path, MaxSmallFileBytes, {path, 0}, "the vehicle file is larger than " + Size(MaxSmallFileBytes)),
        path);
}

namespace {

enum class IniSection { Other, Cab, OneLeverCab, Dynamics };

// The sections of a parameters file that the simulator documents; the drive
// reads [Cab] (or [OneLeverCab]) and [Dynamics].
// clang-format off
constexpr std::string_view ParameterSections[] = {
    "Cab", "OneLeverCab", "ConstantSpeedControl", "MainCircuit", "PowerReAdhesion", "Ecb", "Smee", "Cl",
    "Sap", "Er", "Bp", "AirSupplement", "LockoutValve", "Bc", "BcServo", "Brake", "BrakeReAdhesion",
    "Compressor", "Dynamics", "Passengers", "Door", "ViewPoint",
};
// clang-format on

enum class Value { Notches, CancelNotch, Cars, Length, Mass, Share };

// A key the drive reads, and how.
struct ParameterKey {
    std::string_view name;
    IniSection section;  // Cab stands for [OneLeverCab] too
    Value value;
    int32_t VehicleParameters::*whole;
    double VehicleParameters::*real;
};

// clang-format off
constexpr ParameterKey ParameterKeys[] = {
    {"PowerNotchCount", IniSection::Cab, Value::Notches, &VehicleParameters::powerNotches, nullptr},
    {"BrakeNotchCount", IniSection::Cab, Value::Notches, &VehicleParameters::brakeNotches, nullptr},
    {"AtsCancelNotch", IniSection::Cab, Value::CancelNotch, &VehicleParameters::atsCancelNotch, nullptr},
    {"MotorcarCount", IniSection::Dynamics, Value::Cars, &VehicleParameters::motorcars, nullptr},
    {"TrailerCount", IniSection::Dynamics, Value::Cars, &VehicleParameters::trailers, nullptr},
    {"CarLength", IniSection::Dynamics, Value::Length, nullptr, &VehicleParameters::carLength},
    {"MotorcarWeight", IniSection::Dynamics, Value::Mass, nullptr, &VehicleParameters::motorcarMass},
    {"TrailerWeight", IniSection::Dynamics, Value::Mass, nullptr, &VehicleParameters::trailerMass},
    {"MotorcarInertiaFactor", IniSection::Dynamics, Value::Share, nullptr, &VehicleParameters::motorcarInertia},
    {"TrailerInertiaFactor", IniSection::Dynamics, Value::Share, nullptr, &VehicleParameters::trailerInertia},
};
// clang-format on

constexpr double MaxCarMass = 1e6;  // kg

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
            const auto pair = SplitKeyValue(line.text);
            if (!pair) {
                if (section == IniSection::Other) {
                    continue;
                }
                Fail(path, line.number, Shown(line.text) + " is not Key = value");
            }
            Key(*pair, section, line.number);
        }
        if (parameters_.atsCancelNotch > parameters_.brakeNotches) {
            Fail(path, atsCancelLine_,
                 "AtsCancelNotch " + std::to_string(parameters_.atsCancelNotch) + " is past the last brake notch, " +
                     std::to_string(parameters_.brakeNotches));
        }
        const int64_t cars = int64_t{parameters_.motorcars} + parameters_.trailers;
        if (cars < 1 || cars > MaxCars) {
            Fail(path, carsLine_,
                 "a train of " + std::to_string(cars) + " cars: 1 to " + std::to_string(MaxCars) + " are allowed");
        }
        return std::move(parameters_);
    }

private:
    IniSection SectionNamed(std::string_view name, int line) {
        const std::string lower = Lower(Trim(name));
        if (lower == "cab" || lower == "onelevercab") {
            parameters_.oneLever = lower == "onelevercab";
            parameters_.handles = {parameters_.path, line};
            return IniSection::Cab;
        }
        if (lower == "dynamics") {
            parameters_.cars = {parameters_.path, line};
            return IniSection::Dynamics;
        }
        std::vector<std::string_view> known;
        for (const std::string_view section : ParameterSections) {
            if (Lower(section) == lower) {
                return IniSection::Other;
            }
            known.push_back(section);
        }
        parameters_.warnings.Add({parameters_.path, line}, "unknown section [" + std::string(Trim(name)) + "]" +
                                                               text::DidYouMean(Trim(name), known) +
                                                               ": its keys are read past");
        return IniSection::Other;
    }

    int32_t Whole(const KeyValue& pair, int line, int32_t least, int32_t most) const {
        const auto value = ParseInt(pair.value);
        if (!value || *value < least || *value > most) {
            Fail(parameters_.path, line,
                 std::string(pair.key) + " " + Shown(pair.value) + " is not a whole number from " +
                     std::to_string(least) + " to " + std::to_string(most));
        }
        return *value;
    }

    // A number above `least` (or from it, with `fromLeast`) up to `most`.
    double Real(const KeyValue& pair, int line, double least, double most, const std::string& what,
                bool fromLeast = false) const {
        const auto value = ParseNumber(pair.value);
        if (!value || !(*value > least || (fromLeast && *value == least)) || !(*value <= most)) {
            Fail(parameters_.path, line, std::string(pair.key) + " " + Shown(pair.value) + " is not " + what);
        }
        return *value;
    }

    // A key of [Cab] or [Dynamics] that the drive reads is read; in
    // [Dynamics], whose keys the drive knows in full, any other is warned of,
    // and in the other sections (the simulator's) one that is nearly a key
    // the drive reads.
    void Key(const KeyValue& pair, IniSection section, int line) {
        const std::string key = Lower(pair.key);
        std::vector<std::string_view> near;
        for (const ParameterKey& known : ParameterKeys) {
            if (known.section != section) {
                continue;
            }
            near.push_back(known.name);
            if (Lower(known.name) == key) {
                Read(known, pair, line);
                return;
            }
        }
        if (section == IniSection::Other) {
            return;
        }
        const std::string suggestion = text::DidYouMean(pair.key, near);
        if (section == IniSection::Dynamics || !suggestion.empty()) {
            parameters_.warnings.Add({parameters_.path, line},
                                     "unknown key " + std::string(pair.key) + suggestion + ": read past");
        }
    }

    void Read(const ParameterKey& key, const KeyValue& pair, int line) {
        switch (key.value) {
            case Value::Notches:
                parameters_.*key.whole = Whole(pair, line, 1, MaxNotches);
                break;
            case Value::CancelNotch:
                parameters_.*key.whole = Whole(pair, line, 0, MaxNotches);
                atsCancelLine_ = line;
                break;
            case Value::Cars:
                parameters_.*key.whole = Whole(pair, line, 0, MaxCars);
                carsLine_ = line;
                break;
            case Value::Length:
                parameters_.*key.real = Real(pair, line, 0, 1e4, "a length above 0");
                break;
            case Value::Mass:
                parameters_.*key.real =
                    Real(pair, line, 0, MaxCarMass, "a mass above 0, to " + Number(MaxCarMass) + " kg");
                break;
            case Value::Share:
                parameters_.*key.real = Real(pair, line, 0, 100, "a share of 0 or more, to 100", true);
                break;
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
    return ParseVehicleParameters(
        ReadNamedFile(path, MaxSmallFileBytes, namedAt.file.empty() ? Where{path, 0} : namedAt,
                      "the vehicle parameters file is larger than " + Size(MaxSmallFileBytes)),
        path);
}

}  // namespace cabatc::route::bve5
