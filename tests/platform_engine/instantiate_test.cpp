/*
 * Checks where the handles in a copy made by Scene::instantiate lead: a handle to something within
 * the copied hierarchy must lead to its counterpart in the copy, while a handle to anything else
 * keeps its target. The tests build a template with GameObject::create, outside any screen, then
 * instantiate it into the fixture's running screen and compare addresses. One helper component is
 * copied by its implicit copy constructor and the other assigns in a hand-written one, so both
 * ways of copying a handle are covered.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testsupport::EngineFixture;

namespace {

// Holds references inside and outside its own hierarchy, as authored components do.
class Wiring : public Component {
public:
    Handle<GameObject> partInside;
    Handle<Text> labelInside;
    Handle<GameObject> outside;
    Handle<Wiring> peer;  // a component of the hierarchy that is copied after this one
    int counter = 0;
    void awake() override { ++awakes; }
    // Shared by all instances and kept between tests, so a test must zero it just before the call
    // it measures.
    static inline int awakes = 0;
};

// Copies its references in the body of its copy constructor, by assignment, as hand-written copy
// constructors do.
class AssignsInCopy : public Component {
public:
    Handle<GameObject> part;
    Handle<GameObject> outside;
    std::vector<Handle<GameObject>> parts;
    AssignsInCopy() = default;
    // The members are default constructed first and only then assigned, so here the remapping has
    // to work through the handle's assignment operator.
    AssignsInCopy(const AssignsInCopy& other) : Component(other) {
        part = other.part;
        outside = other.outside;
        // Resizing first makes empty handles, so each element is then assigned. Assigning the
        // whole vector could copy-construct the elements and miss the case under test.
        parts.resize(other.parts.size());
        for (size_t i = 0; i < parts.size(); ++i) parts[i] = other.parts[i];
    }
};

}  // namespace

TEST(Instantiate, HandlesAssignedInACopyConstructorAreRemappedLikeCopiedOnes) {
    EngineFixture fx;
    fx.screens.add("main", [&](Scene& s) { s.createObject("Outside"); });
    fx.start("main");
    GameObject* outside = fx.scene().find("Outside");
    auto proto = GameObject::create("Tile");
    GameObject& part = proto->addChild(GameObject::create("Part"));
    auto& wiring = proto->addComponent<AssignsInCopy>();
    wiring.part = Handle<GameObject>(&part);
    wiring.outside = Handle<GameObject>(outside);
    // The second element refers to the template's own root, so in the copy parts[0] must be the
    // copied child and parts[1] the copied root.
    wiring.parts = {Handle<GameObject>(&part), Handle<GameObject>(proto.get())};

    GameObject& copy = fx.scene().instantiate(*proto);
    auto* cw = copy.getComponent<AssignsInCopy>();
    ASSERT_NE(cw, nullptr);
    EXPECT_EQ(cw->part.get(), &copy.child(0));
    EXPECT_EQ(cw->outside.get(), outside);
    ASSERT_EQ(cw->parts.size(), 2u);
    EXPECT_EQ(cw->parts[0].get(), &copy.child(0));
    EXPECT_EQ(cw->parts[1].get(), &copy);
    EXPECT_EQ(wiring.part.get(), &part) << "the template keeps its own references";

    // Outside an instantiate, assignment copies the reference as it is.
    Handle<GameObject> plain;
    plain = wiring.part;
    EXPECT_EQ(plain.get(), &part);
}

TEST(Instantiate, RemapsReferencesInsideTheCopiedHierarchyAndKeepsOthers) {
    EngineFixture fx;
    fx.screens.add("main", [&](Scene& s) { s.createObject("Outside"); });
    fx.start("main");
    Scene& s = fx.scene();
    GameObject* outside = s.find("Outside");

    // A template: Tile { Wiring, children: Label { Text }, Part { Wiring } }, held outside any screen.
    std::unique_ptr<GameObject> prototype = GameObject::create("Tile");
    auto label = GameObject::create("Label");
    Text& text = label->addComponent<Text>();
    text.text = "hello";
    auto part = GameObject::create("Part");
    Wiring& partWiring = part->addComponent<Wiring>();
    Wiring& rootWiring = prototype->addComponent<Wiring>();
    // The handles are taken while label and part are still separate objects. Moving the owning
    // pointers into addChild later doesn't move the objects, so the handles stay valid.
    rootWiring.partInside = Handle<GameObject>(part.get());
    rootWiring.labelInside = Handle<Text>(&text);
    rootWiring.outside = Handle<GameObject>(outside);
    rootWiring.peer = Handle<Wiring>(&partWiring);
    rootWiring.counter = 7;
    // The two peers form a cycle: one leads to a component copied later, the other to one copied
    // earlier. A remap that knew only what was already copied would miss the first.
    partWiring.peer = Handle<Wiring>(&rootWiring);
    GameObject* protoPtr = prototype.get();
    prototype->addChild(std::move(label));
    prototype->addChild(std::move(part));
    Wiring::awakes = 0;

    GameObject& copy = s.instantiate(*protoPtr);
    EXPECT_EQ(Wiring::awakes, 2) << "the copy's components wake at once in a running screen";
    EXPECT_EQ(s.rootObjects().back(), &copy);
    ASSERT_EQ(copy.childCount(), 2u);
    auto* cw = copy.getComponent<Wiring>();
    ASSERT_NE(cw, nullptr);
    EXPECT_EQ(cw->counter, 7);
    // Label was added before Part, so Part is child 1 and Label child 0.
    EXPECT_EQ(cw->partInside.get(), &copy.child(1));
    EXPECT_EQ(cw->labelInside.get(), copy.child(0).getComponent<Text>());
    EXPECT_EQ(cw->labelInside->text, "hello");
    EXPECT_EQ(cw->outside.get(), outside) << "references outside the copied hierarchy stay";
    EXPECT_EQ(cw->peer.get(), copy.child(1).getComponent<Wiring>()) << "forward reference remapped";
    EXPECT_EQ(copy.child(1).getComponent<Wiring>()->peer.get(), cw) << "back reference remapped";
    // The original is untouched.
    EXPECT_EQ(protoPtr->getComponent<Wiring>()->partInside.get(), &protoPtr->child(1));
}

TEST(Instantiate, DetachedTemplateCopiesIntoTheScreenWithTransformAndActiveFlag) {
    EngineFixture fx;
    fx.screens.add("main", [](Scene&) {});
    fx.start("main");
    auto proto = GameObject::create("House");
    proto->transform().setLocalScale({2, 3, 4});
    proto->setTag("Building");
    EXPECT_EQ(proto->scene(), nullptr);
    EXPECT_FALSE(proto->activeInHierarchy()) << "templates outside any screen never tick";
    GameObject& a = fx.scene().instantiate(*proto);
    // The same template is used twice: instantiating doesn't consume it, and both copies carry its
    // tag.
    GameObject& b = fx.scene().instantiate(*proto);
    EXPECT_NE(&a, &b);
    EXPECT_TRUE(a.activeInHierarchy());
    EXPECT_EQ(a.transform().localScale(), Vec3(2, 3, 4));
    EXPECT_EQ(fx.scene().findAllWithTag("Building").size(), 2u);
    fx.scene().destroy(a);
    // destroy only takes effect when a frame ends, so the count falls from 2 to 1 after this frame
    // and not before.
    fx.frames(1);
    EXPECT_EQ(fx.scene().findAllWithTag("Building").size(), 1u);
}
