#pragma once
// JSON objects compared field by field, so that a failure names the field that differs
// instead of printing two whole lines.

#include <nlohmann/json.hpp>
#include <string_view>

namespace tarnwick::testing {

/// Expects `actual` to be an object with exactly the keys of `expected`, each field written as
/// the program writes it (core::to_json_text) the same as there: together as strict as
/// comparing the two objects' whole lines. Every difference is a failure of its own, naming
/// `what` and the field.
void expect_fields(const nlohmann::json& actual, const nlohmann::json& expected,
                   std::string_view what);

/// For two arrays of objects: the same elements in the same order, as the values of their
/// `name_field` show, then expect_fields() for each element, named by that value.
void expect_elements(const nlohmann::json& actual, const nlohmann::json& expected,
                     std::string_view name_field);

}  // namespace tarnwick::testing
