#pragma once

namespace mirel::scene {

struct SceneDocument;

// Removes project media asset records that nothing refers to any more. Stateless.
class SceneBackgroundAssetPruning {
public:
    // A copy of the document without every background media record whose id is not used by the
    // owner its destination names: a background record by one of the background's media slots
    // (whatever the mode), an environment record by the environment image, a screen record by the
    // media or screen content of some device screen. Other entries keep their order. Throws the
    // failures of the record, background, environment and device reads; the input is unchanged.
    static SceneDocument pruningUnreferencedRecords(const SceneDocument& document);
};

}  // namespace mirel::scene
