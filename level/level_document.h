#pragma once
// The level document: which asset template, where, turned how far and how large, for every
// root scene object of a screen. Plain records with public fields; a document owns its whole
// tree (no sharing, no cycles) and is built fresh for every save and dropped after use.
//
// Frame: left-handed, x right, y up, z forward. An ObjectRotation (x, y, z) in degrees is the
// orientation reached by turning z about world z, then x about world x, then y about world y.
//
// Text form: level/level_document_writer.h writes it, level/level_document_reader.h reads it.
// Plain data: any thread, no locking; callers share a record between threads only read-only.
#include <string>
#include <vector>

namespace LevelData {

struct ObjectPosition {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const ObjectPosition&) const = default;
};

struct ObjectRotation {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const ObjectRotation&) const = default;
};

// A document that leaves out a scale reads as (0, 0, 0): missing keys read as zero everywhere.
struct ObjectScale {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const ObjectScale&) const = default;
};

struct ObjectTransform {
    ObjectPosition position;
    ObjectRotation rotation;
    ObjectScale localScale;
    bool operator==(const ObjectTransform&) const = default;
};

struct InSceneObject {
    std::string name;  // the object's name, also the address key of its asset template
    ObjectTransform transform;
    bool operator==(const InSceneObject&) const = default;
};

struct InSceneObjects {
    std::vector<InSceneObject> objects;  // in the screen's root order
    bool operator==(const InSceneObjects&) const = default;
};

struct CustomLevel {
    std::string LevelName;  // the screen that was active when the document was made
    InSceneObjects ObjectsInScene;
    bool operator==(const CustomLevel&) const = default;
};

}  // namespace LevelData
