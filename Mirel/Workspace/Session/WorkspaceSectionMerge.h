#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <utility>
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

    // `rebased` with the value `seen` holds wherever `shown` differs from `start`: objects member
    // by member, every member named in `oneChoiceKeys()` and anything else as one field. An
    // interaction that began before an adoption keeps what the person saw as the base of the
    // fields it changed.
    static scene::JSONValue seenWhereChanged(const scene::JSONValue& rebased,
                                             const scene::JSONValue& seen,
                                             const scene::JSONValue& start,
                                             const scene::JSONValue& shown);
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

// A live interaction (a slider or canvas drag, an inspector session, a typing burst) held across
// the adoption of another writer's write, as it goes on.
template <typename Section>
struct WorkspaceInteractionAcrossAdoption {
    // What the release saves from: the section the person saw when the interaction began for
    // every field they changed (so a field the other writer changed too is told at release), the
    // adopted value for every other field (so a later write of it is no conflict).
    Section base;
    // The adopted section with the person's live change on it; a field both changed shows the
    // person's value while they hold it.
    Section shown;
};

// The interaction from `base` to `shown` once `adopted` is adopted. A merge that cannot be read
// back leaves the interaction as it was: its release lands it like any waiting edit.
template <typename Section>
WorkspaceInteractionAcrossAdoption<Section> interactionAcrossAdoption(const Section& base,
                                                                      const Section& shown,
                                                                      const Section& adopted) {
    try {
        // The adopted section landed on the person's base and on what they see, as the change of
        // the other writer: it takes the fields the person left alone, the person's value stays
        // where both changed.
        return {landedEdit(shown, adopted, base).section, landedEdit(base, adopted, shown).section};
    } catch (...) {
        return {base, shown};
    }
}

// A waiting edit as it is written in its commit turn, and the fields of it the project's value
// kept.
template <typename Edit>
struct WorkspaceLandedEdit {
    Edit edit;
    std::vector<std::string> conflicts;
};

// An edit waiting for its commit turn: the section the person edited and the section with their
// change. Consecutive edits that fold into one keep the oldest base.
template <typename Section_>
struct WorkspaceSectionEdit {
    using Section = Section_;
    Section base;
    Section edited;

    // The edit as it writes onto `current`: only what the person changed from `base`.
    WorkspaceLandedEdit<WorkspaceSectionEdit> landedOn(const Section& current) const {
        auto landed = landedEdit(base, edited, current);
        return {{base, std::move(landed.section)}, std::move(landed.conflicts)};
    }
};

// An edit that knows the section it was made on and lands onto the section as it is now.
template <typename Edit>
concept WorkspaceLandingEdit = requires(const Edit& edit, const typename Edit::Section& current) {
    { edit.landedOn(current) } -> std::same_as<WorkspaceLandedEdit<Edit>>;
};

// In the commit turn: the section the project holds now, read by `read`; none when it cannot be
// read (none, or the reading throws).
template <typename Read>
auto readableSection(Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (...) {
        return std::nullopt;
    }
}

// `edit` landed on `current`; a section that could not be read takes the edit as the person left
// it, which repairs the stored record.
template <WorkspaceLandingEdit Edit>
WorkspaceLandedEdit<Edit> landedOn(const Edit& edit,
                                   const std::optional<typename Edit::Section>& current) {
    if (!current)
        return {edit, {}};
    return edit.landedOn(*current);
}

// In the commit turn: `edit` landed on the section the project holds now, read by `read`.
template <WorkspaceLandingEdit Edit, typename Read>
WorkspaceLandedEdit<Edit> landInTurn(const Edit& edit, Read&& read) {
    return landedOn(edit, readableSection(std::forward<Read>(read)));
}

}  // namespace mirel::workspace
