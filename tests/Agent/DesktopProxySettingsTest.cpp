// The desktop's GNOME proxy settings as seen by the Codex proxy resolver.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <utility>

#include "Mirel/Agent/Runtime/DesktopProxySettings.h"
#include "Mirel/Agent/Runtime/ProjectConversationFailure.h"

namespace mirel::agent {
namespace {

using Keys = std::map<std::pair<std::string, std::string>, DesktopSettingValue>;

// Stands in for the desktop's store with a plain map. A pair of schema and key that is not in the
// map reads as std::nullopt, so a case expresses an unset key by leaving it out, and an empty map
// behaves as no store at all.
class FakeSettings final : public DesktopSettingsReading {
public:
    explicit FakeSettings(Keys keys) : keys_(std::move(keys)) {}
    std::optional<DesktopSettingValue> value(std::string_view schema,
                                             std::string_view key) const override {
        const auto found = keys_.find({std::string(schema), std::string(key)});
        return found == keys_.end() ? std::nullopt : std::optional(found->second);
    }

private:
    Keys keys_;
};

const std::string kRoot = "org.gnome.system.proxy";

// Takes the map by value, so a case can pass a literal and get back the same entries with the mode
// set. A mode already in the map would be overwritten.
Keys manual(Keys keys) {
    keys[{kRoot, "mode"}] = std::string("manual");
    return keys;
}

TEST(DesktopProxySettingsTest, GnomeSettingsResolveAsTheDesktopsProxies) {
    struct Case {
        const char* name;
        Keys keys;
        ProcessEnvironment environment;
        CodexProcessProxyEnvironment expected;
        // When true, current() has to throw and expected is not looked at, so those cases leave it
        // empty.
        bool failsUnreadable = false;
    };
    const ProcessEnvironment environment{{"http_proxy", "http://env.local:1"}, {"no_proxy", "x"}};
    // Positional order is HTTP, HTTPS, SOCKS, then the exceptions list.
    const CodexProcessProxyEnvironment fromEnvironment{
        std::string("http://env.local:1"), std::nullopt, std::nullopt, std::string("x")};
    const std::vector<Case> cases{
        {"manual HTTP with ignored hosts",
         manual({{{kRoot + ".http", "host"}, std::string(" proxy.local ")},
                 {{kRoot + ".http", "port"}, std::int64_t{3128}},
                 {{kRoot, "ignore-hosts"},
                  std::vector<std::string>{"localhost", " ", "127.0.0.0/8"}}}),
         environment,
         {std::string("http://proxy.local:3128"), std::nullopt, std::nullopt,
          std::string("localhost,127.0.0.0/8")}},
        {"manual HTTPS is written as an http URL",
         manual({{{kRoot + ".https", "host"}, std::string("secure.local")},
                 {{kRoot + ".https", "port"}, std::int64_t{8443}}}),
         {},
         {std::nullopt, std::string("http://secure.local:8443"), std::nullopt, std::nullopt}},
        {"manual SOCKS only",
         manual({{{kRoot + ".socks", "host"}, std::string("socks.local")},
                 {{kRoot + ".socks", "port"}, std::int64_t{1080}}}),
         {},
         {std::nullopt, std::nullopt, std::string("socks5://socks.local:1080"), std::nullopt}},
        {"manual without hosts falls back to the environment",
         manual({{{kRoot + ".http", "port"}, std::int64_t{8080}}}), environment, fromEnvironment},
        {"mode none ignores stored hosts",
         {{{kRoot, "mode"}, std::string("none")},
          {{kRoot + ".http", "host"}, std::string("proxy.local")},
          {{kRoot + ".http", "port"}, std::int64_t{3128}}},
         environment,
         fromEnvironment},
        {"automatic configuration names no proxy",
         {{{kRoot, "mode"}, std::string("auto")}},
         environment,
         fromEnvironment},
        {"no settings store", {}, {}, {}},
        {"a host without a port is unreadable",
         manual({{{kRoot + ".http", "host"}, std::string("proxy.local")},
                 {{kRoot + ".http", "port"}, std::int64_t{0}}}),
         {},
         {},
         true},
        {"a port of the wrong type is unreadable",
         manual({{{kRoot + ".http", "host"}, std::string("proxy.local")},
                 {{kRoot + ".http", "port"}, std::string("3128")}}),
         {},
         {},
         true},
        {"an unusable entry is no failure when the environment has a proxy",
         manual({{{kRoot + ".http", "host"}, std::string("proxy.local")}}), environment,
         fromEnvironment},
    };
    for (const Case& entry : cases) {
        // The fake store is a temporary that ends with this statement, so the settings must not
        // refer back to it.
        const SystemProxySettings settings = gnomeProxySettings(FakeSettings(entry.keys));
        const CodexProcessProxyEnvironmentResolver resolver([settings] { return settings; },
                                                            [&entry] { return entry.environment; });
        if (entry.failsUnreadable) {
            try {
                resolver.current();
                // Reached only if current() returned normally. ADD_FAILURE records that without
                // leaving the test, so the remaining cases still run.
                ADD_FAILURE() << entry.name;
            } catch (const ProjectConversationFailure& failure) {
                EXPECT_EQ(failure.code, ProjectConversationFailure::Code::runtimeProxyUnavailable)
                    << entry.name;
            }
            continue;
        }
        // Compares the whole struct, so a proxy that turns up in a field the case left empty fails
        // too.
        EXPECT_EQ(resolver.current(), entry.expected) << entry.name;
    }
}

// The real store, on GIO's in-memory backend so the user's settings play no part.
TEST(DesktopProxySettingsTest, ReadsTheInstalledSchemaThroughGio) {
    // Must come before the first use of GSettings, because GIO chooses its default backend once
    // per process. The memory backend starts empty, so the reads below return the schema's
    // defaults.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    const auto reader = makeDesktopSettingsReader();
    if (reader == nullptr) {
        GTEST_SKIP() << "the GNOME proxy schema is not installed";
    }
    EXPECT_EQ(reader->value(kRoot, "mode"),
              std::optional<DesktopSettingValue>(std::string("none")));
    const auto hosts = reader->value(kRoot, "ignore-hosts");
    // ASSERT rather than EXPECT, because the next line dereferences the optional and takes the
    // vector out of the variant.
    ASSERT_TRUE(hosts && std::holds_alternative<std::vector<std::string>>(*hosts));
    EXPECT_FALSE(std::get<std::vector<std::string>>(*hosts).empty());
    const auto port = reader->value(kRoot + ".http", "port");
    // The integer has to arrive as std::int64_t, the type the usable ports in the table above are
    // given in.
    ASSERT_TRUE(port && std::holds_alternative<std::int64_t>(*port));
    // GIO aborts the process when asked for a key or schema that does not exist, so the reader has
    // to find out first and return an empty optional.
    EXPECT_FALSE(reader->value(kRoot, "no-such-key"));
    EXPECT_FALSE(reader->value("org.example.missing", "mode"));
    EXPECT_EQ(gnomeProxySettings(*reader).http.enabled, false);
}

}  // namespace
}  // namespace mirel::agent
