/*
 * Checks NameOrder's comparison, which sorts names the way people read them, its use as a sort
 * predicate, and its lowercasing.
 */
#include "Platform/NameOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sashwright {
namespace {

struct OrderCase {
    const char* first;
    const char* second;
    int expected; // sign of compare(first, second)
};

// Reduces compare's result to -1, 0 or 1, since only its sign is checked.
int signOf(int value) {
    return (value > 0) - (value < 0);
}

TEST(NameOrderTest, ComparesNamesAsPeopleListThem) {
    // The rules shown are: case is ignored. Digit runs compare by value, so leading zeros vanish
    // and runs too long for 64 bits still order correctly. A prefix sorts first. An accented
    // letter sorts with its base letter, just after the plain form. Punctuation comes before
    // digits, digits before letters, and Greek after Latin.
    const std::vector<OrderCase> cases{
        {"App 9", "App 10", -1},
        {"App 10", "App 9", 1},
        {"v2.9", "v2.10", -1},
        {"File007", "File7", 0},
        {"safari", "Safari", 0},
        {"Zed", "alpha", 1},
        {"App", "App 2", -1},
        {"", "a", -1},
        {"", "", 0},
        {"Ecole", "École", -1},
        {"École", "Ezra", -1},
        {"École", "Fabric", -1},
        {"_tool", "1tool", -1},
        {"9 lives", "Ant", -1},
        {"Über", "uber", 1},
        {"Über", "Uc", -1},
        {"Mail", "Maps", -1},
        {"Ωmega", "Zulu", 1},
        {"ДОМ", "дом", 0},
        {"99999999999999999999999", "100000000000000000000000", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
        EXPECT_EQ(signOf(NameOrder::compare(c.first, c.second)), c.expected);
        // Swapping the arguments must flip the sign, so each case also checks antisymmetry.
        EXPECT_EQ(signOf(NameOrder::compare(c.second, c.first)), -c.expected);
    }
}

TEST(NameOrderTest, SortsAMixedListAndKeepsTiesStable) {
    std::vector<std::string> names{"Terminal 10", "terminal 9", "Ärger",    "Zoom",
                                   "Arc",         "TERMINAL 9", "1Password"};
    // "terminal 9" and "TERMINAL 9" compare equal, so stable_sort keeps them in input order.
    std::stable_sort(names.begin(), names.end(), NameOrder::ascending);
    EXPECT_EQ(names, (std::vector<std::string>{"1Password", "Arc", "Ärger", "terminal 9", "TERMINAL 9",
                                               "Terminal 10", "Zoom"}));
}

TEST(NameOrderTest, MalformedBytesDoNotBreakTheOrder) {
    const std::string broken = "App\xC3";
    // A malformed name still sorts after its valid prefix and before a longer name, and it equals
    // itself.
    EXPECT_LT(NameOrder::compare("App", broken), 0);
    EXPECT_GT(NameOrder::compare(broken, "App z"), 0);
    EXPECT_EQ(NameOrder::compare(broken, broken), 0);
}

TEST(NameOrderTest, LowercasesLatinGreekAndCyrillic) {
    EXPECT_EQ(NameOrder::lowercased("Xcode ÉTÉ ŁÓDŹ ΣΩ ЖЁ İ 1-2"), "xcode été łódź σω жё i 1-2");
    EXPECT_EQ(NameOrder::lowercased("already lower ß"), "already lower ß");
    // Bytes that are not valid text pass through unchanged.
    EXPECT_EQ(NameOrder::lowercased("bad\xFF"), "bad\xFF");
}

} // namespace
} // namespace sashwright
