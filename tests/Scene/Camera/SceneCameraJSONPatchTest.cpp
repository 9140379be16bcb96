#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraJSONPatch.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene {
namespace {

// A stored object whose members hold numbers in every stored form (a token, an integer, a double,
// negative zero), a flag, a text and a nested object.
constexpr const char* kStored =
    R"({"token": 1.0, "integer": 1, "double": 0.5, "negativeZero": -0.0, "flag": true,)"
    R"( "text": "x", "nested": {"inner": 2, "keep": "y"}})";

using Value = std::variant<double, bool, std::string_view>;

// Writing a value through the patch gives what setting it on a copy of the stored object gives,
// and keeps the stored tree itself only when the member already holds exactly that value.
TEST(SceneCameraJSONPatch, WritesWhatSettingOnACopyGives) {
    const JSONValue stored = LosslessJSONValueCodec::decode(kStored);
    const struct {
        std::string_view key;
        Value value;
        bool keepsStored;
    } cases[] = {
        {"token", 1.0, false},   // the token "1.0" is rewritten as the number written
        {"integer", 1.0, true},  // a small whole number is read as that number
        {"double", 0.5, true},
        {"double", 0.25, false},
        {"negativeZero", -0.0, false},  // kept as its token, which is not the number written
        {"negativeZero", 0.0, false},
        {"flag", true, true},
        {"flag", false, false},
        {"text", std::string_view("x"), true},
        {"text", std::string_view("z"), false},
        {"missing", 3.0, false},
        {"double", true, false},  // another case of value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key));
        SceneCameraJSONPatch patch(stored);
        JSONObject copy = *stored.object();
        std::visit(
            [&](const auto& value) {
                patch.set(c.key, value);
                copy.set(std::string(c.key), JSONValue(value));
            },
            c.value);
        EXPECT_EQ(patch.changed(), !c.keepsStored);
        const JSONValue written = std::move(patch).take();
        EXPECT_EQ(LosslessJSONValueCodec::encode(written),
                  LosslessJSONValueCodec::encode(JSONValue(std::move(copy))));
    }
}

// Nested members, erasing and a stored value that is not an object.
TEST(SceneCameraJSONPatch, NestedMembersErasingAndNonObjects) {
    const JSONValue stored = LosslessJSONValueCodec::decode(kStored);
    SceneCameraJSONPatch patch(stored);
    SceneCameraJSONPatch nested = patch.member("nested");
    nested.set("inner", 3.0);
    nested.erase("absent");
    patch.setMember("nested", std::move(nested));
    patch.erase("flag");
    EXPECT_EQ(LosslessJSONValueCodec::encode(std::move(patch).take()),
              R"({"double":0.5,"integer":1,"negativeZero":-0.0,"nested":{"inner":3,"keep":"y"},)"
              R"("text":"x","token":1.0})");

    SceneCameraJSONPatch unchanged(stored);
    SceneCameraJSONPatch same = unchanged.member("nested");
    same.set("keep", std::string_view("y"));
    unchanged.setMember("nested", std::move(same));
    EXPECT_FALSE(unchanged.changed());

    SceneCameraJSONPatch fromScalar(JSONValue("not an object"));
    fromScalar.set("a", true);
    EXPECT_EQ(LosslessJSONValueCodec::encode(std::move(fromScalar).take()), R"({"a":true})");
}

}  // namespace
}  // namespace mirel::scene
