#include "route/train_file.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "common/nearest_name.h"
#include "route/route_file.h"
#include "route/same_math.h"
#include "common/text.h"
#include "route/text_encoding.h"

using namespace cabatc::text;

namespace cabatc::route {

namespace {

// A train.dat is a few kilobytes; anything far larger is no train.dat.
constexpr size_t MaxTrainBytes = size_t{16} << 20U;
constexpr int64_t MaxCars = 1000;
constexpr int32_t MaxNotches = 255;

// BVE 1.22 files give the exponent in their own form.
bool IsVersion122(std::string_view version) {
    const std::string lower = Lower(version);
    return lower == "bve1200000" || lower == "bve1210000" || lower == "bve1220000";
}

// OPENBVE may carry the least openBVE version the train needs (OPENBVE1530).
bool IsKnownVersion(std::string_view version) {
    return IsVersion122(version) || Lower(version) == "bve2000000" || StartsWithNoCase(version, "openbve");
}

std::string Shown(std::string_view text) {
    constexpr size_t shown = 40;
    return "'" + std::string(text.substr(0, shown)) + (text.size() > shown ? "...'" : "'");
}

struct Line {
    std::string_view text;  // without its comment, trimmed
    int number;
};

enum class Part { None, Acceleration, Performance, Brake, Handle, Car, Other, Unknown };

// The sections of a train.dat; those the drive does not read are Other.
struct SectionName {
    std::string_view name;
    Part part;
};

// clang-format off
constexpr SectionName SectionNames[] = {
    {"#ACCELERATION", Part::Acceleration}, {"#PERFORMANCE", Part::Performance}, {"#DECELERATION", Part::Performance},
    {"#DELAY", Part::Other},  {"#MOVE", Part::Other}, {"#BRAKE", Part::Brake},
    {"#PRESSURE", Part::Other}, {"#HANDLE", Part::Handle}, {"#CAB", Part::Other},
    {"#COCKPIT", Part::Other}, {"#CAR", Part::Car}, {"#DEVICE", Part::Other},
    {"#MOTOR_P1", Part::Other}, {"#MOTOR_P2", Part::Other}, {"#MOTOR_B1", Part::Other},
    {"#MOTOR_B2", Part::Other},
};
// clang-format on

// `heading` is a line that begins with '#'.
Part PartNamed(std::string_view heading) {
    const std::string lower = Lower(Trim(heading));
    for (const SectionName& section : SectionNames) {
        if (lower == Lower(section.name)) {
            return section.part;
        }
    }
    return Part::Unknown;
}

// A figure's range: from `least` (or above it) to `most`, in `unit`.
struct Range {
    double least;
    bool above;  // the least itself is out of range
    double most;
    const char* unit;
};

// The ranges of the figures that the drive reads. Wider than any train's,
// they refuse the figures that would drive no train: one that rolls
// backwards, weighs nothing or gains speed past what a double holds.
constexpr Range TractionRange{0, false, 100, "km/h/s"};
constexpr Range SpeedRange{0, false, 1000, "km/h"};
constexpr Range ExponentRange{0, false, 10, ""};
constexpr Range DecelerationRange{0, true, 100, "km/h/s"};
constexpr Range FrictionRange{0, false, 1, ""};
constexpr Range RollingResistanceRange{0, false, 0.1, ""};
constexpr Range DragRange{0, false, 10, ""};
constexpr Range MassRange{0, true, 1000, "t"};
constexpr Range LengthRange{0, true, 100, "m"};

}  // namespace

TrainFile DefaultTrain(const std::string& path) {
    TrainFile train;
    train.path = path;
    train.deceleration = 1;
    train.resistance.staticFriction = 0.35;
    train.resistance.rollingResistance = 0.0025;
    train.resistance.aerodynamicDrag = 1.1;
    train.brakeType = BrakeType::StraightAir;
    train.powerNotches = 8;
    train.brakeNotches = 8;
    train.motorCarMass = 40;
    train.motorCars = 1;
    train.trailerCarMass = 40;
    train.trailerCars = 1;
    train.carLength = 20;
    return train;
}

int32_t B67Notch(int32_t brakeNotches) { return static_cast<int32_t>(std::lround(0.7 * brakeNotches)); }

namespace {

class TrainReader {
public:
    explicit TrainReader(const std::string& path) : train_(DefaultTrain(path)) {}

    TrainFile Read(const std::string& utf8) {
        std::vector<Line> lines = Split(utf8);
        if (lines.empty() || lines.front().text.empty()) {
            Fail(train_.path, 1, "no version line: not a train.dat");
        }
        train_.version = std::string(lines.front().text);
        if (!IsKnownVersion(train_.version)) {
            Fail(train_.path, 1, "version " + Shown(train_.version) + " is not that of a train.dat");
        }
        Part part = Part::None;
        int entry = 0;
        for (size_t i = 1; i < lines.size(); ++i) {
            const Line& line = lines[i];
            if (!line.text.empty() && line.text.front() == '#') {
                part = PartNamed(line.text);
                entry = 0;
                if (part == Part::Unknown) {
                    UnknownSection(line);
                }
                continue;
            }
            Entry(part, entry, line);
            ++entry;
        }
        Finish();
        return std::move(train_);
    }

    // An unknown section is read past, its entries with it: the figures it
    // was to give keep their defaults, which the warning says.
    void UnknownSection(const Line& line) {
        if (train_.warnings.size() >= MaxWarnings) {
            return;  // a train.dat has a dozen sections: past that it is no train.dat anyway
        }
        static const std::vector<std::string_view> names = [] {
            std::vector<std::string_view> all;
            for (const SectionName& section : SectionNames) {
                all.push_back(section.name);
            }
            return all;
        }();
        const std::string_view heading =
            line.text.substr(0, std::min(line.text.find_first_of(" \t"), line.text.size()));
        train_.warnings.push_back({Printable(train_.path), line.number,
                                   Printable("unknown section " + FirstCharacters(heading, 32) +
                                             DidYouMean(heading, names) + ": its entries are read past")});
    }

private:
    static std::vector<Line> Split(std::string_view text) {
        std::vector<Line> lines;
        int number = 0;
        for (const std::string_view line : SplitLines(text)) {
            lines.push_back({Trim(line.substr(0, line.find(';'))), ++number});
        }
        return lines;
    }

    double Number(const Line& line, const char* what, const Range& range) const {
        const auto value = ParseNumber(line.text);
        if (!value) {
            Fail(train_.path, line.number, std::string(what) + " " + Shown(line.text) + " is not a number");
        }
        Within(*value, line, what, Shown(line.text), range);
        return *value;
    }

    void Within(double value, const Line& line, const std::string& what, const std::string& shown,
                const Range& range) const {
        const std::string unit = *range.unit != '\0' ? std::string(" ") + range.unit : std::string();
        if (range.above && value <= range.least) {
            Fail(train_.path, line.number, what + " " + shown + " is not above " + text::Number(range.least));
        }
        if (!range.above && value < range.least) {
            Fail(train_.path, line.number,
                 what + " " + shown + " is not a number of " + text::Number(range.least) + " or more");
        }
        if (value > range.most) {
            Fail(train_.path, line.number, what + " " + shown + " is more than " + text::Number(range.most) + unit);
        }
    }

    int32_t Count(const Line& line, const char* what, int32_t least) const {
        const auto value = ParseInt(line.text);
        if (!value || *value < least) {
            Fail(train_.path, line.number,
                 std::string(what) + " " + Shown(line.text) + " is not a whole number of " + std::to_string(least) +
                     " or more");
        }
        return *value;
    }

    int32_t Notches(const Line& line, const char* what) const {
        const auto value = ParseInt(line.text);
        if (!value || *value < 1 || *value > MaxNotches) {
            Fail(train_.path, line.number,
                 std::string(what) + " " + Shown(line.text) + " is not a whole number from 1 to " +
                     std::to_string(MaxNotches));
        }
        return *value;
    }

    void Entry(Part part, int entry, const Line& line) {
        switch (part) {
            case Part::Acceleration:
                Acceleration(line);
                break;
            case Part::Performance:
                Performance(entry, line);
                break;
            case Part::Brake:
                if (entry == 0) {
                    const int32_t type = Count(line, "brake type", 0);
                    if (type > 2) {
                        Fail(train_.path, line.number, "brake type " + Shown(line.text) + " is not 0, 1 or 2");
                    }
                    train_.brakeType = static_cast<BrakeType>(type);
                }
                break;
            case Part::Handle:
                if (entry == 1) {
                    train_.powerNotches = Notches(line, "power notches");
                } else if (entry == 2) {
                    train_.brakeNotches = Notches(line, "brake notches");
                }
                break;
            case Part::Car:
                CarEntry(entry, line);
                break;
            case Part::None:
            case Part::Other:
            case Part::Unknown:
                break;
        }
    }

    // a0, a1, v1, v2, e on one line; empty lines (those that part the
    // sections, mostly) give no notch.
    void Acceleration(const Line& line) {
        if (line.text.empty()) {
            return;
        }
        static constexpr const Range* Ranges[] = {&TractionRange, &TractionRange, &SpeedRange, &SpeedRange,
                                                  &ExponentRange};
        static constexpr const char* Names[] = {"a0", "a1", "v1", "v2", "e"};
        double values[5] = {};
        size_t start = 0;
        for (int i = 0; i < 5; ++i) {
            const size_t comma = line.text.find(',', start);
            if ((comma == std::string_view::npos) != (i == 4)) {
                Fail(train_.path, line.number, "an acceleration line is five numbers: a0, a1, v1, v2, e");
            }
            const std::string_view text =
                line.text.substr(start, comma == std::string_view::npos ? comma : comma - start);
            const auto value = ParseNumber(text);
            if (!value || *value < 0) {
                Fail(train_.path, line.number,
                     "acceleration value " + Shown(Trim(text)) + " is not a number of 0 or more");
            }
            Within(*value, line, "acceleration value", Shown(Trim(text)) + " (" + Names[i] + ")", *Ranges[i]);
            values[i] = *value;
            start = comma + 1;
        }
        // A v2 below v1 would make the curve jump: it is taken as v1.
        PowerCurve curve{values[0], values[1], values[2], std::max(values[3], values[2]), values[4]};
        if (IsVersion122(train_.version)) {
            // e2.0 = min(1 - v2 * ln(e1.22) / ln(9/4), 4); e1.22 of 0 has no
            // logarithm and gives 4. Past 1 it would give an exponent below 0,
            // traction that grows with speed: that is taken as 0.
            curve.e = curve.e > 0
                          ? std::clamp(1 - curve.v2 * same_math::Log(curve.e) / same_math::Log(9.0 / 4.0), 0.0, 4.0)
                          : 4.0;
        }
        train_.power.push_back(curve);
    }

    void Performance(int entry, const Line& line) {
        if (line.text.empty()) {
            return;
        }
        switch (entry) {
            case 0:
                train_.deceleration = Number(line, "deceleration", DecelerationRange);
                break;
            case 1:
                train_.resistance.staticFriction = Number(line, "coefficient of static friction", FrictionRange);
                break;
            case 3:
                train_.resistance.rollingResistance =
                    Number(line, "coefficient of rolling resistance", RollingResistanceRange);
                break;
            case 4:
                train_.resistance.aerodynamicDrag = Number(line, "aerodynamic drag coefficient", DragRange);
                break;
            default:
                break;
        }
    }

    void CarEntry(int entry, const Line& line) {
        if (line.text.empty()) {
            return;
        }
        switch (entry) {
            case 0:
                train_.motorCarMass = Number(line, "motor car mass", MassRange);
                break;
            case 1:
                train_.motorCars = Count(line, "number of motor cars", 0);
                carsLine_ = line.number;
                break;
            case 2:
                train_.trailerCarMass = Number(line, "trailer car mass", MassRange);
                break;
            case 3:
                train_.trailerCars = Count(line, "number of trailer cars", 0);
                carsLine_ = line.number;
                break;
            case 4:
                train_.carLength = Number(line, "length of a car", LengthRange);
                break;
            default:
                break;
        }
    }

    // Notches beyond the acceleration lines given take the last one's
    // traction; lines beyond the notches are dropped. A train with no
    // acceleration lines at all gets a0 = a1 = 2 km/h/s to 40 km/h.
    void Finish() {
        const auto notches = static_cast<size_t>(train_.powerNotches);
        if (train_.power.empty()) {
            train_.power.push_back(DefaultPower);
        }
        if (train_.power.size() > notches) {
            train_.power.resize(notches);
        }
        while (train_.power.size() < notches) {
            train_.power.push_back(train_.power.back());
        }
        if (train_.brakeType == BrakeType::AutomaticAir) {
            train_.brakeNotches = 2;
        }
        const int64_t cars = int64_t{train_.motorCars} + train_.trailerCars;
        if (cars < 1 || cars > MaxCars) {
            Fail(train_.path, carsLine_,
                 "a train of " + std::to_string(cars) + " cars: 1 to " + std::to_string(MaxCars) + " are allowed");
        }
    }

    TrainFile train_;
    int carsLine_ = 0;  // the line of the last car count given
};

}  // namespace

double AccelerationAt(const PowerCurve& curve, double speed) {
    speed = std::max(speed, 0.0);
    if (speed < curve.v1) {
        return curve.a0 + (curve.a1 - curve.a0) * speed / curve.v1;
    }
    if (speed <= 0) {
        return curve.a1;  // v1 of 0: a1 from the start
    }
    if (curve.v2 <= 0) {
        return 0;  // v1 = v2 = 0: traction at a standstill only
    }
    if (speed < curve.v2) {
        return curve.v1 * curve.a1 / speed;
    }
    // v1*a1*v2^(e-1)/v^e, written so that no power overflows on its own.
    return curve.v1 * curve.a1 / speed * same_math::Pow(curve.v2 / speed, curve.e - 1);
}

double ForceCurves::At(size_t curve, double speed) const {
    const std::vector<double>& values = curves[curve];
    const auto above = std::upper_bound(speeds.begin(), speeds.end(), speed);
    if (above == speeds.begin()) {
        return values.front();
    }
    if (above == speeds.end()) {
        return values.back();
    }
    const size_t i = static_cast<size_t>(above - speeds.begin());
    const double share = (speed - speeds[i - 1]) / (speeds[i] - speeds[i - 1]);
    return values[i - 1] + (values[i] - values[i - 1]) * share;
}

namespace {

size_t PeakOf(const std::vector<double>& values) {
    return static_cast<size_t>(std::max_element(values.begin(), values.end()) - values.begin());
}

}  // namespace

double ForceCurves::HeldBelowPeak(size_t curve, double speed) const {
    const std::vector<double>& values = curves[curve];
    const size_t peak = curve < peaks.size() ? peaks[curve] : PeakOf(values);
    return speed <= speeds[peak] ? values[peak] : At(curve, speed);
}

void ForceCurves::FindPeaks() {
    peaks.clear();
    for (const std::vector<double>& values : curves) {
        peaks.push_back(PeakOf(values));
    }
}

double TrainFile::AccelerationOf(double newtonsPerMotorCar) const {
    const double mass = InertialMass();
    return mass > 0.0 ? newtonsPerMotorCar * motorCars / mass * 3.6 : 0.0;
}

TrainFile ParseTrain(const std::string& bytes, const std::string& path) {
    return TrainReader(path).Read(ToUtf8(bytes));
}

TrainFile LoadTrain(const std::string& path) {
    std::string bytes;
    const ReadStatus status = ReadFileBytes(PathFromUtf8(path), MaxTrainBytes, bytes);
    if (status == ReadStatus::TooLarge) {
        throw RouteError(path + ":0: larger than " + Size(MaxTrainBytes) + ": not a train.dat");
    }
    if (status != ReadStatus::Ok) {
        throw RouteError(path + ":0: cannot read the train file");
    }
    return ParseTrain(bytes, path);
}

}  // namespace cabatc::route
