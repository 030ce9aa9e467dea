#include "drive/toml_reader.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "common/nearest_name.h"
#include "drive/toml_guard.h"

namespace cabatc::drive {

namespace {

std::string TypeName(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a number with a fraction";
        case toml::node_type::boolean:
            return "true or false";
        case toml::node_type::table:
            return "a table";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::date:
            return "a date";
        case toml::node_type::time:
            return "a time";
        case toml::node_type::date_time:
            return "a date-time";
        default:
            return "nothing";
    }
}

std::string Number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

toml::table ParseToml(std::string_view text, const std::string& path) {
    if (text.size() > MaxTomlBytes) {
        throw ReadError(path + ":1:1: the file is larger than " + std::to_string(MaxTomlBytes) + " bytes");
    }
    RefuseWhatTomlCannotRead(text, path);
    try {
        return toml::parse(text, path);
    } catch (const toml::parse_error& error) {
        throw ReadError(path + ":" + std::to_string(error.source().begin.line) + ":" +
                        std::to_string(error.source().begin.column) +
                        ": syntax error: " + std::string(error.description()));
    }
}

namespace {

bool Before(const toml::source_position& a, const toml::source_position& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
}

}  // namespace

void TableReader::AllowOnly(std::span<const AllowedKey> allowed) const {
    std::vector<std::string_view> names;
    names.reserve(allowed.size());
    for (const AllowedKey& key : allowed) {
        names.push_back(key.name);
    }
    const toml::key* unknown = nullptr;
    for (const auto& [key, value] : table_) {
        if (std::find(names.begin(), names.end(), key.str()) != names.end()) {
            continue;
        }
        if (unknown == nullptr || Before(key.source().begin, unknown->source().begin)) {
            unknown = &key;
        }
    }
    if (unknown == nullptr) {
        return;
    }
    std::string list;
    for (std::string_view name : names) {
        list += list.empty() ? "" : ", ";
        list += name;
    }
    std::string nearest;
    if (const auto name = text::NearestName(unknown->str(), names)) {
        const AllowedKey& key =
            allowed[static_cast<size_t>(std::find(names.begin(), names.end(), *name) - names.begin())];
        nearest = key.form == KeyForm::Table    ? "[" + Dotted(key.name) + "]"
                  : key.form == KeyForm::Tables ? "[[" + Dotted(key.name) + "]]"
                                                : std::string(key.name);
        nearest = "; did you mean " + nearest + "?";
    }
    Fail(unknown->source(), Dotted(unknown->str()) + ": unknown key" + nearest + " (allowed here: " + list + ")");
}

double TableReader::Real(std::string_view key, double fallback, double min, double max) const {
    const toml::node* node = table_.get(key);
    if (node == nullptr) {
        return fallback;
    }
    return RealOf(*node, Dotted(key), min, max);
}

double TableReader::RequiredReal(std::string_view key, double min, double max, const char* meaning) const {
    Require(key, meaning);
    return Real(key, 0.0, min, max);
}

std::optional<double> TableReader::OptionalReal(std::string_view key, double min, double max) const {
    if (!Has(key)) {
        return std::nullopt;
    }
    return Real(key, 0.0, min, max);
}

int32_t TableReader::Int(std::string_view key, int32_t fallback, int32_t min, int32_t max) const {
    const toml::node* node = table_.get(key);
    if (node == nullptr) {
        return fallback;
    }
    return IntOf(*node, Dotted(key), min, max);
}

int32_t TableReader::RequiredInt(std::string_view key, int32_t min, int32_t max, const char* meaning) const {
    Require(key, meaning);
    return Int(key, 0, min, max);
}

std::optional<int32_t> TableReader::OptionalInt(std::string_view key, int32_t min, int32_t max) const {
    if (!Has(key)) {
        return std::nullopt;
    }
    return Int(key, 0, min, max);
}

bool TableReader::Bool(std::string_view key, bool fallback) const {
    const toml::node* node = table_.get(key);
    if (node == nullptr) {
        return fallback;
    }
    if (!node->is_boolean()) {
        WrongType(*node, Dotted(key), "true or false");
    }
    return node->as_boolean()->get();
}

std::string TableReader::String(std::string_view key, const std::string& fallback) const {
    const toml::node* node = table_.get(key);
    if (node == nullptr) {
        return fallback;
    }
    if (!node->is_string()) {
        WrongType(*node, Dotted(key), "a string");
    }
    return node->as_string()->get();
}

const toml::table* TableReader::Table(std::string_view key) const {
    const toml::node* node = table_.get(key);
    if (node == nullptr) {
        return nullptr;
    }
    if (!node->is_table()) {
        WrongType(*node, Dotted(key), "a table");
    }
    return node->as_table();
}

std::vector<const toml::table*> TableReader::Tables(std::string_view key) const {
    std::vector<const toml::table*> tables;
    const toml::node* node = table_.get(key);
    if (node == nullptr) {
        return tables;
    }
    const toml::array* array = node->as_array();
    if (array == nullptr) {
        WrongType(*node, Dotted(key), "an array of tables");
    }
    for (const toml::node& element : *array) {
        if (!element.is_table()) {
            WrongType(element, Dotted(key), "a table");
        }
        tables.push_back(element.as_table());
    }
    return tables;
}

double TableReader::RealOf(const toml::node& node, const std::string& name, double min, double max) const {
    double value = 0.0;
    if (const auto* integer = node.as_integer()) {
        value = static_cast<double>(integer->get());
    } else if (const auto* real = node.as_floating_point()) {
        value = real->get();
    } else {
        WrongType(node, name, "a number");
    }
    if (!std::isfinite(value) || value < min || value > max) {
        Fail(node.source(),
             name + ": " + Number(value) + " is out of range (" + Number(min) + " to " + Number(max) + ")");
    }
    return value;
}

int32_t TableReader::IntOf(const toml::node& node, const std::string& name, int32_t min, int32_t max) const {
    const auto* integer = node.as_integer();
    if (integer == nullptr) {
        WrongType(node, name, "an integer");
    }
    const int64_t value = integer->get();
    if (value < min || value > max) {
        Fail(node.source(), name + ": " + std::to_string(value) + " is out of range (" + std::to_string(min) + " to " +
                                std::to_string(max) + ")");
    }
    return static_cast<int32_t>(value);
}

void TableReader::WrongType(const toml::node& node, const std::string& name, const char* expected) const {
    Fail(node.source(), name + ": expected " + expected + ", found " + TypeName(node));
}

void TableReader::Fail(const toml::source_region& where, const std::string& what) const {
    throw ReadError(file_ + ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column) + ": " +
                    what);
}

void TableReader::Require(std::string_view key, const char* meaning) const {
    if (!Has(key)) {
        FailHere(Dotted(key) + ": missing (" + meaning + ")");
    }
}

}  // namespace cabatc::drive
