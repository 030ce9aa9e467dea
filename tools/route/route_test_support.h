// What the CSV route reader's tests share: the fixtures' folder and a route
// read or preprocessed from text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "route/preprocess.h"
#include "route/route_file.h"

namespace cabatc::route {

inline constexpr std::string_view TestData = CABATC_ROUTE_TESTDATA;

inline std::string Fixture(std::string_view name) { return std::string(TestData) + "/" + std::string(name); }

inline RouteFile Parse(const std::string& text, uint32_t seed = 0) { return ParseRoute(text, "route.csv", seed); }

inline std::vector<std::string> Texts(const std::string& text, uint32_t seed = 0) {
    std::vector<std::string> texts;
    for (const Expression& expression : Preprocess(text, "route.csv", seed)) {
        texts.push_back(expression.text);
    }
    return texts;
}

}  // namespace cabatc::route
