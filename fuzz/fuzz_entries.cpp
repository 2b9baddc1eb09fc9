/*
 * Holds the constant table pairing each target's name with its entry function.
 */
#include "fuzz/fuzz_entries.h"

namespace fuzz {

std::span<const FuzzEntry> fuzzEntries() {
    // Static, because the returned span only points at the array and must outlive this call.
    static constexpr FuzzEntry kEntries[] = {
        {"level_document", fuzzLevelDocument},
        {"multipart", fuzzMultipart},
        {"form_urlencoded", fuzzFormUrlencoded},
        {"png", fuzzPng},
        {"id_token", fuzzIdToken},
        {"backend_replies", fuzzBackendReplies},
        {"json_database", fuzzJsonDatabase},
        {"automation_script", fuzzAutomationScript},
    };
    return kEntries;
}

}  // namespace fuzz
