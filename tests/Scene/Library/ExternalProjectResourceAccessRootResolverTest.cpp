/*
 * Checks which catalog resource a project is traced back to and how such roots are ordered. The
 * first test writes a creation source into a document and resolves the roots from it. The second
 * sorts roots by kind and code, then pins the text forms of kinds and operations.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneProjectCreationSourceProjection.h"
#include "Mirel/Scene/Library/ExternalProjectResourceAccessRootResolver.h"

namespace mirel::scene {
namespace {

using Root = ExternalProjectResourceAccessRoot;

TEST(ExternalProjectResourceAccessRootResolverTest, NamesTheResourceAProjectWasCreatedFrom) {
    struct Case {
        const char* name;
        std::optional<SceneProjectCreationSource> source;
        std::vector<Root> expected;
    };
    // A missing source leaves the document as constructed and must give an empty list, not a
    // failure. A scene resource yields its own code under the device kind, so "scene.desk" is
    // expected and "mirel.device.phone" is not.
    const std::vector<Case> cases = {
        {"no creation record", std::nullopt, {}},
        {"template",
         SceneProjectCreationSource{SceneProjectCreationSource::Template{"tpl.launch"}},
         {{"tpl.launch", ResourceAccessKind::templateResource}}},
        {"device",
         SceneProjectCreationSource{SceneProjectCreationSource::Device{"mirel.device.phone"}},
         {{"mirel.device.phone", ResourceAccessKind::device}}},
        {"scene resource names the resource, not its primary device",
         SceneProjectCreationSource{
             SceneProjectCreationSource::SceneResource{"scene.desk", "mirel.device.phone"}},
         {{"scene.desk", ResourceAccessKind::device}}},
    };
    for (const Case& testCase : cases) {
        SceneDocument document;
        if (testCase.source) {
            document = SceneProjectCreationSourceProjection::applying(*testCase.source, document);
        }
        // The case name is streamed so that a failure tells which row of the table broke.
        EXPECT_EQ(ExternalProjectResourceAccessRootResolver::roots(document), testCase.expected)
            << testCase.name;
    }
}

TEST(ExternalProjectResourceAccessRootTest, OrdersDevicesFirstThenByCode) {
    // "a.template" comes first by code but must end up last, because the kind is compared before
    // the code. "dev" is a prefix of "dev.long" and sorts ahead of it.
    std::vector<Root> roots = {{"a.template", ResourceAccessKind::templateResource},
                               {"z.device", ResourceAccessKind::device},
                               {"dev", ResourceAccessKind::device},
                               {"dev.long", ResourceAccessKind::device}};
    std::sort(roots.begin(), roots.end(), isOrderedBefore);
    EXPECT_EQ(roots, (std::vector<Root>{{"dev", ResourceAccessKind::device},
                                        {"dev.long", ResourceAccessKind::device},
                                        {"z.device", ResourceAccessKind::device},
                                        {"a.template", ResourceAccessKind::templateResource}}));
    EXPECT_EQ(resourceAccessKindFromString("template"), ResourceAccessKind::templateResource);
    // Parsing is case-sensitive, and unknown text gives nullopt instead of a default kind.
    EXPECT_EQ(resourceAccessKindFromString("Device"), std::nullopt);
    EXPECT_EQ(toString(ResourceAccessOperation::importProject), "IMPORT_PROJECT");
    EXPECT_EQ(resourceAccessOperationFromString("APPLY_RESOURCE"),
              ResourceAccessOperation::applyResource);
}

}  // namespace
}  // namespace mirel::scene
