/*
 * Exercises the scene tree: transforms through parents and pivots, name lookup, inherited state,
 * ownership during edits, cloning, and the placement that depends on a point of view. Many cases
 * share one four-node chain whose transforms are simple enough to work out by hand. A null node in
 * a conversion means world space. Parents own their children through unique pointers, so the raw
 * pointers and references used here are valid only while the tree, or a detached part of it, is
 * alive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Engine/EngineTestSupport.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Shapes.h"

namespace mirel::engine {
namespace {

using testing::expectNear;
using testing::kPi;

// root -> a (translated, turned, scaled) -> b (translated, pivoted) -> c
struct Chain {
    // Owns the whole chain; a, b and c merely point into it.
    std::unique_ptr<Node> root = Node::make("root");
    Node* a = nullptr;
    Node* b = nullptr;
    Node* c = nullptr;

    // Each node is added before it is set up: addChild takes the ownership and returns a reference
    // to the node now in the tree.
    Chain() {
        a = &root->addChild(Node::make("a"));
        a->position = {1, 2, 3};
        a->orientation = Quaternion::fromAxisAngle({0, 1, 0}, kPi / 2);
        a->scale = {2, 2, 2};
        b = &a->addChild(Node::make("b"));
        b->position = {0, 1, 0};
        // Makes {0.5, 0, 0} in b's own space the point that lands on b's position.
        b->pivot = Matrix4::translation({0.5f, 0, 0});
        c = &b->addChild(Node::make("c"));
        c->orientation = Quaternion::fromAxisAngle({1, 0, 0}, 0.3f);
    }
};

TEST(NodeTest, WorldTransformComposesParentsAndPivot) {
    Chain chain;
    // b's local origin: the pivot moves b's content by -0.5 along x, then a scales by 2, turns
    // +x to -z, and translates.
    expectNear(chain.b->convertPositionTo({0, 0, 0}, nullptr), {1, 4, 3 + 1});
    // Step by step: the pivot and b's position give {-0.5, 1, 0}, a's scale makes it {-1, 2, 0},
    // the quarter turn {0, 2, 1}, and a's position {1, 4, 4}.
    expectNear(chain.b->worldPosition(), {1, 4, 4});
    // Vectors ignore translation but keep the scale, hence the length of 2.
    expectNear(chain.a->convertVectorTo({1, 0, 0}, nullptr), {0, 0, -2});
}

TEST(NodeTest, ConversionsBetweenNodesRoundTrip) {
    Chain chain;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-5, 5);
    for (int i = 0; i < 20; ++i) {
        const Vector3 p{unit(random), unit(random), unit(random)};
        const Vector3 inA = chain.c->convertPositionTo(p, chain.a);
        expectNear(chain.c->convertPositionFrom(inA, chain.a), p, 1e-3f);
        // Going to world space by way of a must agree with going there directly from c.
        expectNear(chain.a->convertPositionTo(inA, nullptr), chain.c->convertPositionTo(p, nullptr),
                   1e-3f);
        const Vector3 v{unit(random), unit(random), unit(random)};
        expectNear(chain.c->convertVectorFrom(chain.c->convertVectorTo(v, nullptr), nullptr), v,
                   1e-3f);
    }
}

TEST(NodeTest, SettingWorldPoseKeepsItUnderAnyParent) {
    Chain chain;
    const Quaternion target = Quaternion::fromAxisAngle({1, 1, 0}, 0.7f);
    chain.c->setWorldPosition({5, -1, 2});
    // Set after the position, so the checks also show that turning the node leaves its world
    // position where it was put.
    chain.c->setWorldOrientation(target);
    expectNear(chain.c->worldPosition(), {5, -1, 2}, 1e-3f);
    expectNear(chain.c->worldOrientation().rotate({0, 0, 1}), target.rotate({0, 0, 1}));
    // A pivot shifts where the node's position lands, not the requested world position.
    chain.b->setWorldPosition({0, 0, 0});
    expectNear(chain.b->worldPosition(), {0, 0, 0}, 1e-3f);
}

TEST(NodeTest, LocalTransformRoundTripsThroughAMatrix) {
    Chain chain;
    // a has no pivot of its own, so position, orientation and scale are enough to rebuild its
    // matrix.
    const Matrix4 local = chain.a->localTransform();
    Node copy;
    copy.setLocalTransform(local);
    expectNear(copy.localTransform(), local);
}

TEST(NodeTest, FindsChildrenByNameDirectlyOrInTheSubtree) {
    Chain chain;
    EXPECT_EQ(chain.root->childNode("a", false), chain.a);
    EXPECT_EQ(chain.root->childNode("c", false), nullptr);
    EXPECT_EQ(chain.root->childNode("c", true), chain.c);
    // The search covers descendants only, not the node it starts from.
    EXPECT_EQ(chain.root->childNode("root", true), nullptr);
    // Depth first in child order: the first match wins.
    chain.root->addChild(Node::make("c"));
    // The new node is a direct child of the root but comes after a, whose subtree is searched to
    // the bottom first. A breadth-first search would return the new one.
    EXPECT_EQ(chain.root->childNode("c", true), chain.c);
}

TEST(NodeTest, HiddenAndOpacityAreInheritedBySubtree) {
    Chain chain;
    chain.a->opacity = 0.5f;
    chain.b->opacity = 0.5f;
    // The factors multiply along the path: 0.5 * 0.5, with c's own opacity left at its default.
    EXPECT_FLOAT_EQ(chain.c->opacityInTree(), 0.25f);
    EXPECT_FALSE(chain.c->isHiddenInTree());
    chain.a->isHidden = true;
    EXPECT_TRUE(chain.c->isHiddenInTree());
    EXPECT_FALSE(chain.root->isHiddenInTree());
}

TEST(NodeTest, TreeEditsKeepParentsConsistent) {
    Chain chain;
    // The result must be kept: it now owns b and, through it, c.
    std::unique_ptr<Node> detached = chain.b->removeFromParent();
    ASSERT_EQ(detached.get(), chain.b);
    EXPECT_EQ(chain.b->parent(), nullptr);
    EXPECT_TRUE(chain.a->children().empty());
    EXPECT_EQ(chain.c->parent(), chain.b);
    Node& added = chain.root->insertChild(std::move(detached), 0);
    EXPECT_EQ(&added, chain.b);
    EXPECT_EQ(chain.root->children().front().get(), chain.b);
    EXPECT_TRUE(chain.c->isDescendantOf(*chain.root));
    // A node cannot go under its own subtree; the refused node stays with the caller.
    EXPECT_THROW(chain.c->addChild(std::move(chain.root)), std::logic_error);
    // std::move is only a cast, and the refusal comes before the pointer is taken over, so the
    // chain still owns its root.
    ASSERT_NE(chain.root, nullptr);
    EXPECT_EQ(chain.c->root().name, "root");
    // A null child is refused with the same exception type as a cycle.
    std::unique_ptr<Node> none;
    EXPECT_THROW(chain.c->addChild(std::move(none)), std::logic_error);
}

TEST(NodeTest, CloneSharesGeometryUnlessCopiesAreAsked) {
    auto original = Node::make("model");
    auto& part = original->addChild(Node::make("part"));
    part.geometry = shapes::box(1, 1, 1);
    part.geometry->materials.push_back(Material::make("paint"));
    part.categoryMask = 4;
    part.castsShadow = false;

    const auto shared = original->clone();
    const Node* sharedPart = shared->childNode("part", false);
    ASSERT_NE(sharedPart, nullptr);
    // Compares pointers: the clone refers to the same geometry object, so a change made through
    // one shows in the other.
    EXPECT_EQ(sharedPart->geometry, part.geometry);
    EXPECT_EQ(sharedPart->categoryMask, 4u);
    EXPECT_FALSE(sharedPart->castsShadow);
    // Settings are copied, but each clone gets an identity of its own.
    EXPECT_NE(sharedPart->id(), part.id());

    const auto ownGeometry = original->clone({.copyGeometries = true, .copyMaterials = false});
    const Node* ownPart = ownGeometry->childNode("part", false);
    EXPECT_NE(ownPart->geometry, part.geometry);
    EXPECT_NE(ownPart->geometry->id(), part.geometry->id());
    // Per-instance geometry still shares the vertex data until one of them changes it.
    EXPECT_EQ(&ownPart->geometry->mesh(), &part.geometry->mesh());
    EXPECT_EQ(ownPart->geometry->meshID(), part.geometry->meshID());
    // Setting even the very same mesh gives a new mesh ID, so the ID follows the act of setting
    // and not the content.
    ownPart->geometry->setMesh(part.geometry->mesh());
    EXPECT_NE(ownPart->geometry->meshID(), part.geometry->meshID());
    EXPECT_EQ(ownPart->geometry->materials[0], part.geometry->materials[0]);

    const auto ownMaterials = original->clone({.copyGeometries = true, .copyMaterials = true});
    const auto& ownMaterial = ownMaterials->childNode("part", false)->geometry->materials[0];
    EXPECT_NE(ownMaterial, part.geometry->materials[0]);
    // Renaming the clone's paint proves that the copy is separate, beyond the pointers being
    // different.
    ownMaterial->name = "changed";
    EXPECT_EQ(part.geometry->materials[0]->name, "paint");
}

TEST(NodeTest, BillboardFacesThePointOfView) {
    auto root = Node::make();
    auto& label = root->addChild(Node::make("label"));
    label.position = {0, 0, -10};
    label.billboard = BillboardConstraint{};
    auto& text = label.addChild(Node::make("text"));
    text.position = {1, 0, 0};

    PointOfView view;
    view.worldTransform =
        Matrix4::compose({0, 0, 0}, Quaternion::fromAxisAngle({0, 1, 0}, 0.4f), {1, 1, 1});
    // With every axis free the label takes the camera's orientation; its child follows.
    const Matrix4 world = label.worldTransform(view);
    expectNear(world.transformDirection({0, 0, 1}),
               view.worldTransform.transformDirection({0, 0, 1}));
    // Facing the camera changes the rotation only; the label stays at its position.
    expectNear(world.translationPart(), {0, 0, -10});
    expectNear(text.worldTransform(view).translationPart(),
               Vector3{0, 0, -10} + view.worldTransform.transformDirection({1, 0, 0}));

    // With only Y free it turns about its vertical axis toward the eye.
    label.billboard->freeAxes = billboardAxisY;
    // The eye is 10 to the right of the label and 5 above it, at the same depth. Turning about Y
    // cannot follow the height, so the label faces straight along +x.
    view.worldTransform = Matrix4::translation({10, 5, -10});
    const Vector3 facing = label.worldTransform(view).transformDirection({0, 0, 1});
    expectNear(facing, {1, 0, 0});
}

TEST(NodeTest, ConstantScreenSizeScalesWithDistance) {
    auto root = Node::make();
    auto& gizmo = root->addChild(Node::make("gizmo"));
    gizmo.screenSize = 0.1f;
    // Would show up if it were multiplied in: the expected scale is 0.4 at distance 2 and 4 at
    // distance 20, with no factor of 3.
    gizmo.scale = {3, 3, 3};
    PointOfView view;
    view.fieldOfViewDegrees = 90;
    for (float distance : {2.0f, 20.0f}) {
        gizmo.position = {0, 0, -distance};
        // The visible height at that depth is 2 * distance * tan(45 degrees).
        const Vector3 scale = gizmo.worldTransform(view).scalePart();
        EXPECT_NEAR(scale.y, 0.1f * 2 * distance, 1e-3f);
    }
}

TEST(NodeTest, SubtreeBoundsCoverChildrenInParentSpace) {
    auto root = Node::make();
    auto& child = root->addChild(Node::make());
    child.geometry = shapes::box(2, 2, 2);
    child.position = {10, 0, 0};
    child.scale = {2, 1, 1};
    const Box bounds = root->subtreeBoundingBox();
    // The box reaches from -1 to 1. Along x the child's scale makes that -2 to 2, and its position
    // moves it to 8 to 12.
    expectNear(bounds.minimum, {8, -1, -1});
    expectNear(bounds.maximum, {12, 1, 1});
    child.isHidden = true;
    // Passing false leaves hidden nodes out, and the root has no geometry of its own to fill the
    // box.
    EXPECT_TRUE(root->subtreeBoundingBox(false).isEmpty());
}

}  // namespace
}  // namespace mirel::engine
