/*
 * Converts a pack's manifest between JSON text and the Manifest struct. Reading goes from the
 * outside in, from the text to the root object, the format version and then the scenes, and stops
 * at the first problem with an error that names it. Keys it does not look for are ignored.
 */
#include "scenepacks/pack_manifest.h"

#include <nlohmann/json.hpp>

#include "net/json_depth.h"

namespace scenepacks {

std::string writeManifest(const Manifest& manifest) {
    // ordered_json keeps the keys in the order they are added; plain json would sort them by name.
    nlohmann::ordered_json scenes = nlohmann::ordered_json::array();
    for (const PackScene& s : manifest.scenes)
        scenes.push_back({{"name", s.name}, {"document", s.document}, {"screen", s.screen}});
    nlohmann::ordered_json root = {{"format", manifest.format}, {"scenes", std::move(scenes)}};
    return root.dump();
}

base::Result<Manifest> readManifest(std::string_view json) {
    // The manifest is small (bounded by the reader) and flat: depth is no concern here.
    if (net::holdsNulByte(json)) return base::Error{"manifest is not JSON"};
    // The last argument turns exceptions off: bad text gives a discarded value, which the next
    // line tests.
    nlohmann::json root = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (root.is_discarded()) return base::Error{"manifest is not JSON"};
    if (!root.is_object()) return base::Error{"manifest is not a JSON object"};
    const auto format = root.find("format");
    // Takes only a non-negative whole number; -1, 1.0 and "1" are refused here, before get
    // converts the value.
    if (format == root.end() || !format->is_number_unsigned())
        return base::Error{"manifest has no format version"};
    Manifest m;
    if (format->get<std::uint64_t>() != kPackFormatVersion)
        return base::Error{"manifest format " + format->dump() + " is not supported"};
    const auto scenes = root.find("scenes");
    if (scenes == root.end() || !scenes->is_array()) return base::Error{"manifest has no list of scenes"};
    if (scenes->empty()) return base::Error{"manifest lists no scene"};
    // Counts from 1 for the messages, so the second element is reported as "scene 2".
    int number = 0;
    for (const auto& s : *scenes) {
        ++number;
        const std::string which = "scene " + std::to_string(number);
        if (!s.is_object()) return base::Error{which + " is not a JSON object"};
        PackScene scene;
        // Pairs each key with the member it fills, so the three share one check. A missing key, a
        // value that is not a string and an empty string all give the same "has no" error.
        for (auto [key, field] : {std::pair{"name", &scene.name}, std::pair{"document", &scene.document},
                                  std::pair{"screen", &scene.screen}}) {
            const auto v = s.find(key);
            if (v == s.end() || !v->is_string() || v->get_ref<const std::string&>().empty())
                return base::Error{which + " has no " + key};
            *field = v->get<std::string>();
        }
        m.scenes.push_back(std::move(scene));
    }
    return m;
}

}  // namespace scenepacks
