#include <string_view>

#include "cloud/backend_records.h"
#include "cloud/backend_replies.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_entries.h"

namespace fuzz {

// One reply body, as each of the app's readers of backend JSON replies gets it after a
// successful request.
int fuzzBackendReplies(const std::uint8_t* data, std::size_t size) {
    engine::Log log(false);
    engine::HttpResponse response;
    response.outcome = engine::HttpOutcome::Success;
    response.status = 200;
    response.body.assign(reinterpret_cast<const char*>(data), size);

    // JSON text never holds a NUL byte (the parser would stop there and drop what follows).
    const bool holdsNul = response.body.find('\0') != std::string::npos;
    if (auto games = cloud::readGameList("http://backend.fuzz/api/checkgames", response, log)) {
        fuzzCheck(!holdsNul, "a game list with a NUL byte is refused");
        // What was read writes out as a list that reads back the same.
        const std::string json = cloud::JsonHelper::ToJson(*games);
        auto again = cloud::JsonHelper::FromJson<cloud::GameList>(json);
        fuzzCheck(again.ok() && again->size() == games->size(), "a written game list reads back");
        for (std::size_t i = 0; again.ok() && i < games->size(); ++i)
            fuzzCheck(
                (*again)[i].gamename == (*games)[i].gamename && (*again)[i].username == (*games)[i].username,
                "a written game list reads back the same");
    }
    for (auto read : {cloud::readPlayCount, cloud::readLikeCount, cloud::readLikeLabelCount}) {
        auto count = read("http://backend.fuzz/api/checkscorepergame", response, log);
        fuzzCheck(!count || (!count->empty() && count->size() <= 16), "a count shows as a short text");
        fuzzCheck(!count || !holdsNul, "a count reply with a NUL byte is refused");
    }
    if (auto record = cloud::readRecord<cloud::GamePlays>(response.body); record.ok()) {
        const std::string json = cloud::JsonHelper::ToJson(std::vector<cloud::GamePlays>{*record});
        fuzzCheck(cloud::JsonHelper::FromJson<cloud::GamePlays>(json).ok(), "a written record reads back");
    }
    return 0;
}

}  // namespace fuzz
