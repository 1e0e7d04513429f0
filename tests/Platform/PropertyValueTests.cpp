/*
 * Checks that PropertyValue keeps booleans, integers and doubles as distinct types, and that as<T>
 * reaches into nested arrays and dictionaries.
 */
#include "Platform/PropertyList.h"

#include <gtest/gtest.h>

namespace sashwright {
namespace {

TEST(PropertyValueTest, BooleansAreNotNumbers) {
    EXPECT_TRUE(PropertyValue(true).is<bool>());
    EXPECT_FALSE(PropertyValue(true).is<std::int64_t>());
    EXPECT_TRUE(PropertyValue(1).is<std::int64_t>());
    EXPECT_NE(PropertyValue(true), PropertyValue(1));
    // Integer 1 and double 1.0 also differ, so equality compares the type as well as the value.
    EXPECT_NE(PropertyValue(1), PropertyValue(1.0));
}

TEST(PropertyValueTest, NestsArraysAndDictionaries) {
    PropertyValue nested(PropertyDictionary{{"list", PropertyArray{1, "two", 3.0}}});
    const auto* dictionary = nested.as<PropertyDictionary>();
    ASSERT_NE(dictionary, nullptr);
    const auto* list = dictionary->at("list").as<PropertyArray>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ(*(*list)[1].as<std::string>(), "two");
}

} // namespace
} // namespace sashwright
