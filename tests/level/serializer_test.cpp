/*
 * Builds small scenes in an engine fixture, serializes them and checks the result. The first test
 * parses the text back with the level document reader, so it depends on writer and reader
 * agreeing; the second compares the raw text. A screen must be added to the fixture before it is
 * started by name.
 */
#include "level/serializer_manager.h"

#include <gtest/gtest.h>

#include "level/level_document_reader.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

TEST(SerializerManager, WritesEveryRootObjectInRootOrderWithWorldTransforms) {
    testsupport::EngineFixture fx;
    fx.screens.add("editor", [](Scene& s) {
        s.createObject("Main Camera");
        auto& house = s.createObject("House");
        house.transform().setPosition({1.5f, 0, -2});
        house.transform().setEulerAngles({0, 90, 0});
        house.transform().setLocalScale({-1, 2, 0.5f});
        s.createObject("Door", &house);  // children are not recorded
        auto& hidden = s.createObject("House");
        hidden.setActive(false);
    });
    fx.start("editor");
    const std::string text = SerializerManager::SerializeScene(fx.scene());
    auto read = LevelData::readLevelDocument(text);
    ASSERT_TRUE(read) << read.error().describe();
    const auto& objs = read->ObjectsInScene.objects;
    EXPECT_EQ(read->LevelName, "editor");
    // Four objects are created but three are expected, because Door is a child of House. The
    // assertion also protects the indexing below from a short list.
    ASSERT_EQ(objs.size(), 3u);
    EXPECT_EQ(objs[0].name, "Main Camera");
    EXPECT_EQ(objs[1].name, "House");
    EXPECT_EQ(objs[2].name, "House") << "inactive roots are written like active ones";
    EXPECT_FLOAT_EQ(objs[1].transform.position.x, 1.5f);
    EXPECT_FLOAT_EQ(objs[1].transform.position.z, -2);
    // Angles get an absolute tolerance of 0.001 degrees, while position and scale must match to
    // within a few float steps.
    EXPECT_NEAR(objs[1].transform.rotation.y, 90, 1e-3);
    EXPECT_NEAR(objs[1].transform.rotation.x, 0, 1e-3);
    EXPECT_FLOAT_EQ(objs[1].transform.localScale.x, -1);
    EXPECT_FLOAT_EQ(objs[1].transform.localScale.z, 0.5f);
    EXPECT_EQ(SerializerManager::GetAllObjectsOnlyInScene(fx.scene()).size(), 3u);
}

TEST(SerializerManager, EmptyScreenGivesAnEmptyObjectList) {
    testsupport::EngineFixture fx;
    fx.screens.add("empty", [](Scene&) {});
    fx.start("empty");
    // Comparing the whole text also fixes the key order and the absence of whitespace.
    EXPECT_EQ(SerializerManager::SerializeScene(fx.scene()),
              R"({"LevelName":"empty","ObjectsInScene":{"objects":[]}})");
}
