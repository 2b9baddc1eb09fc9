#pragma once
// Level documents written by tests: an object of the document by its template name and transform,
// and a level of such objects as the editor saves it.
#include <string>
#include <utility>
#include <vector>

#include "level/level_document.h"
#include "platform/engine/math.h"

namespace testsupport {

inline LevelData::InSceneObject entry(std::string name, engine::Vec3 p = {0, 0, 0}, engine::Vec3 r = {0, 0, 0},
                                      engine::Vec3 s = {1, 1, 1}) {
    LevelData::InSceneObject o;
    o.name = std::move(name);
    o.transform.position = {p.x, p.y, p.z};
    o.transform.rotation = {r.x, r.y, r.z};
    o.transform.localScale = {s.x, s.y, s.z};
    return o;
}

inline LevelData::CustomLevel levelOf(std::vector<LevelData::InSceneObject> objects) {
    LevelData::CustomLevel l;
    l.LevelName = "Editor";
    l.ObjectsInScene.objects = std::move(objects);
    return l;
}

}  // namespace testsupport
