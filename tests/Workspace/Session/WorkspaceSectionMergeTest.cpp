#include "Mirel/Workspace/Session/WorkspaceSectionMerge.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::workspace {
namespace {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;

JSONValue parsed(const std::string& text) {
    return scene::LosslessJSONValueCodec::decode(text);
}

TEST(WorkspaceSectionMergeTest, WritesOnlyWhatThePersonChangedAndReportsWhatBothChanged) {
    struct Case {
        const char* name;
        const char* base;
        const char* mine;
        const char* current;
        const char* merged;
        std::vector<std::string> conflicts;
    };
    const std::vector<Case> cases = {
        {"another field",
         R"({"a":1,"b":1})",
         R"({"a":2,"b":1})",
         R"({"a":1,"b":3})",
         R"({"a":2,"b":3})",
         {}},
        {"the same field", R"({"a":1})", R"({"a":2})", R"({"a":3})", R"({"a":3})", {"a"}},
        {"the same value", R"({"a":1})", R"({"a":2})", R"({"a":2})", R"({"a":2})", {}},
        {"nested fields",
         R"({"s":{"x":1,"y":1}})",
         R"({"s":{"x":2,"y":1}})",
         R"({"s":{"x":1,"y":5}})",
         R"({"s":{"x":2,"y":5}})",
         {}},
        {"a colour is one choice",
         R"({"color":{"r":0,"g":0}})",
         R"({"color":{"r":1,"g":0}})",
         R"({"color":{"r":0,"g":1}})",
         R"({"color":{"r":0,"g":1}})",
         {"color"}},
        {"a member only the other writer added",
         R"({"a":1})",
         R"({"a":2})",
         R"({"a":1,"n":7})",
         R"({"a":2,"n":7})",
         {}},
        {"a member the person removed",
         R"({"a":1,"b":1})",
         R"({"a":1})",
         R"({"a":1,"b":1,"c":2})",
         R"({"a":1,"c":2})",
         {}},
        {"slots by identity",
         R"({"slots":[{"slot":"top","text":"a"},{"slot":"bottom","text":"b"}]})",
         R"({"slots":[{"slot":"top","text":"A"},{"slot":"bottom","text":"b"}]})",
         R"({"slots":[{"slot":"top","text":"a"},{"slot":"bottom","text":"B"}]})",
         R"({"slots":[{"slot":"top","text":"A"},{"slot":"bottom","text":"B"}]})",
         {}},
        {"an element each side added",
         R"([{"id":"1"}])",
         R"([{"id":"1"},{"id":"2"}])",
         R"([{"id":"1"},{"id":"3"}])",
         R"([{"id":"1"},{"id":"2"},{"id":"3"}])",
         {}},
        {"an element removed by one and changed by the other",
         R"([{"id":"1","v":1}])",
         R"([])",
         R"([{"id":"1","v":2}])",
         R"([{"id":"1","v":2}])",
         {"[1]"}},
        {"a list without identity is one field",
         R"({"l":[1,2]})",
         R"({"l":[1,3]})",
         R"({"l":[0,2]})",
         R"({"l":[0,2]})",
         {"l"}},
        {"transform fields",
         R"({"position":[0,0,0],"rotation":[0,0,0,1]})",
         R"({"position":[1,0,0],"rotation":[0,0,0,1]})",
         R"({"position":[0,0,0],"rotation":[0,1,0,0]})",
         R"({"position":[1,0,0],"rotation":[0,1,0,0]})",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkspaceSectionMerge merge =
            WorkspaceSectionMerge::merge(parsed(c.base), parsed(c.mine), parsed(c.current),
                                         WorkspaceSectionMerge::oneChoiceKeys());
        EXPECT_EQ(merge.merged, parsed(c.merged))
            << scene::LosslessJSONValueCodec::encode(merge.merged);
        EXPECT_EQ(merge.conflicts, c.conflicts);
    }
}

// A section as the interaction helpers take it: its JSON.
struct SeededSection {
    JSONValue value;
    JSONValue toJSON() const { return value; }
    static SeededSection fromJSON(const JSONValue& json) { return {json}; }
    friend bool operator==(const SeededSection&, const SeededSection&) = default;
};

// An interaction held across adoptions: the adopted fields the person left alone show and join
// its base (a later write of them is no conflict), a field both changed shows the person's value
// and keeps the base the person saw (its release is told); after two adoptions of another field
// the release writes only the person's field.
TEST(WorkspaceSectionMergeTest, AnInteractionAcrossAdoptionsKeepsThePersonsChangeFromItsBase) {
    struct Case {
        const char* name;
        const char* base;
        const char* shown;
        const char* adopted;
        const char* landedBase;
        const char* landedShown;
    };
    const std::vector<Case> cases = {
        {"another field", R"({"a":1,"b":1})", R"({"a":2,"b":1})", R"({"a":1,"b":3})",
         R"({"a":1,"b":3})", R"({"a":2,"b":3})"},
        {"the same field", R"({"a":1,"b":1})", R"({"a":2,"b":1})", R"({"a":5,"b":1})",
         R"({"a":1,"b":1})", R"({"a":2,"b":1})"},
        {"nothing changed yet", R"({"a":1})", R"({"a":1})", R"({"a":4})", R"({"a":4})",
         R"({"a":4})"},
        {"the other writer's value is the person's", R"({"a":1})", R"({"a":2})", R"({"a":2})",
         R"({"a":1})", R"({"a":2})"},
        {"a slot each", R"({"slots":[{"slot":"top","text":""},{"slot":"bottom","text":""}]})",
         R"({"slots":[{"slot":"top","text":"mine"},{"slot":"bottom","text":""}]})",
         R"({"slots":[{"slot":"top","text":""},{"slot":"bottom","text":"theirs"}]})",
         R"({"slots":[{"slot":"top","text":""},{"slot":"bottom","text":"theirs"}]})",
         R"({"slots":[{"slot":"top","text":"mine"},{"slot":"bottom","text":"theirs"}]})"},
        {"a slot the other writer added", R"({"slots":[{"slot":"top","text":""}]})",
         R"({"slots":[{"slot":"top","text":"mine"}]})",
         R"({"slots":[{"slot":"top","text":""},{"slot":"bottom","text":"theirs"}]})",
         R"({"slots":[{"slot":"top","text":""},{"slot":"bottom","text":"theirs"}]})",
         R"({"slots":[{"slot":"top","text":"mine"},{"slot":"bottom","text":"theirs"}]})"},
        {"a slot the other writer removed",
         R"({"slots":[{"slot":"top","text":""},{"slot":"bottom","text":""}]})",
         R"({"slots":[{"slot":"top","text":"mine"},{"slot":"bottom","text":""}]})",
         R"({"slots":[{"slot":"top","text":""}]})", R"({"slots":[{"slot":"top","text":""}]})",
         R"({"slots":[{"slot":"top","text":"mine"}]})"},
        {"another member of the person's slot", R"({"slots":[{"slot":"top","text":"","size":1}]})",
         R"({"slots":[{"slot":"top","text":"mine","size":1}]})",
         R"({"slots":[{"slot":"top","text":"","size":2}]})",
         R"({"slots":[{"slot":"top","text":"","size":2}]})",
         R"({"slots":[{"slot":"top","text":"mine","size":2}]})"},
        {"a field changed back before the write", R"({"a":1,"b":1})", R"({"a":1,"b":1})",
         R"({"a":5,"b":1})", R"({"a":5,"b":1})", R"({"a":5,"b":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto across =
            interactionAcrossAdoption(SeededSection{parsed(c.base)}, SeededSection{parsed(c.shown)},
                                      SeededSection{parsed(c.adopted)});
        EXPECT_EQ(across.base.value, parsed(c.landedBase))
            << scene::LosslessJSONValueCodec::encode(across.base.value);
        EXPECT_EQ(across.shown.value, parsed(c.landedShown))
            << scene::LosslessJSONValueCodec::encode(across.shown.value);
    }
    // Two adoptions of another field, then the release lands on a third write of it: only the
    // person's field is written, nothing is told.
    auto held = interactionAcrossAdoption(SeededSection{parsed(R"({"a":1,"b":1})")},
                                          SeededSection{parsed(R"({"a":2,"b":1})")},
                                          SeededSection{parsed(R"({"a":1,"b":3})")});
    held =
        interactionAcrossAdoption(held.base, held.shown, SeededSection{parsed(R"({"a":1,"b":4})")});
    const WorkspaceSectionMerge release =
        WorkspaceSectionMerge::merge(held.base.value, held.shown.value, parsed(R"({"a":1,"b":5})"),
                                     WorkspaceSectionMerge::oneChoiceKeys());
    EXPECT_EQ(release.merged, parsed(R"({"a":2,"b":5})"));
    EXPECT_TRUE(release.conflicts.empty());
}

// The person's edits and another writer's writes interleaved at random on the fields of a few
// sections: an edit waits with the section it was made on and lands, in its turn, on the
// section as it is then; the person's view follows the project once nothing waits (the
// adoption). An interaction (a slider or canvas drag) may be open across adoptions: it keeps
// its base, shows the adopted section with its change on it, and is saved once when let go.
// Each landing writes exactly the person's changed fields that the other writer left alone and
// tells the rest, never a field the person did not change; every value the person committed
// lands or is told; at the end every acknowledged write of either side is in the project unless
// a later acknowledged write of the same field replaced it. The seed is in the trace.
TEST(WorkspaceSectionMergeTest, RandomInterleavingsLoseNoAcknowledgedWriteAndTellEveryRefusal) {
    constexpr int kSections = 3;
    constexpr int kScalarFields = 4;
    const std::vector<std::string> slots = {"top", "bottom", "left"};
    // A field: section, then "f<i>" or "slots[<slot>].text".
    using Field = std::pair<int, std::string>;
    const auto fieldsOf = [&](int section) {
        std::vector<Field> fields;
        for (int index = 0; index < kScalarFields; ++index)
            fields.push_back({section, "f" + std::to_string(index)});
        for (const auto& slot : slots)
            fields.push_back({section, "slots[" + slot + "].text"});
        return fields;
    };
    const auto read = [&](const JSONValue& section, const std::string& field) -> JSONValue {
        const JSONObject& object = *section.object();
        if (field[0] == 'f')
            return object.at(field);
        for (const JSONValue& entry : *object.at("slots").array())
            if ("slots[" + *entry.object()->at("slot").string() + "].text" == field)
                return entry.object()->at("text");
        return {};
    };
    const auto written = [&](const JSONValue& section, const std::string& field,
                             const JSONValue& value) {
        JSONObject object = *section.object();
        if (field[0] == 'f') {
            object.set(field, value);
            return JSONValue(std::move(object));
        }
        JSONArray entries = *object.at("slots").array();
        for (JSONValue& entry : entries) {
            JSONObject slot = *entry.object();
            if ("slots[" + *slot.at("slot").string() + "].text" == field) {
                slot.set("text", value);
                entry = JSONValue(std::move(slot));
            }
        }
        object.set("slots", JSONValue(std::move(entries)));
        return JSONValue(std::move(object));
    };
    const auto initial = [&] {
        JSONObject object;
        for (int index = 0; index < kScalarFields; ++index)
            object.set("f" + std::to_string(index), JSONValue(0));
        JSONArray entries;
        for (const auto& slot : slots)
            entries.push_back(JSONValue(JSONObject{{"slot", JSONValue(slot)}, {"text", ""}}));
        object.set("slots", JSONValue(std::move(entries)));
        return JSONValue(std::move(object));
    }();

    for (unsigned seed : {1u, 7u, 42u, 2024u, 31337u, 5u, 99u, 123456u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        std::vector<JSONValue> project(kSections, initial);
        std::vector<JSONValue> view(kSections, initial);
        struct Waiting {
            int section;
            JSONValue base;
            JSONValue edited;
            // The fields this edit changed, with the person's write number of each.
            std::map<std::string, int> writes;
        };
        std::deque<Waiting> waiting;
        // The interaction open, if any: its base and writes; it shows `view[section]`.
        std::optional<Waiting> interaction;
        int interactions = 0;
        int adoptionsDuringInteractions = 0;
        // The last acknowledged write of each field: its value.
        std::map<Field, JSONValue> acknowledged;
        std::set<int> toldWrites;
        int nextWrite = 0;
        int value = 1;
        // The adoption: every section shows the project, an open interaction's section with the
        // interaction's change on it.
        const auto adopt = [&] {
            for (int section = 0; section < kSections; ++section) {
                if (interaction && interaction->section == section) {
                    const auto across = interactionAcrossAdoption(SeededSection{interaction->base},
                                                                  SeededSection{view[section]},
                                                                  SeededSection{project[section]});
                    interaction->base = across.base.value;
                    view[section] = across.shown.value;
                    ++adoptionsDuringInteractions;
                } else {
                    view[section] = project[section];
                }
            }
        };
        // The oldest waiting edit has its turn.
        const auto land = [&] {
            Waiting edit = waiting.front();
            waiting.pop_front();
            const WorkspaceSectionMerge merge =
                WorkspaceSectionMerge::merge(edit.base, edit.edited, project[edit.section],
                                             WorkspaceSectionMerge::oneChoiceKeys());
            const std::set<std::string> conflicted(merge.conflicts.begin(), merge.conflicts.end());
            // Field by field: the person's change lands unless the other writer changed the
            // field too (then the project's value stays and the person is told); every other
            // field keeps the project's value.
            for (const Field& each : fieldsOf(edit.section)) {
                const std::string& name = each.second;
                const JSONValue before = read(project[edit.section], name);
                const JSONValue after = read(merge.merged, name);
                const bool personChanged = read(edit.base, name) != read(edit.edited, name);
                if (!personChanged) {
                    EXPECT_EQ(after, before) << name;
                    EXPECT_FALSE(conflicted.contains(name)) << name;
                    EXPECT_FALSE(edit.writes.contains(name))
                        << "the person's value is lost: " << name;
                    continue;
                }
                EXPECT_TRUE(edit.writes.contains(name))
                    << "the other writer's value counts as the person's change: " << name;
                if (conflicted.contains(name)) {
                    EXPECT_EQ(after, before) << name;
                    EXPECT_NE(before, read(edit.base, name)) << "told without cause: " << name;
                    EXPECT_NE(before, read(edit.edited, name)) << name;
                    if (edit.writes.contains(name))
                        toldWrites.insert(edit.writes.at(name));
                } else {
                    EXPECT_EQ(after, read(edit.edited, name)) << name;
                    acknowledged[each] = after;
                }
            }
            // Nothing else of the section changes.
            EXPECT_EQ(merge.merged.object()->size(), project[edit.section].object()->size());
            project[edit.section] = merge.merged;
            // Adopted once nothing waits.
            if (waiting.empty())
                adopt();
        };
        for (int step = 0; step < 800; ++step) {
            const int action = std::uniform_int_distribution<int>(0, 11)(random);
            const int section = std::uniform_int_distribution<int>(0, kSections - 1)(random);
            const auto fields = fieldsOf(section);
            const Field field =
                fields[std::uniform_int_distribution<std::size_t>(0, fields.size() - 1)(random)];
            const JSONValue newValue = field.second[0] == 'f'
                                           ? JSONValue(value++)
                                           : JSONValue("t" + std::to_string(value++));
            if (action < 3) {
                const int write = nextWrite++;
                if (interaction && interaction->section == section) {
                    // A preview of the open interaction.
                    view[section] = written(view[section], field.second, newValue);
                    interaction->writes[field.second] = write;
                    continue;
                }
                // The person edits what they see; a waiting edit of the section takes it in.
                const JSONValue before = view[section];
                view[section] = written(view[section], field.second, newValue);
                if (!waiting.empty() && waiting.back().section == section) {
                    waiting.back().edited = view[section];
                    waiting.back().writes[field.second] = write;
                } else {
                    waiting.push_back({section, before, view[section], {{field.second, write}}});
                }
            } else if (action == 3 && !interaction) {
                // An interaction begins on what the person sees.
                interaction = Waiting{section, view[section], view[section], {}};
                ++interactions;
            } else if (action == 4 && interaction &&
                       std::uniform_int_distribution<int>(0, 2)(random) == 0) {
                // Let go (an interaction spans a few steps): one save of the change from the
                // interaction's base.
                interaction->edited = view[interaction->section];
                if (!interaction->writes.empty())
                    waiting.push_back(*interaction);
                interaction.reset();
            } else if (action < 8) {
                // Another writer commits; its write is acknowledged.
                project[section] = written(project[section], field.second, newValue);
                acknowledged[field] = newValue;
            } else if (action < 10 && !waiting.empty()) {
                land();
            } else if (action >= 10 && waiting.empty()) {
                // The package watch adopts the project around an open interaction.
                adopt();
            }
        }
        if (interaction) {
            interaction->edited = view[interaction->section];
            if (!interaction->writes.empty())
                waiting.push_back(*interaction);
            interaction.reset();
        }
        while (!waiting.empty())
            land();
        for (const auto& [field, expected] : acknowledged)
            EXPECT_EQ(read(project[field.first], field.second), expected)
                << "section " << field.first << " " << field.second;
        // Both writers touched the same fields often enough for the run to mean something, and
        // interactions were held across adoptions.
        EXPECT_GT(toldWrites.size(), 0u);
        EXPECT_GT(acknowledged.size(), 10u);
        EXPECT_GT(interactions, 5);
        EXPECT_GT(adoptionsDuringInteractions, 5);
    }
}

}  // namespace
}  // namespace mirel::workspace
