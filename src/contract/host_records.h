// The host's records, matched byte for byte: little-endian, int32 two's
// complement, float32 IEEE 754. All are passed and returned by value.
// Only C headers here: the Windows test hosts include this without a C++
// standard library.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The host calls every export __stdcall on 32-bit Windows, where the callee
// pops the arguments; elsewhere the platform's one convention.
#if defined(_WIN32) && !defined(_WIN64)
#define CABATC_CALL __stdcall
#else
#define CABATC_CALL
#endif

namespace cabatc {

struct VehicleSpec {
    int32_t BrakeNotchCount;
    int32_t Unused[4];
};

struct VehicleState {
    int32_t Unused0[2];
    float Speed;       // km/h
    int32_t Time;      // host clock, ms
    float BcPressure;  // brake-cylinder pressure, Pa
    int32_t Unused20[5];
};

struct BeaconData {
    int32_t Type;
    int32_t Signal;
    int32_t Distance;  // not read
    int32_t Optional;
};

struct HandleCommand {
    int32_t Brake;
    int32_t Power;
    int32_t Reverser;
    int32_t ConstantSpeed;
};

static_assert(sizeof(VehicleSpec) == 20);
static_assert(offsetof(VehicleSpec, BrakeNotchCount) == 0);

static_assert(sizeof(VehicleState) == 40);
static_assert(offsetof(VehicleState, Speed) == 8);
static_assert(offsetof(VehicleState, Time) == 12);
static_assert(offsetof(VehicleState, BcPressure) == 16);

static_assert(sizeof(BeaconData) == 16);
static_assert(offsetof(BeaconData, Type) == 0);
static_assert(offsetof(BeaconData, Signal) == 4);
static_assert(offsetof(BeaconData, Optional) == 12);

static_assert(sizeof(HandleCommand) == 16);
static_assert(offsetof(HandleCommand, Brake) == 0);
static_assert(offsetof(HandleCommand, Power) == 4);
static_assert(offsetof(HandleCommand, Reverser) == 8);
static_assert(offsetof(HandleCommand, ConstantSpeed) == 12);

static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4);

}  // namespace cabatc
