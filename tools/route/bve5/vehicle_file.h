// A BVE 5/6 vehicle file (BveTs Vehicle 2.00), which names the vehicle's
// other files and its plug-ins, and its parameters file (BveTs Vehicle
// Parameters 2.01): the handles that the plug-in is told of, the train's
// length and the masses that its performance moves.
#pragma once

#include <cstdint>
#include <string>

#include "route/bve5/text_file.h"

namespace cabatc::route::bve5 {

inline constexpr FileKind VehicleKind{"BveTs Vehicle", "2.00", "vehicle file"};
inline constexpr FileKind ParametersKind{"BveTs Vehicle Parameters", "2.01", "vehicle parameters file"};

// A file the vehicle names: resolved relative to the vehicle file's folder,
// empty when not given.
struct NamedFile {
    std::string path;
    int line = 0;
};

struct VehicleFile {
    std::string path;
    std::string version;
    NamedFile performanceCurve;
    NamedFile parameters;
    NamedFile panel;
    NamedFile sound;
    NamedFile ats32;  // also given as Ats, the older key
    NamedFile ats64;
    NamedFile motorNoise;
    Warnings warnings;  // keys this reader does not know, keys given twice
};

struct VehicleParameters {
    std::string path;
    std::string version;
    bool oneLever = false;  // the handles came from [OneLeverCab]
    int32_t powerNotches = 5;
    int32_t brakeNotches = 8;  // service notches; the emergency notch is one more
    int32_t atsCancelNotch = 1;
    int32_t motorcars = 1;
    int32_t trailers = 1;
    double carLength = 20;        // m
    double motorcarMass = 40000;  // kg
    double trailerMass = 40000;   // kg
    double motorcarInertia = 0;   // the rotating mass, as a share of the car's
    double trailerInertia = 0;
    Where handles;      // the [Cab] or [OneLeverCab] line, 0 when there is none
    Where cars;         // the [Dynamics] line, 0 when there is none
    Warnings warnings;  // sections this reader does not know, and keys near those it reads

    int32_t Cars() const { return motorcars + trailers; }
    double Length() const { return carLength * Cars(); }
};

// Throws RouteError ("FILE:LINE: what is wrong").
VehicleFile LoadVehicle(const std::string& path);
VehicleFile ParseVehicle(const std::string& bytes, const std::string& path);
// A parameters file that cannot be read is refused at `namedAt`, the line
// that names it, if given.
VehicleParameters LoadVehicleParameters(const std::string& path, const Where& namedAt = {});
VehicleParameters ParseVehicleParameters(const std::string& bytes, const std::string& path);

}  // namespace cabatc::route::bve5
