/*
 * Builds the JSON text by appending pieces straight to one string, with no document tree in
 * between. The one-off entry point starts an empty buffer and hands it to the appending one, which
 * writes the level name and then a record per object. Escaping and number formatting are left to
 * json_writer.
 */
#include "level/level_document_writer.h"

#include "level/json_writer.h"

namespace LevelData {
namespace {

// Rough size of one written object without its name; keeps a typical save to one allocation.
constexpr std::size_t kBytesPerObject = 160;

template <typename Vector3>
void appendVector(std::string& out, const Vector3& v) {
    out.append("{\"x\":");
    json_writer::appendFloat(out, v.x);
    out.append(",\"y\":");
    json_writer::appendFloat(out, v.y);
    out.append(",\"z\":");
    json_writer::appendFloat(out, v.z);
    out.push_back('}');
}

}  // namespace

void appendLevelDocument(std::string& out, const CustomLevel& level) {
    const auto& objects = level.ObjectsInScene.objects;
    // An estimate only: the fixed text outside the objects takes 48 of the 64 bytes, and the
    // string still grows if long names or escapes need more.
    out.reserve(out.size() + 64 + level.LevelName.size() + objects.size() * kBytesPerObject);
    out.append("{\"LevelName\":");
    json_writer::appendString(out, level.LevelName);
    out.append(",\"ObjectsInScene\":{\"objects\":[");
    bool first = true;
    for (const InSceneObject& object : objects) {
        if (!first) out.push_back(',');
        first = false;
        out.append("{\"name\":");
        json_writer::appendString(out, object.name);
        out.append(",\"transform\":{\"position\":");
        appendVector(out, object.transform.position);
        out.append(",\"rotation\":");
        appendVector(out, object.transform.rotation);
        out.append(",\"localScale\":");
        appendVector(out, object.transform.localScale);
        out.append("}}");
    }
    out.append("]}}");
}

std::string writeLevelDocument(const CustomLevel& level) {
    std::string out;
    appendLevelDocument(out, level);
    return out;
}

}  // namespace LevelData
