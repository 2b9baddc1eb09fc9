/*
 * Turns the text of cloud replies into metadata, snapshots and errors. Both parsers measure the
 * nesting before building a tree, then parse with exceptions switched off, so bad text comes back
 * as an error value. Snapshots are built by recursion, which is why the depth limit must be
 * checked first.
 */
#include "platform/cloud/cloud_replies.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "net/json_depth.h"

namespace platform::cloud {
namespace {

using Json = nlohmann::ordered_json;

// Replies nested deeper than this are refused before they are parsed: building, copying and
// writing a tree recurse once per level.
constexpr int kMaxReplyDepth = 64;

// Invalid UTF-8 is written as the replacement character, where the library's default would throw;
// the indent of -1 keeps the text on one line.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A member that is missing or not a string reads as empty, so callers cannot tell the two apart.
std::string stringMember(const Json& j, const char* name) {
    auto it = j.find(name);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Each level stores the text of its whole subtree as well as its children. For {"a":{"b":1}} the
// root holds all of it, child "a" holds {"b":1} and its child "b" holds 1, so deep values are
// repeated in every ancestor.
DataSnapshot snapshotOf(const std::string& key, const Json& value) {
    DataSnapshot s;
    s.key = key;
    s.exists = !value.is_null();
    s.valueJson = dump(value);
    if (value.is_object()) {
        for (const auto& [k, child] : value.items()) s.children.push_back(snapshotOf(k, child));
    } else if (value.is_array()) {
        // Items take their index as key, "0", "1" and so on; a null item stays in the list as a
        // child that does not exist, so positions hold.
        for (size_t i = 0; i < value.size(); ++i) s.children.push_back(snapshotOf(std::to_string(i), value[i]));
    }
    return s;
}

const base::Error kMalformedMetadata{"Malformed metadata reply"};
const base::Error kMalformedSnapshot{"Malformed database reply"};

}  // namespace

base::Error replyFailure(const engine::HttpResponse& response, const char* fallback) {
    return base::Error{response.error.empty() ? std::string(fallback) : response.error, response.status};
}

base::Result<ObjectMetadata> parseMetadata(std::string_view json) {
    if (net::jsonNestingDepth(json) > kMaxReplyDepth) return kMalformedMetadata;
    // The false argument turns off exceptions; a syntax error yields a discarded value, tested
    // next.
    const Json j = Json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return kMalformedMetadata;
    ObjectMetadata m;
    m.name = stringMember(j, "name");
    m.bucket = stringMember(j, "bucket");
    m.contentType = stringMember(j, "contentType");
    m.md5Hash = stringMember(j, "md5Hash");
    m.downloadTokens = stringMember(j, "downloadTokens");
    m.updated = stringMember(j, "updated");
    if (auto it = j.find("size"); it != j.end()) {
        if (it->is_number_unsigned()) {
            m.size = it->get<std::uint64_t>();
        } else if (it->is_string()) {
            const std::string s = it->get<std::string>();
            const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), m.size);
            // The whole string must be digits that fit 64 bits: "120" gives 120, while "12x", "-5"
            // or an empty string fails the entire reply.
            if (ec != std::errc() || end != s.data() + s.size()) return kMalformedMetadata;
        }
    }
    // The name is the one member a reply must have; the other strings may stay empty and an absent
    // size stays 0.
    if (m.name.empty()) return kMalformedMetadata;
    return m;
}

base::Result<DataSnapshot> parseSnapshot(const std::string& key, std::string_view json) {
    if (net::jsonNestingDepth(json) > kMaxReplyDepth) return kMalformedSnapshot;
    const Json j = Json::parse(json, nullptr, false);
    // The text null is valid JSON and passes this test, giving a snapshot with exists false
    // instead of an error.
    if (j.is_discarded()) return kMalformedSnapshot;
    return snapshotOf(key, j);
}

// Quotes and escapes the text, so a value containing a quotation mark still forms a single JSON
// string.
std::string jsonString(const std::string& value) { return dump(Json(value)); }

}  // namespace platform::cloud
