/*
 * Builds level records for the document tests and checks that two levels match exactly. The
 * comparison goes from the level to its objects and down to single coordinates, adding to a path
 * on the way, so a mismatch reads like "objects[2].position.x". Floats are compared as integers of
 * the same size, because == would treat -0 and 0 as equal and a NaN as unequal to itself.
 */
#pragma once
// Helpers shared by the level document tests: bit-exact comparison of documents.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "level/level_document.h"

namespace level_test {

inline std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Works for any type with float members x, y and z, so positions, rotations and scales share it;
// both arguments must be of the same type.
template <typename Vector3>
void expectSameBits(const Vector3& expected, const Vector3& actual, const std::string& where) {
    EXPECT_EQ(bits(expected.x), bits(actual.x)) << where << ".x " << expected.x << " vs " << actual.x;
    EXPECT_EQ(bits(expected.y), bits(actual.y)) << where << ".y " << expected.y << " vs " << actual.y;
    EXPECT_EQ(bits(expected.z), bits(actual.z)) << where << ".z " << expected.z << " vs " << actual.z;
}

// Same names and the same float bit patterns everywhere (so -0 differs from 0).
inline void expectSameLevel(const LevelData::CustomLevel& expected, const LevelData::CustomLevel& actual) {
    EXPECT_EQ(expected.LevelName, actual.LevelName);
    const auto& a = expected.ObjectsInScene.objects;
    const auto& b = actual.ObjectsInScene.objects;
    // This has to be an assertion: the loop indexes both lists by the first one's size and would
    // run past the end of a shorter second list.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string where = "objects[" + std::to_string(i) + "]";
        EXPECT_EQ(a[i].name, b[i].name) << where;
        expectSameBits(a[i].transform.position, b[i].transform.position, where + ".position");
        expectSameBits(a[i].transform.rotation, b[i].transform.rotation, where + ".rotation");
        expectSameBits(a[i].transform.localScale, b[i].transform.localScale, where + ".localScale");
    }
}

inline LevelData::InSceneObject makeObject(std::string name, LevelData::ObjectPosition p,
                                           LevelData::ObjectRotation r, LevelData::ObjectScale s) {
    LevelData::InSceneObject object;
    object.name = std::move(name);
    object.transform.position = p;
    object.transform.rotation = r;
    object.transform.localScale = s;
    return object;
}

}  // namespace level_test
