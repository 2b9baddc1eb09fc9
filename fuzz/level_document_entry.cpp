#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_entries.h"
#include "level/level_document_reader.h"
#include "level/level_document_writer.h"

namespace fuzz {

int fuzzLevelDocument(const std::uint8_t* data, std::size_t size) {
    // One reader for every input, as plovik-level keeps one: its buffers carry over between reads.
    static LevelData::LevelDocumentReader reader;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto level = reader.read(text);
    if (!level) {
        fuzzCheck(level.error().offset <= size, "a read error points inside the text");
        fuzzCheck(!level.error().describe().empty(), "a read error describes itself");
        return 0;
    }
    // What was read writes out in the canonical form, which reads back to the same level.
    const std::string written = LevelData::writeLevelDocument(*level);
    auto again = reader.read(written);
    fuzzCheck(again.ok(), "the written form of a read level reads");
    fuzzCheck(again && *again == *level, "the written form of a read level reads back the same");
    fuzzCheck(again && LevelData::writeLevelDocument(*again) == written, "the written form is canonical");
    return 0;
}

}  // namespace fuzz
