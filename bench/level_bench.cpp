// Write and read speed of level documents: scenes of 1,000, 10,000 and 100,000 objects, in the
// canonical compact form and pretty-printed as other tools write it, beside the peers (simdjson
// on-demand walking the same text into the same records, nlohmann-json). Counters: bytes/s (MB/s)
// and items/s (objects/s).
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <random>
#include <utility>
#include <string>

#include "level/level_document_reader.h"
#include "level/level_document_writer.h"

#ifdef PLOVIK_BENCH_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace {

// The fixed seed makes each call with the same count build the same scene, so the writers, the
// readers and the peers all work on equal data. The random draws sit in braced lists, which C++
// evaluates left to right, so x, y and z take their numbers in a set order. Adding or moving a
// draw changes everything after it, and with it the document size.
LevelData::CustomLevel makeScene(std::size_t objects) {
    // One name is Cyrillic and two hold a space, so the text carries multi-byte UTF-8 as well as
    // plain ASCII. The names repeat every seven objects.
    static const char* const kNames[] = {"House",         "Tree", "Coin",       "Barrier",
                                         "Runner Player", "Дом",  "Main Camera"};
    std::mt19937 random(42);
    std::uniform_real_distribution<float> position(-500.0f, 500.0f);
    std::uniform_real_distribution<float> angle(0.0f, 360.0f);
    std::uniform_int_distribution<int> quarter(0, 3);
    std::uniform_real_distribution<float> scale(0.25f, 4.0f);
    LevelData::CustomLevel level;
    level.LevelName = "benchmark";
    level.ObjectsInScene.objects.reserve(objects);
    for (std::size_t i = 0; i < objects; ++i) {
        LevelData::InSceneObject object;
        object.name = kNames[i % std::size(kNames)];
        object.transform.position = {position(random), position(random) * 0.1f, position(random)};
        // The quarter turn is drawn for every object, also for those whose rotation the next line
        // replaces. It gives yaws of 0, 90, 180 or 270, which are short numbers in the text.
        object.transform.rotation = {0.0f, 90.0f * static_cast<float>(quarter(random)), 0.0f};
        // Objects 0, 3, 6 and so on get three arbitrary angles instead, so long decimals are
        // measured too.
        if (i % 3 == 0) object.transform.rotation = {angle(random), angle(random), angle(random)};
        // Even objects keep scale 1 and draw nothing; odd ones draw a single factor for all three
        // axes. Object 3 thus has free angles and a free scale, object 4 a quarter turn and scale
        // 1.
        const float s = (i % 2 == 0) ? 1.0f : scale(random);
        object.transform.localScale = {s, s, s};
        level.ObjectsInScene.objects.push_back(std::move(object));
    }
    return level;
}

// The same document with spaces and line breaks, keys as the canonical form has them.
std::string prettyPrinted(const std::string& compact) {
    std::string out;
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        out += c;
        if (inString) {
            // The character after a backslash is copied unseen, so an escaped quote does not end
            // the string. This needs well-formed input, where a backslash inside a string has a
            // character after it.
            if (c == '\\') out += compact[++i];
            if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        // Depth changes before the line break below is written, so what follows an opening bracket
        // is already indented one level deeper. Closing brackets get no line of their own:
        // {"a":[1,2]} becomes four lines, the last being four spaces and then 2]}.
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') --depth;
        if (c == ':') out += ' ';
        if (c == ',' || c == '{' || c == '[')
            out += "\n" + std::string(2 * static_cast<std::size_t>(depth), ' ');
    }
    return out;
}

// The reader's size cap is a setting; documents of 100,000 objects with longer names pass the default.
constexpr std::size_t kBenchMaxBytes = 64 * 1024 * 1024;

// Call this after the timing loop, when the iteration count is final. The first two totals are
// turned into rates by the library: 200 iterations over 1,000 objects count as 200,000 items. The
// last counter is no rate but the size of one document.
void setCounters(benchmark::State& state, std::size_t bytes, std::size_t objects) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * objects));
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_WriteLevel(benchmark::State& state) {
    const auto objects = static_cast<std::size_t>(state.range(0));
    // Building the scene stays outside the loop, so only the writing and the release of the text
    // are timed.
    const LevelData::CustomLevel level = makeScene(objects);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = LevelData::writeLevelDocument(level);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    setCounters(state, bytes, objects);
}

// Shared body of the two read benchmarks. The text is made before the loop, and one reader serves
// all iterations, so neither its construction nor the formatting is timed. Each result is
// destroyed inside the loop, so freeing the records counts.
void readBenchmark(benchmark::State& state, bool pretty) {
    const auto objects = static_cast<std::size_t>(state.range(0));
    std::string text = LevelData::writeLevelDocument(makeScene(objects));
    if (pretty) text = prettyPrinted(text);
    LevelData::ReadLimits limits;
    limits.maxBytes = kBenchMaxBytes;
    LevelData::LevelDocumentReader reader(limits);
    for (auto _ : state) {
        LevelData::ReadResult result = reader.read(text);
        if (!result) {
            // A failed read ends the run with the reader's own message, and no counters are set
            // for it.
            state.SkipWithError(result.error().describe().c_str());
            return;
        }
        benchmark::DoNotOptimize(result->ObjectsInScene.objects.data());
    }
    // The size is that of the text as read. The pretty form is longer for the same objects, so
    // compare the two forms by items/s rather than by bytes/s.
    setCounters(state, text.size(), objects);
}

void BM_ReadLevel(benchmark::State& state) { readBenchmark(state, false); }
void BM_ReadPrettyLevel(benchmark::State& state) { readBenchmark(state, true); }

// Peer: simdjson on-demand walking the same text into the same records, keys compared raw (no
// unescaping), with no checks beyond the library's own (no depth or size caps, no error paths, no
// exact float rounding, no type check of a null).
void BM_ReadLevelSimdjson(benchmark::State& state) {
    const auto objects = static_cast<std::size_t>(state.range(0));
    // simdjson reads a little past the end of its input, so the text needs the spare bytes that
    // padded_string adds.
    const simdjson::padded_string text(LevelData::writeLevelDocument(makeScene(objects)));
    // The parser lives outside the loop so that its buffers are reused from one iteration to the
    // next. The argument is the largest document it will accept.
    simdjson::ondemand::parser parser(kBenchMaxBytes);
    // Fills x, y and z in whatever order they come. Other keys are ignored, though their values
    // must still be numbers, since the conversion runs before the key is compared.
    const auto vec = [](simdjson::ondemand::object v, auto& out) {
        for (auto field : v) {
            const simdjson::ondemand::raw_json_string key = field.key();
            const float value = static_cast<float>(double(field.value()));
            if (key == "x") out.x = value;
            else if (key == "y") out.y = value;
            else if (key == "z") out.z = value;
        }
    };
    for (auto _ : state) {
        LevelData::CustomLevel level;
        try {
            // The document works on the parser's buffers and on the text, so both must outlive it,
            // and one parser serves one document at a time.
            simdjson::ondemand::document doc = parser.iterate(text);
            for (auto rootField : doc.get_object()) {
                const simdjson::ondemand::raw_json_string rootKey = rootField.key();
                if (rootKey == "LevelName") {
                    // The view points into the parser's string buffer and is valid only until the
                    // next iterate call.
                    level.LevelName = std::string_view(rootField.value());
                } else if (rootKey == "ObjectsInScene") {
                    for (auto sceneField : rootField.value().get_object()) {
                        // A value left unread is skipped by the iteration itself when it moves to
                        // the next field.
                        if (!(sceneField.key() == "objects")) continue;
                        for (auto o : sceneField.value().get_array()) {
                            // The number of objects is not known ahead in a forward walk, so
                            // nothing is reserved and the growth of the list is part of the time.
                            auto& object = level.ObjectsInScene.objects.emplace_back();
                            for (auto field : o.get_object()) {
                                const simdjson::ondemand::raw_json_string key = field.key();
                                if (key == "name") {
                                    object.name = std::string_view(field.value());
                                } else if (key == "transform") {
                                    for (auto t : field.value().get_object()) {
                                        const simdjson::ondemand::raw_json_string tk = t.key();
                                        if (tk == "position") vec(t.value().get_object(), object.transform.position);
                                        else if (tk == "rotation") vec(t.value().get_object(), object.transform.rotation);
                                        else if (tk == "localScale") vec(t.value().get_object(), object.transform.localScale);
                                    }
                                }
                            }
                        }
                    }
                }
            }
        } catch (const simdjson::simdjson_error& e) {
            // The conversions above throw on malformed text or a wrong type, and all such errors
            // end here.
            state.SkipWithError(e.what());
            return;
        }
        benchmark::DoNotOptimize(level.ObjectsInScene.objects.data());
    }
    setCounters(state, text.size(), objects);
}

// Each argument reaches its benchmark as state.range(0). Keep the sizes equal across the lists so
// that the rows can be compared.
BENCHMARK(BM_WriteLevel)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLevel)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLevelSimdjson)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPrettyLevel)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

#ifdef PLOVIK_BENCH_NLOHMANN
// Peer: nlohmann-json parsing the same text into the same records (no size or depth caps).
void BM_ReadLevelNlohmann(benchmark::State& state) {
    const auto objects = static_cast<std::size_t>(state.range(0));
    const std::string text = LevelData::writeLevelDocument(makeScene(objects));
    for (auto _ : state) {
        // The whole tree is built first and then copied into records; both halves are timed.
        const nlohmann::json json = nlohmann::json::parse(text);
        LevelData::CustomLevel level;
        level.LevelName = json.at("LevelName").get<std::string>();
        for (const auto& o : json.at("ObjectsInScene").at("objects")) {
            auto& object = level.ObjectsInScene.objects.emplace_back();
            object.name = o.at("name").get<std::string>();
            const auto& t = o.at("transform");
            const auto vec = [](const nlohmann::json& v, auto& out) {
                out.x = v.at("x").get<float>();
                out.y = v.at("y").get<float>();
                out.z = v.at("z").get<float>();
            };
            vec(t.at("position"), object.transform.position);
            vec(t.at("rotation"), object.transform.rotation);
            vec(t.at("localScale"), object.transform.localScale);
        }
        benchmark::DoNotOptimize(level.ObjectsInScene.objects.data());
    }
    setCounters(state, text.size(), objects);
}

// Peer: nlohmann-json writing the same records (its numbers are not the shortest float text).
void BM_WriteLevelNlohmann(benchmark::State& state) {
    const auto objects = static_cast<std::size_t>(state.range(0));
    const LevelData::CustomLevel level = makeScene(objects);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Made an array explicitly, because a default json value is null and would be written as
        // null for a scene without objects.
        nlohmann::json list = nlohmann::json::array();
        for (const auto& object : level.ObjectsInScene.objects) {
            const auto vec = [](const auto& v) { return nlohmann::json{{"x", v.x}, {"y", v.y}, {"z", v.z}}; };
            // A braced list whose elements are all pairs starting with a string becomes an object,
            // so the nesting of the braces decides the shape of the document.
            list.push_back({{"name", object.name},
                            {"transform",
                             {{"position", vec(object.transform.position)},
                              {"rotation", vec(object.transform.rotation)},
                              {"localScale", vec(object.transform.localScale)}}}});
        }
        const nlohmann::json json = {{"LevelName", level.LevelName}, {"ObjectsInScene", {{"objects", std::move(list)}}}};
        // Without an argument dump() writes no spaces or line breaks. The byte count is that of
        // this text, not of our writer's.
        std::string text = json.dump();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    setCounters(state, bytes, objects);
}

BENCHMARK(BM_ReadLevelNlohmann)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteLevelNlohmann)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

// Defines main, so it has to stay outside the namespace.
BENCHMARK_MAIN();
