/*
 * Checks the JSON form of the installation settings and the rules applied to them. Text goes
 * through Codec::decode, a record's fromJSON builds a value, and toJSON with Codec::encode leads
 * back to text, so results are compared either as values or as exact strings. Two kinds of refusal
 * are kept apart: a wrong shape throws scene::JSONDecodingFailure while decoding, whereas a
 * decoded value that breaks a rule throws InstallationPreferencesFailure from the contract's
 * validators. A value that decodes is therefore not yet an acceptable one. The tests share no
 * mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include "Mirel/Dashboard/Preferences/InstallationPreferences.h"
#include "Mirel/Dashboard/Preferences/InstallationPreferencesContract.h"
#include "Mirel/Dashboard/Preferences/InstallationPreferencesFailure.h"
#include "Mirel/Dashboard/Preferences/InstallationPreferencesRequests.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::dashboard {
namespace {

using Codec = scene::LosslessJSONValueCodec;
using PreferencesCode = InstallationPreferencesFailure::Code;

// The texts passed in below are all well-formed JSON, so a refusal in these tests comes from a
// record's fromJSON and not from the parser.
scene::JSONValue json(std::string_view text) {
    return Codec::decode(text);
}

// Apart from autoPlaysTemplates, the known keys hold values that differ from the defaults, so a
// reader that ignored the text and returned defaults would be caught. futureKey stands for a key
// this reader does not know.
constexpr std::string_view kStoredPreferences = R"({
    "appearance": "dark", "language": "simplified_chinese", "defaultStartMode": "device_catalog",
    "previewQuality": "quality", "restoresLastView": false, "autoPlaysTemplates": true,
    "keyboardShortcuts": {"view.timeline.toggle": {"key": "t", "modifiers": 5}},
    "futureKey": 1
})";

TEST(InstallationPreferences, ReadsStoredPreferencesAndDropsUnknownKeysOnWrite) {
    const auto preferences = InstallationPreferences::fromJSON(json(kStoredPreferences));
    EXPECT_EQ(preferences.appearance, InstallationAppearance::dark);
    EXPECT_EQ(preferences.language, InstallationLanguage::simplifiedChinese);
    EXPECT_EQ(preferences.defaultStartMode, InstallationDefaultStartMode::deviceCatalog);
    EXPECT_EQ(preferences.previewQuality, InstallationPreviewQuality::quality);
    EXPECT_FALSE(preferences.restoresLastView);
    const InstallationKeyboardShortcut expected{"t", {5}};
    EXPECT_EQ(preferences.keyboardShortcuts.at("view.timeline.toggle"), expected);
    // The stored 5 is 4 + 1, a set of bits, so contains must find shift inside a combination and
    // not only when it stands alone.
    EXPECT_TRUE(preferences.keyboardShortcuts.at("view.timeline.toggle")
                    .modifiers.contains(InstallationShortcutModifiers::shift()));

    const scene::JSONValue written = preferences.toJSON();
    // Six plain settings plus keyboardShortcuts make 7 keys. Reading tolerates futureKey but keeps
    // nothing of it, so reading and saving again loses that key.
    EXPECT_EQ(written.object()->size(), 7u);
    EXPECT_FALSE(written.object()->contains("futureKey"));
    EXPECT_EQ(InstallationPreferences::fromJSON(written), preferences);
}

TEST(InstallationPreferences, MissingShortcutsReadAsNoOverridesAndDefaultsWriteAllKeys) {
    const auto preferences = InstallationPreferences::fromJSON(json(R"({
        "appearance": "system", "language": "english", "defaultStartMode": "last_selection",
        "previewQuality": "balanced", "restoresLastView": true, "autoPlaysTemplates": true})"));
    // The text has no keyboardShortcuts key at all. That one key is optional and reads as an empty
    // map; the other six are given with their default values.
    EXPECT_EQ(preferences, InstallationPreferences::defaults());
    // Compares exact text, which fixes three things: keys come out in alphabetical order, no
    // spaces are written, and an empty shortcut map is still written as {} although reading would
    // accept its absence.
    EXPECT_EQ(
        Codec::encode(InstallationPreferences::defaults().toJSON()),
        R"({"appearance":"system","autoPlaysTemplates":true,"defaultStartMode":"last_selection",)"
        R"("keyboardShortcuts":{},"language":"english","previewQuality":"balanced",)"
        R"("restoresLastView":true})");
}

TEST(InstallationPreferences, RefusesUnknownTextsAndMissingRequiredKeys) {
    // Each text is wrong in one place only: "Dark" differs in case from the stored "dark",
    // "chinese" is not a stored language, restoresLastView is absent, and a shortcut has a key but
    // no modifiers. One bad shortcut is enough to refuse the whole document.
    const char* documents[] = {
        R"({"appearance": "Dark", "language": "english", "defaultStartMode": "last_selection",
            "previewQuality": "balanced", "restoresLastView": true, "autoPlaysTemplates": true})",
        R"({"appearance": "dark", "language": "chinese", "defaultStartMode": "last_selection",
            "previewQuality": "balanced", "restoresLastView": true, "autoPlaysTemplates": true})",
        R"({"appearance": "dark", "language": "english", "defaultStartMode": "last_selection",
            "previewQuality": "balanced", "autoPlaysTemplates": true})",
        R"({"appearance": "dark", "language": "english", "defaultStartMode": "last_selection",
            "previewQuality": "balanced", "restoresLastView": true, "autoPlaysTemplates": true,
            "keyboardShortcuts": {"project.open": {"key": "o"}}})",
    };
    for (const char* document : documents) {
        EXPECT_THROW(InstallationPreferences::fromJSON(json(document)), scene::JSONDecodingFailure)
            << document;
    }
}

TEST(InstallationPreferences, EnumerationsRoundTripTheirStoredTexts) {
    for (const auto value : allInstallationAppearances()) {
        EXPECT_EQ(installationAppearanceFromString(toString(value)), value);
    }
    for (const auto value : allInstallationLanguages()) {
        EXPECT_EQ(installationLanguageFromString(toString(value)), value);
    }
    for (const auto value : allInstallationDefaultStartModes()) {
        EXPECT_EQ(installationDefaultStartModeFromString(toString(value)), value);
    }
    for (const auto value : allInstallationPreviewQualities()) {
        EXPECT_EQ(installationPreviewQualityFromString(toString(value)), value);
    }
    // The loops above would also pass if both directions agreed on some other spelling. These
    // literals pin the snake_case text that already stored settings rely on.
    EXPECT_EQ(toString(InstallationLanguage::simplifiedChinese), "simplified_chinese");
    EXPECT_EQ(toString(InstallationDefaultStartMode::templateCatalog), "template_catalog");
}

TEST(InstallationKeyboardShortcut, RoundTripsItsJSONAndRefusesMalformedForms) {
    const InstallationKeyboardShortcut shortcut{
        "leftArrow",
        InstallationShortcutModifiers::command() | InstallationShortcutModifiers::option()};
    // command and option together give 3. The set is stored as that number, so changing the value
    // of a modifier would change the meaning of saved shortcuts.
    EXPECT_EQ(Codec::encode(shortcut.toJSON()), R"({"key":"leftArrow","modifiers":3})");
    EXPECT_EQ(InstallationKeyboardShortcut::fromJSON(shortcut.toJSON()), shortcut);
    // Any integer decodes; validation refuses what the menus cannot show.
    EXPECT_EQ(InstallationKeyboardShortcut::fromJSON(json(R"({"key":"a","modifiers":99})"))
                  .modifiers.rawValue,
              99);
    // Covers a missing member on either side, a wrong type for either member, a fraction where an
    // integer is needed, and an array in place of an object. The string "1" is not converted to a
    // number.
    const char* malformed[] = {R"({"key":"a"})",
                               R"({"modifiers":1})",
                               R"({"key":1,"modifiers":1})",
                               R"({"key":"a","modifiers":1.5})",
                               R"({"key":"a","modifiers":"1"})",
                               R"(["a",1])"};
    for (const char* text : malformed) {
        EXPECT_THROW(InstallationKeyboardShortcut::fromJSON(json(text)), scene::JSONDecodingFailure)
            << text;
    }
}

TEST(InstallationPreferencesRequests, RecordsRoundTripTheirJSON) {
    InstallationPreferencesSnapshot snapshot{4, InstallationPreferences::defaults()};
    // Adds an override so that the records below carry a nested shortcut through their JSON, not
    // just an empty map.
    snapshot.preferences.keyboardShortcuts["project.search"] = {
        "f", InstallationShortcutModifiers::command()};
    const UpdateInstallationPreferencesRequest update{4, snapshot.preferences, "settings_0001"};
    EXPECT_EQ(UpdateInstallationPreferencesRequest::fromJSON(update.toJSON()), update);
    const UpdateInstallationPreferencesResult result{snapshot, true};
    EXPECT_EQ(UpdateInstallationPreferencesResult::fromJSON(result.toJSON()), result);
    const ReplaceInstallationKeyboardShortcutsResult replaced{snapshot, false};
    EXPECT_EQ(ReplaceInstallationKeyboardShortcutsResult::fromJSON(replaced.toJSON()), replaced);
    const LoadInstallationPreferencesResult loaded{snapshot};
    EXPECT_EQ(LoadInstallationPreferencesResult::fromJSON(loaded.toJSON()), loaded);
    // Only the appearance is set here. Members that are not set are left out of the JSON, so
    // {"appearance":"light"} touches one setting and says nothing about the others.
    const SupportedInstallationPreferencesUpdate supported{InstallationAppearance::light};
    EXPECT_EQ(Codec::encode(supported.toJSON()), R"({"appearance":"light"})");
    EXPECT_EQ(SupportedInstallationPreferencesUpdate::fromJSON(supported.toJSON()), supported);
    const UpdateSupportedInstallationPreferencesResult supportedResult{snapshot, true};
    EXPECT_EQ(UpdateSupportedInstallationPreferencesResult::fromJSON(supportedResult.toJSON()),
              supportedResult);
    // The changed flag alone is not enough: a result without its snapshot is refused and not
    // filled in with defaults.
    EXPECT_THROW(UpdateInstallationPreferencesResult::fromJSON(json(R"({"changed":true})")),
                 scene::JSONDecodingFailure);
}

TEST(InstallationPreferencesFailure, RoundTripsItsJSONWithOptionalMembersLeftOut) {
    // Sets the optional members too, a current revision of 7 and a suggested action, so the round
    // trip covers them. The corrupt failure below covers the case where both are absent.
    const InstallationPreferencesFailure conflict(
        PreferencesCode::revisionConflict, "设置已被其他窗口修改。", true, true, 7, "请重试。");
    EXPECT_EQ(InstallationPreferencesFailure::fromJSON(conflict.toJSON()), conflict);
    // The validation factory takes just a code and a message. It fills in retryable as false and
    // installationUnchanged as true, and leaves the optional members empty, so the JSON has four
    // keys and no nulls.
    const auto corrupt = InstallationPreferencesFailure::validation(PreferencesCode::storeCorrupt,
                                                                    "本机设置数据无效。");
    EXPECT_EQ(
        Codec::encode(corrupt.toJSON()),
        R"({"code":"store_corrupt","installationUnchanged":true,"message":"本机设置数据无效。","retryable":false})");
    EXPECT_STREQ(corrupt.what(), "本机设置数据无效。");
    // The members are complete and of the right type; only the code text is unknown. It is refused
    // instead of being mapped to some general code.
    EXPECT_THROW(
        InstallationPreferencesFailure::fromJSON(json(
            R"({"code":"unknown","message":"m","retryable":false,"installationUnchanged":true})")),
        scene::JSONDecodingFailure);
}

TEST(InstallationPreferencesContract, SnapshotNeedsARevisionAndValidOverrides) {
    // Returns the message, or nullopt when the snapshot passes. The return type is spelled out
    // because the two return statements have different types. The code check inside does not end
    // the lambda, so the message is still compared after a wrong code.
    auto failureOf =
        [](const InstallationPreferencesSnapshot& snapshot) -> std::optional<std::string> {
        try {
            InstallationPreferencesContract::validate(snapshot);
            return std::nullopt;
        } catch (const InstallationPreferencesFailure& failure) {
            EXPECT_EQ(failure.code, PreferencesCode::storeCorrupt);
            return failure.message;
        }
    };
    EXPECT_EQ(failureOf(InstallationPreferencesSnapshot::defaults()), std::nullopt);
    EXPECT_EQ(failureOf({-1, InstallationPreferences::defaults()}), "本机设置数据无效。");
    // Command+Z collides with the default shortcut of undo. The command catalog reports the same
    // override as shortcutConflict and names both commands; inside a snapshot it becomes
    // storeCorrupt with one general message.
    InstallationPreferencesSnapshot conflicting{3, InstallationPreferences::defaults()};
    conflicting.preferences.keyboardShortcuts["scene.device.duplicate"] = {
        "z", InstallationShortcutModifiers::command()};
    EXPECT_EQ(failureOf(conflicting), "本机快捷键设置无效。");
}

TEST(InstallationPreferencesContract, RequestIdentifiersHaveALengthAndCharacterRule) {
    // Lengths 8 and 96 are the accepted ends of the range. Non-ASCII letters are allowed, as are
    // dot, underscore, colon and hyphen. The Chinese identifier has 9 characters and 27 UTF-8
    // bytes, within the range by either count.
    const std::string accepted[] = {"settings_8f0e2c1a-4b7d-4c3e-9a1f-0b2c3d4e5f60", "abcdefgh",
                                    std::string(96, 'a'), "设置请求标识一二三", "a.b_c:d-e"};
    for (const std::string& identifier : accepted) {
        EXPECT_NO_THROW(InstallationPreferencesContract::validateRequestID(identifier))
            << identifier;
    }
    // Lengths 7 and 97 lie just outside the range. The slash, space and newline cases are 13
    // characters long, so the character alone causes their refusal.
    const std::string refused[] = {std::string(7, 'a'), std::string(97, 'a'), "settings/0001",
                                   "settings 0001",     "settings\n0001",     ""};
    for (const std::string& identifier : refused) {
        try {
            InstallationPreferencesContract::validateRequestID(identifier);
            // Reached only when validation returns normally. Without it an identifier that is
            // wrongly accepted would pass unnoticed.
            ADD_FAILURE() << identifier;
        } catch (const InstallationPreferencesFailure& failure) {
            EXPECT_EQ(failure.code, PreferencesCode::invalidArgument);
            EXPECT_EQ(failure.message, "请求标识无效，请重试。");
        }
    }
}

}  // namespace
}  // namespace mirel::dashboard
