/*
 * Lands one writer's edit of a JSON section on what another writer has made of it meanwhile, as a
 * three-way merge of base, mine and current. WorkspaceSectionMerge::merge hands the three roots to
 * a SectionMerger; its field decides one value, and goes down through objects and lists, which
 * call field again for their members and elements. The conflicts list is shared by the whole
 * descent, so it holds the paths in the order they were reported. seenWhereChanged is a separate
 * walk over four versions that reports no conflicts and takes lists whole.
 */
#include "Mirel/Workspace/Session/WorkspaceSectionMerge.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace mirel::workspace {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;

namespace {

// Three versions of one field; absent where the field is not there.
using MaybeValue = std::optional<JSONValue>;

// One merger serves one merge: conflicts is never cleared, and oneChoiceKeys is only a reference,
// so the caller's list must outlive the merger.
struct SectionMerger {
    const std::vector<std::string>& oneChoiceKeys;
    std::vector<std::string> conflicts;

    // Goes by the bare member name at whatever depth it stands, so "scale" is one choice in a
    // nested object as well as at the top.
    bool isOneChoice(const std::string& key) const {
        return std::find(oneChoiceKeys.begin(), oneChoiceKeys.end(), key) != oneChoiceKeys.end();
    }

    // The identity of a list element: its "id", else its "slot" text.
    static std::optional<std::string> identity(const JSONValue& element) {
        const JSONObject* object = element.object();
        if (object == nullptr)
            return std::nullopt;
        // An "id" that is not a string is passed over and "slot" is tried: {"id": 7, "slot":
        // "top"} is known as "top".
        for (const char* key : {"id", "slot"})
            if (const JSONValue* value = object->find(key); value && value->string())
                return *value->string();
        return std::nullopt;
    }

    // The identities of a list whose elements all carry a distinct one; none otherwise.
    static std::optional<std::vector<std::string>> identities(const JSONArray& list) {
        std::vector<std::string> ids;
        std::set<std::string> seen;
        for (const JSONValue& element : list) {
            std::optional<std::string> id = identity(element);
            // insert reports false for an identity seen before. One repeated or missing identity
            // rules out the whole list, since its elements could not be paired; an empty list
            // passes, with no identities.
            if (!id || !seen.insert(*id).second)
                return std::nullopt;
            ids.push_back(std::move(*id));
        }
        return ids;
    }

    // Absent counts as a value of its own here, so adding and removing merge like changing. With
    // base 1, mine 2 and current 1 the result is 2; with mine 1 and current 3 it is 3; with mine 2
    // and current 3 it is 3 and the path is reported. A member the person changed and the other
    // writer removed stays removed and is reported.
    MaybeValue field(const MaybeValue& base, const MaybeValue& mine, const MaybeValue& current,
                     const std::string& path, bool oneChoice) {
        if (mine == base)
            return current;
        if (current == base || current == mine)
            return mine;
        if (!oneChoice && base && mine && current) {
            if (base->object() && mine->object() && current->object())
                return objects(*base->object(), *mine->object(), *current->object(), path);
            // lists gives none before it has reported anything, so a list without identities falls
            // through to a single conflict on its own path.
            if (base->array() && mine->array() && current->array())
                if (auto merged = lists(*base->array(), *mine->array(), *current->array(), path))
                    return merged;
        }
        conflicts.push_back(path);
        return current;
    }

    static MaybeValue member(const JSONObject& object, const std::string& key) {
        if (const JSONValue* value = object.find(key))
            return *value;
        return std::nullopt;
    }

    JSONValue objects(const JSONObject& base, const JSONObject& mine, const JSONObject& current,
                      const std::string& path) {
        // The union of the keys, so that a member only one version has is decided too.
        std::set<std::string> keys;
        for (const JSONObject* object : {&base, &mine, &current})
            for (const auto& [key, value] : *object)
                keys.insert(key);
        JSONObject merged;
        for (const std::string& key : keys) {
            const MaybeValue value =
                field(member(base, key), member(mine, key), member(current, key),
                      path.empty() ? key : path + "." + key, isOneChoice(key));
            // An absent result is left out, which is how a removal carries over.
            if (value)
                merged.set(key, *value);
        }
        return JSONValue(std::move(merged));
    }

    // Lists with identity merge element by element; none when a list has no identity.
    std::optional<JSONValue> lists(const JSONArray& base, const JSONArray& mine,
                                   const JSONArray& current, const std::string& path) {
        const auto baseIDs = identities(base);
        const auto mineIDs = identities(mine);
        const auto currentIDs = identities(current);
        if (!baseIDs || !mineIDs || !currentIDs)
            return std::nullopt;
        // Pairing by index holds because identities returns either one identity for each element
        // or none at all.
        const auto indexed = [](const JSONArray& list, const std::vector<std::string>& ids) {
            std::map<std::string, JSONValue> byID;
            for (std::size_t index = 0; index < ids.size(); ++index)
                byID.emplace(ids[index], list[index]);
            return byID;
        };
        const auto baseByID = indexed(base, *baseIDs);
        const auto mineByID = indexed(mine, *mineIDs);
        const auto currentByID = indexed(current, *currentIDs);
        const auto find = [](const std::map<std::string, JSONValue>& byID,
                             const std::string& id) -> MaybeValue {
            if (auto found = byID.find(id); found != byID.end())
                return found->second;
            return std::nullopt;
        };

        // The order: the person's where only they reordered what both kept, else the project's.
        const auto shared = [&](const std::vector<std::string>& ids) {
            std::vector<std::string> kept;
            for (const std::string& id : ids)
                if (baseByID.contains(id) && mineByID.contains(id) && currentByID.contains(id))
                    kept.push_back(id);
            return kept;
        };
        // Orders are compared only over the elements all three lists have, so an insertion or a
        // removal does not pass for a reordering: base [a, b, c] and mine [a, x, c] both come down
        // to [a, c].
        const bool mineReordered = shared(*mineIDs) != shared(*baseIDs);
        const bool currentReordered = shared(*currentIDs) != shared(*baseIDs);
        // Two different reorderings report the list's own path and leave the project's order
        // leading; the elements themselves are still merged below.
        if (mineReordered && currentReordered && shared(*mineIDs) != shared(*currentIDs))
            conflicts.push_back(path);
        const std::vector<std::string>& leading =
            mineReordered && !currentReordered ? *mineIDs : *currentIDs;
        const std::vector<std::string>& following =
            mineReordered && !currentReordered ? *currentIDs : *mineIDs;

        // With leading [a, b] and following [x, a, y], x has nothing before it and goes to the
        // front, a is there already, and y goes after a: [x, a, y, b].
        std::vector<std::string> order = leading;
        // An element only the other side has goes after the one it follows there.
        for (std::size_t index = 0; index < following.size(); ++index) {
            const std::string& id = following[index];
            if (std::find(order.begin(), order.end(), id) != order.end())
                continue;
            auto at = order.begin();
            if (index > 0)
                if (auto previous = std::find(order.begin(), order.end(), following[index - 1]);
                    previous != order.end())
                    at = previous + 1;
            order.insert(at, id);
        }

        JSONArray merged;
        for (const std::string& id : order) {
            // The order can still hold elements that one side removed. If base and mine have the
            // same b and current has none, field returns absent and b is dropped here.
            const MaybeValue value = field(find(baseByID, id), find(mineByID, id),
                                           find(currentByID, id), path + "[" + id + "]", false);
            if (value)
                merged.push_back(*value);
        }
        return JSONValue(std::move(merged));
    }
};

}  // namespace

// The parts of such a value belong together. If the person changes x of a position and the other
// writer changes y, merging by member would make a point that neither chose; as one choice it is a
// conflict on "position" and the current point stays.
const std::vector<std::string>& WorkspaceSectionMerge::oneChoiceKeys() {
    static const std::vector<std::string> keys = {
        "color",   "startColor",     "endColor", "tint",           "startPoint", "endPoint",
        "center",  "position",       "rotation", "orientation",    "scale",      "reference",
        "assetID", "mediaReference", "stops",    "gradientPreset", "preset",     "presetID",
    };
    return keys;
}

WorkspaceSectionMerge WorkspaceSectionMerge::merge(const JSONValue& base, const JSONValue& mine,
                                                   const JSONValue& current,
                                                   const std::vector<std::string>& oneChoiceKeys) {
    SectionMerger merger{oneChoiceKeys, {}};
    // All three roots are present, so field returns a value here. A root that cannot be merged by
    // parts is settled whole, and its conflict has an empty path.
    MaybeValue merged = merger.field(base, mine, current, "", false);
    return {merged.value_or(JSONValue()), std::move(merger.conflicts)};
}

// With start and seen {x: 1, y: 1}, shown {x: 2, y: 1} and rebased {x: 5, y: 6}, only x was
// changed, so x goes back to the seen 1 and y keeps the rebased 6: {x: 1, y: 6}.
JSONValue WorkspaceSectionMerge::seenWhereChanged(const JSONValue& rebased, const JSONValue& seen,
                                                  const JSONValue& start, const JSONValue& shown) {
    if (shown == start)
        return rebased;
    const JSONObject* rebasedObject = rebased.object();
    const JSONObject* seenObject = seen.object();
    const JSONObject* startObject = start.object();
    const JSONObject* shownObject = shown.object();
    if (!rebasedObject || !seenObject || !startObject || !shownObject)
        return seen;
    const std::vector<std::string>& oneChoice = oneChoiceKeys();
    std::set<std::string> keys;
    for (const JSONObject* object : {rebasedObject, seenObject, startObject, shownObject})
        for (const auto& member : *object)
            keys.insert(member.first);
    JSONObject result = *rebasedObject;
    for (const std::string& key : keys) {
        const JSONValue* startMember = startObject->find(key);
        const JSONValue* shownMember = shownObject->find(key);
        // Unchanged means equal in both or absent from both; the member then stays as `rebased`
        // has it. The members are compared only when both pointers are set.
        if (startMember && shownMember ? *startMember == *shownMember
                                       : !startMember && !shownMember)
            continue;
        const JSONValue* seenMember = seenObject->find(key);
        const JSONValue* rebasedMember = rebasedObject->find(key);
        // A changed member that `seen` lacks is taken out, so that the result does not carry the
        // adopted value for it.
        if (!seenMember) {
            result.erase(key);
        } else if (rebasedMember && startMember && shownMember &&
                   std::find(oneChoice.begin(), oneChoice.end(), key) == oneChoice.end()) {
            result.set(key,
                       seenWhereChanged(*rebasedMember, *seenMember, *startMember, *shownMember));
        } else {
            result.set(key, *seenMember);
        }
    }
    return JSONValue(std::move(result));
}

}  // namespace mirel::workspace
