// The environment variables that a test sets for the library it loads, put
// back as they were when the test ends.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace cabatc::test {

// The variable's value, or nothing when it is not set.
inline std::optional<std::string> Variable(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Sets the variable to `value`, or unsets it for nothing.
inline void RestoreVariable(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

}  // namespace cabatc::test
