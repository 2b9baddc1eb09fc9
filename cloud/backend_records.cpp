/*
 * Turns reply text into plain rows of strings and back, so that the templates in the header can
 * map rows to records without seeing the JSON library. Reading goes through parse, then
 * objectValues for each object, then memberText for each key; the first failure ends the whole
 * read. A row holds one value per key in the order of the keys, which is the order the header's
 * templates rely on when they assign by position.
 */
#include "cloud/backend_records.h"

#include <nlohmann/json.hpp>

#include "net/json_depth.h"

namespace cloud {
namespace {

using Json = nlohmann::ordered_json;

// Numbers are written out again from their parsed value, not copied from the reply: 12 gives "12",
// but 1.50 gives "1.5".
base::Result<std::string> memberText(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::string();
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number() || it->is_boolean()) return it->dump();
    return base::Error{"member " + std::string(key) + " is not text"};
}

// A missing member still adds an empty string; skipping it would shift the later values into the
// wrong fields.
base::Result<std::vector<std::string>> objectValues(const Json& object,
                                                    const std::vector<std::string_view>& keys) {
    if (!object.is_object()) return base::Error{"not a JSON object"};
    std::vector<std::string> values;
    values.reserve(keys.size());
    for (auto key : keys) {
        auto text = memberText(object, key);
        if (!text) return text.error();
        values.push_back(std::move(*text));
    }
    return values;
}

base::Result<Json> parse(std::string_view json) {
    // The parser takes a NUL byte as the end of its input, so without this test "[]" followed by
    // NUL and more text would pass as a complete document.
    if (net::holdsNulByte(json)) return base::Error{"invalid JSON"};
    // With exceptions off, a syntax error comes back as a discarded value, which must be tested
    // before the document is used.
    Json doc = Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return base::Error{"invalid JSON"};
    return doc;
}

}  // namespace

// Plain joining, with no look at the input: "[]" becomes {"Items":[]}, while an empty reply
// becomes {"Items":}, which readItems then rejects instead of taking it for an empty list.
std::string fixJson(std::string_view json) {
    std::string out = "{\"Items\":";
    out += json;
    out += '}';
    return out;
}

namespace detail {

base::Result<std::vector<std::vector<std::string>>> readItems(std::string_view json,
                                                              const std::vector<std::string_view>& keys) {
    auto doc = parse(json);
    if (!doc) return doc.error();
    if (!doc->is_object()) return base::Error{"not a JSON object"};
    std::vector<std::vector<std::string>> items;
    const auto it = doc->find("Items");
    if (it == doc->end() || it->is_null()) return items;
    if (!it->is_array()) return base::Error{"Items is not an array"};
    items.reserve(it->size());
    for (const auto& element : *it) {
        auto values = objectValues(element, keys);
        // One unreadable element fails the whole list, and the rows gathered before it are
        // dropped.
        if (!values) return values.error();
        items.push_back(std::move(*values));
    }
    return items;
}

// Takes the reply as it comes, without the "Items" wrapper.
base::Result<std::vector<std::string>> readObject(std::string_view json,
                                                  const std::vector<std::string_view>& keys) {
    auto doc = parse(json);
    if (!doc) return doc.error();
    return objectValues(*doc, keys);
}

// Every row needs at least as many values as there are keys, because values[i] is not checked. The
// ordered JSON type keeps members in insertion order, so the text follows the order of keys.
std::string writeItems(const std::vector<std::vector<std::string>>& items, const std::vector<std::string_view>& keys,
                       JsonLayout layout) {
    Json array = Json::array();
    for (const auto& values : items) {
        Json object = Json::object();
        for (size_t i = 0; i < keys.size(); ++i) object[std::string(keys[i])] = values[i];
        array.push_back(std::move(object));
    }
    Json wrapper = Json::object();
    wrapper["Items"] = std::move(array);
    // Replacement keeps invalid UTF-8 in a value from throwing out of dump().
    return wrapper.dump(layout == JsonLayout::Indented ? 4 : -1, ' ', /*ensure_ascii=*/false,
                        Json::error_handler_t::replace);
}

}  // namespace detail
}  // namespace cloud
