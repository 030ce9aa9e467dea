// The warning for a start code that a host hands Initialize and that runs no
// start-up under the settings in force: the drive gives it for the code it
// hands, the checker for an openBVE train whose settings do not fit openBVE.
#pragma once

#include <cstdint>
#include <string>

namespace cabatc::host {

// What openBVE means by the codes it hands Initialize, -1, 0 and 1, as its
// Win32 plug-in page words them.
// clang-format off
inline constexpr const char* OpenBveStartMeanings[] = {
    "safety system on, service brake",
    "safety system on, emergency brake",
    "safety system off, emergency brake",
};
// clang-format on

// `host` hands Initialize `code`, which it means as `meaning`; the fix is
// `startCodes` in [host].
inline std::string NoStartUpWarning(const std::string& host, int32_t code, const std::string& meaning,
                                    const std::string& startCodes) {
    return host + " hands Initialize " + std::to_string(code) + " (\"" + meaning +
           "\"), which starts nothing in this plug-in, so the ATC stays out of service with a 0 km/h limit; add "
           "start_codes = " +
           startCodes + " to [host] in the settings file";
}

}  // namespace cabatc::host
