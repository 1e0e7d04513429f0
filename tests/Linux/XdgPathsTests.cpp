/*
 * Checks how XDG base directories are resolved through an injected environment lookup, so the
 * results do not depend on the real environment. The one exception is the last test, which checks
 * the process's own fallback for HOME.
 */
#include "Platforms/Linux/XdgPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace sashwright::testing {
namespace {

namespace fs = std::filesystem;

// The map is captured by value, so the lookup stays valid after the caller's map is gone; an unset
// name yields nullopt, which differs from an empty value.
XdgPaths::Environment environmentOf(std::map<std::string, std::string> variables) {
    return [variables](const char* name) -> std::optional<std::string> {
        auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

TEST(XdgPathsTest, PerUserDirectoriesFollowTheirVariableElseHome) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::optional<fs::path> config;
        std::optional<fs::path> state;
    };
    // Only absolute values count. A relative or empty XDG variable falls back to HOME plus .config
    // or .local/state, and without an absolute HOME neither directory is given.
    const Case cases[] = {
        {"both set", {{"XDG_CONFIG_HOME", "/c"}, {"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}}, "/c", "/s"},
        {"relative values are ignored",
         {{"XDG_CONFIG_HOME", "c"}, {"XDG_STATE_HOME", "s"}, {"HOME", "/h"}},
         "/h/.config",
         "/h/.local/state"},
        {"empty values are ignored",
         {{"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}, {"HOME", "/h"}},
         "/h/.config",
         "/h/.local/state"},
        {"home only", {{"HOME", "/h"}}, "/h/.config", "/h/.local/state"},
        {"a relative home is none", {{"HOME", "h"}}, std::nullopt, std::nullopt},
        {"nothing", {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto environment = environmentOf(c.environment);
        EXPECT_EQ(XdgPaths::configHome(environment), c.config);
        EXPECT_EQ(XdgPaths::stateHome(environment), c.state);
    }
}

TEST(XdgPathsTest, DataDirectoriesPutTheUsersFirstAndSkipRelativeEntries) {
    using Paths = std::vector<fs::path>;
    EXPECT_EQ(XdgPaths::dataDirectories(environmentOf({{"HOME", "/h"}})),
              (Paths{"/h/.local/share", "/usr/local/share", "/usr/share"}));
    // In "/a:rel::/b", both the relative "rel" and the empty entry between the colons are dropped.
    // A set XDG_DATA_HOME replaces the HOME-based user directory.
    EXPECT_EQ(XdgPaths::dataDirectories(
                  environmentOf({{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}, {"XDG_DATA_DIRS", "/a:rel::/b"}})),
              (Paths{"/d", "/a", "/b"}));
    // An empty XDG_DATA_DIRS means the defaults, and with no HOME there is no user entry at all.
    EXPECT_EQ(XdgPaths::dataDirectories(environmentOf({{"XDG_DATA_DIRS", ""}})),
              (Paths{"/usr/local/share", "/usr/share"}));
}

TEST(XdgPathsTest, TheProcessHasAHomeEvenWithoutTheVariable) {
    // The account's home directory stands in for an unset $HOME.
    const char* saved = std::getenv("HOME");
    // Copied before unsetenv, which may invalidate the pointer getenv returned.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::unsetenv("HOME");
    const auto home = XdgPaths::processEnvironment()("HOME");
    // HOME is restored before the assertions, so a failing assertion cannot leave the process
    // without it.
    if (previous) {
        ::setenv("HOME", previous->c_str(), 1);
    }
    ASSERT_TRUE(home.has_value());
    EXPECT_TRUE(fs::path(*home).is_absolute()) << *home;
}

} // namespace
} // namespace sashwright::testing
