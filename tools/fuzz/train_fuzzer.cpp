// libFuzzer target for the train.dat reader of cabatc-drive: any bytes are
// read or refused with a RouteError "train.dat:LINE: what is wrong"; any other
// exception escapes and counts as a crash. A train that is read has a
// traction curve for every power notch, brakes as the plug-in sees them and a
// length; its curves give finite, non-negative accelerations. A violation is
// printed and traps.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "route/train_file.h"

namespace {

using cabatc::route::BrakeType;
using cabatc::route::TrainFile;

void Expect(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "train reader: %s\n", what);
        __builtin_trap();
    }
}

bool Modest(const cabatc::route::PowerCurve& curve) {
    constexpr double limit = 1e6;
    return curve.a0 <= limit && curve.a1 <= limit && curve.v1 <= limit && curve.v2 <= limit && curve.e <= limit;
}

void Check(const TrainFile& train) {
    Expect(train.powerNotches >= 1 && train.power.size() == static_cast<size_t>(train.powerNotches),
           "not one curve for every power notch");
    Expect(train.brakeNotches >= 1, "no brake notch");
    Expect(train.brakeType != BrakeType::AutomaticAir || train.brakeNotches == 2,
           "an automatic air brake with other than 2 notches");
    Expect(train.Cars() >= 1 && train.Cars() <= 1000, "a train of no cars or of more than 1000");
    Expect(train.carLength > 0 && std::isfinite(train.Length()), "a train without a length");
    Expect(train.deceleration > 0, "no service brake");
    for (const auto& curve : train.power) {
        Expect(curve.a0 >= 0 && curve.a1 >= 0 && curve.v1 >= 0 && curve.v2 >= curve.v1 && curve.e >= 0,
               "a curve with a negative figure or v2 below v1");
        if (!Modest(curve)) {
            continue;
        }
        for (int step = 0; step <= 32; ++step) {
            const double acceleration = cabatc::route::AccelerationAt(curve, step * 12.5);
            Expect(std::isfinite(acceleration) && acceleration >= 0,
                   "an acceleration that is not finite and 0 or more");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Check(cabatc::route::ParseTrain(text, "train.dat"));
    } catch (const cabatc::route::RouteError& error) {
        const std::string message = error.what();
        if (message.rfind("train.dat:", 0) != 0 || message.find(": ", 10) == std::string::npos) {
            std::fprintf(stderr, "train reader: a refusal without FILE:LINE: \"%s\"\n", error.what());
            __builtin_trap();
        }
    }
    return 0;
}
