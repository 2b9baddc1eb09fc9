// The object inventory: one row per object, labels, which object a row deletes, clearing.
#include <gtest/gtest.h>

#include "editor/components/in_scene_object_button.h"
#include "editor/components/object_in_scene_inventory.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

namespace {

// A row whose label sits two levels down, as authored rows may have it.
std::shared_ptr<const GameObject> rowTemplate() {
    auto row = GameObject::create("Row");
    row->addComponent<Button>();
    row->addComponent<InSceneObjectButton>();
    auto frame = GameObject::create("Frame");
    auto label = GameObject::create("Label");
    // A row whose label was never set would show this text and fail the label checks.
    label->addComponent<Text>().text = "template text";
    frame->addChild(std::move(label));
    row->addChild(std::move(frame));
    return row;
}

// Keeps the inventory on the Content object, whose children are the rows, so a child's index is
// its row number from 0. The template is set while the screen is built, before any test adds a
// row.
class InventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.screens.add("s", [](Scene& s) {
            auto& canvas = s.createObject("Canvas");
            s.createObject("Content", &canvas).addComponent<ObjectInSceneInventory>().InSceneObjectTemplate =
                rowTemplate();
        });
        fx.start("s");
        fx.frames(1);
    }
    // Dereferenced without a check, so it may be called only while the screen with the inventory
    // is loaded.
    ObjectInSceneInventory& inv() { return *ObjectInSceneInventory::_instance.get(); }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (auto* r : inv().gameObject().children()) out.push_back(r->getComponentInChildren<Text>()->text);
        return out;
    }
    GameObject& add(const std::string& name) {
        GameObject& g = fx.scene().createObject(name);
        inv().SetupObjectButton(g);
        return g;
    }
    void pressRow(size_t i) { inv().gameObject().child(i).getComponent<Button>()->press(); }
    testsupport::EngineFixture fx;
};

// Two objects share the name A, so a row that looked its target up by name could delete the first
// one. Pressing row 2 must remove a2 and leave a1.
TEST_F(InventoryTest, RowsABAStandInOrderAndTheSecondADeletesItsOwnObject) {
    GameObject& a1 = add("A");
    GameObject& b = add("B");
    GameObject& a2 = add("A");
    EXPECT_EQ(labels(), (std::vector<std::string>{"A", "B", "A"}));
    // Handles, because the references to a2 and its row dangle once the frame has destroyed them.
    Handle<GameObject> h1(&a1), hb(&b), h2(&a2);
    Handle<GameObject> row2(&inv().gameObject().child(2));
    pressRow(2);
    fx.frames(1);
    EXPECT_TRUE(h1.alive());
    EXPECT_TRUE(hb.alive());
    EXPECT_FALSE(h2.alive());
    EXPECT_FALSE(row2.alive());
    EXPECT_EQ(labels(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(InventoryTest, AnObjectAddedTwiceHasTwoRows) {
    GameObject& a = add("A");
    inv().SetupObjectButton(a);
    EXPECT_EQ(labels(), (std::vector<std::string>{"A", "A"}));
}

// With Canvas inactive the new row is not active in the hierarchy either, so its label must not
// wait for a callback that runs on activation.
TEST_F(InventoryTest, RowsAddedWhileTheListIsHiddenAreLabelledAllTheSame) {
    GameObject& canvas = *fx.scene().find("Canvas");
    canvas.setActive(false);
    add("Hidden");
    canvas.setActive(true);
    EXPECT_EQ(labels(), std::vector<std::string>{"Hidden"});
}

// One row that has nothing to delete: either its object bears a fixed name, or deleteFirst
// destroys the object before the press. PrintTo lets GoogleTest show the case readably in its
// output.
struct NullCase {
    const char* name;
    bool deleteFirst;
    friend void PrintTo(const NullCase& c, std::ostream* os) { *os << c.name << (c.deleteFirst ? " (deleted)" : ""); }
};

class InventoryNullRow : public InventoryTest, public ::testing::WithParamInterface<NullCase> {};

TEST_P(InventoryNullRow, ARowWithoutATargetLogsNullAndStays) {
    GameObject& g = add(GetParam().name);
    Handle<GameObject> h(&g);
    if (GetParam().deleteFirst) {
        fx.scene().destroy(g);
        fx.frames(1);
    }
    // Cleared after the setup and the deletion, so that NULL can come only from the press.
    fx.capture.clear();
    pressRow(0);
    fx.frames(1);
    EXPECT_TRUE(fx.capture.contains("NULL"));
    EXPECT_EQ(labels(), std::vector<std::string>{GetParam().name});
    // A fixed-name object must survive the press, while the deleted one was gone before it.
    EXPECT_EQ(h.alive(), !GetParam().deleteFirst);
}

// The first seven objects are alive when pressed, so their name alone protects them. House is an
// ordinary name and gets there only by being deleted first.
INSTANTIATE_TEST_SUITE_P(Cases, InventoryNullRow,
                         ::testing::Values(NullCase{"Canvas", false}, NullCase{"Main Camera", false},
                                           NullCase{"Directional Light", false}, NullCase{"StorageManager", false},
                                           NullCase{"EventSystem", false}, NullCase{"TouchInput", false},
                                           NullCase{"Tap To Select", false}, NullCase{"House", true}));

// The match is case-sensitive: "canvas" differs from the fixed "Canvas" in one letter, and its
// object is deleted.
TEST_F(InventoryTest, AnAlmostFixedNameIsAnOrdinaryObject) {
    GameObject& g = add("canvas");
    Handle<GameObject> h(&g);
    pressRow(0);
    fx.frames(1);
    EXPECT_FALSE(h.alive());
    EXPECT_FALSE(fx.capture.contains("NULL"));
}

TEST_F(InventoryTest, ClearChildrenEmptiesTheListAtTheEndOfTheFrame) {
    GameObject& a = add("A");
    add("B");
    inv().clearChildren();
    EXPECT_EQ(labels().size(), 2u);  // still there until the frame ends
    fx.frames(1);
    EXPECT_TRUE(labels().empty());
    EXPECT_TRUE(Handle<GameObject>(&a).alive());  // the objects themselves stay
    // A row added after the clearing stands alone, so no old row or label comes back.
    add("C");
    EXPECT_EQ(labels(), std::vector<std::string>{"C"});
}

// The object itself is still created in the scene; only its row is missing, and the error is
// logged instead of a crash.
TEST_F(InventoryTest, WithoutARowTemplateNothingIsAddedAndTheFaultIsLogged) {
    inv().InSceneObjectTemplate.reset();
    add("A");
    EXPECT_TRUE(labels().empty());
    EXPECT_TRUE(fx.capture.contains(LogLevel::Error, "ObjectInSceneInventory has no row template"));
}

}  // namespace
