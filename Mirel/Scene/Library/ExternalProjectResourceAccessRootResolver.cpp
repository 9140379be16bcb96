/*
 * Reads the creation source from a scene document and turns it into a list holding one access
 * root, or none when the document has no source.
 */
#include "Mirel/Scene/Library/ExternalProjectResourceAccessRootResolver.h"

#include <algorithm>
#include <variant>

#include "Mirel/Scene/Document/SceneProjectCreationSourceProjection.h"

namespace mirel::scene::ExternalProjectResourceAccessRootResolver {

namespace {

// Visitor with one overload per kind of source. A new alternative in the source variant needs an
// overload here, or the std::visit call in roots stops compiling.
struct RootOfSource {
    ExternalProjectResourceAccessRoot operator()(
        const SceneProjectCreationSource::Template& source) const {
        return {source.templateID, ResourceAccessKind::templateResource};
    }
    ExternalProjectResourceAccessRoot operator()(
        const SceneProjectCreationSource::Device& source) const {
        return {source.primaryDeviceID, ResourceAccessKind::device};
    }
    ExternalProjectResourceAccessRoot operator()(
        const SceneProjectCreationSource::SceneResource& source) const {
        return {source.resourceID, ResourceAccessKind::device};
    }
};

}  // namespace

std::vector<ExternalProjectResourceAccessRoot> roots(const SceneDocument& document) {
    const auto source = SceneProjectCreationSourceProjection::source(document);
    std::vector<ExternalProjectResourceAccessRoot> result;
    if (source) {
        result.push_back(std::visit(RootOfSource{}, source->value));
    }
    // Sorting changes nothing for a list of one or none. It states the order callers receive,
    // which would matter once a source could yield several roots.
    std::stable_sort(result.begin(), result.end(), isOrderedBefore);
    return result;
}

}  // namespace mirel::scene::ExternalProjectResourceAccessRootResolver
