/*
 * Compares JSON in gtest so that each differing field is its own failure. expect_fields checks
 * both ways: every expected key must be present with the same serialized text, and every actual
 * key must be expected. expect_elements first compares the order of element names, then runs
 * expect_fields pairwise over the elements both arrays have.
 */
#include "support/json_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/json_output.h"

namespace tarnwick::testing {
namespace {

using core::Json;

/// The `name_field` of each element, as written; "?" for an element without one.
std::vector<std::string> names_of(const Json& elements, std::string_view name_field) {
  const std::string name(name_field);
  std::vector<std::string> names;
  for (const Json& element : elements) {
    const bool named = element.is_object() && element.contains(name);
    // Written as JSON text, so a string name keeps its quotes and an unnamed element shows as the
    // bare ?.
    names.push_back(named ? core::to_json_text(element.at(name)) : "?");
  }
  return names;
}

}  // namespace

void expect_fields(const Json& actual, const Json& expected, std::string_view what) {
  // ASSERT returns from this function only, so the calling test goes on.
  ASSERT_TRUE(expected.is_object()) << what << ": expected " << expected.dump();
  ASSERT_TRUE(actual.is_object()) << what << ": not an object: " << core::to_json_text(actual);
  for (const auto& [key, value] : expected.items()) {
    const auto field = actual.find(key);
    if (field == actual.end()) {
      ADD_FAILURE() << what << ": field \"" << key << "\" is missing";
      continue;
    }
    // Comparing text means a number and a string with the same digits differ.
    EXPECT_EQ(core::to_json_text(*field), core::to_json_text(value))
        << what << ": field \"" << key << "\"";
  }
  for (const auto& [key, value] : actual.items()) {
    EXPECT_TRUE(expected.contains(key))
        << what << ": unexpected field \"" << key << "\": " << core::to_json_text(value);
  }
}

void expect_elements(const Json& actual, const Json& expected, std::string_view name_field) {
  ASSERT_TRUE(expected.is_array()) << expected.dump();
  ASSERT_TRUE(actual.is_array()) << "not an array: " << core::to_json_text(actual);
  EXPECT_EQ(names_of(actual, name_field), names_of(expected, name_field))
      << "the elements by their \"" << name_field << "\"";
  const std::vector<std::string> names = names_of(expected, name_field);
  // Stops at the shorter array; a length difference has already failed through the name
  // comparison, and each pair is labelled by the expected element's name.
  for (std::size_t index = 0; index < std::min(actual.size(), expected.size()); ++index) {
    expect_fields(actual[index], expected[index], std::string(name_field) + " " + names[index]);
  }
}

}  // namespace tarnwick::testing
