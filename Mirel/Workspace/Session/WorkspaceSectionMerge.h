#pragma once

#include <string>
#include <vector>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::workspace {

// How a person's edit of one section lands on the section as another writer (the agent, Mirel in
// another window) left it: only what the person changed from the section they edited (`base`)
// is written onto the section as it is now (`current`). Objects merge member by member, lists
// whose elements carry an identity ("id", else "slot") merge element by element, anything else,
// and every member named in `oneChoiceKeys` (a gradient, a media reference, a transform), is one
// field. A field both changed to different values keeps the project's value and is reported.
struct WorkspaceSectionMerge {
    scene::JSONValue merged;
    // The fields the other writer changed too, differently: the person's change of each was not
    // written. Dotted paths, list elements by identity ("slots[bottom].text").
    std::vector<std::string> conflicts;

    // `base`: the section the person edited; `mine`: the section with the person's change;
    // `current`: the section in the project now.
    static WorkspaceSectionMerge merge(const scene::JSONValue& base, const scene::JSONValue& mine,
                                       const scene::JSONValue& current,
                                       const std::vector<std::string>& oneChoiceKeys);

    // The members every section holds as one choice: a colour, a point, a position, a rotation,
    // a scale, a media or asset reference, a gradient's stops, a preset.
    static const std::vector<std::string>& oneChoiceKeys();
};

// An edit waiting for its commit turn: the section the person edited and the section with their
// change. Consecutive edits that fold into one keep the oldest base.
template <typename Section>
struct WorkspaceSectionEdit {
    Section base;
    Section edited;
};

// What a waiting edit writes in its commit turn, and the fields of it the project's value kept.
template <typename Section>
struct WorkspaceSectionLanding {
    Section section;
    std::vector<std::string> conflicts;
};

// The edit landed on `current`: unchanged when nobody else changed the section since the person
// saw it, else merged (see WorkspaceSectionMerge). `Section` has toJSON and fromJSON.
template <typename Section>
WorkspaceSectionLanding<Section> landedEdit(
    const Section& base, const Section& edited, const Section& current,
    const std::vector<std::string>& oneChoiceKeys = WorkspaceSectionMerge::oneChoiceKeys()) {
    if (current == base || current == edited)
        return {edited, {}};
    WorkspaceSectionMerge merge = WorkspaceSectionMerge::merge(base.toJSON(), edited.toJSON(),
                                                               current.toJSON(), oneChoiceKeys);
    return {Section::fromJSON(merge.merged), std::move(merge.conflicts)};
}

}  // namespace mirel::workspace
