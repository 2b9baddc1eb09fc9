/*
 * Turns a finished HTTP response into the value its caller goes on with, or into nullopt or false
 * after logging why. The readers keep no state and differ in which outcomes they accept and how
 * they word the log. Count replies share one template that runs outcome check, record parse, count
 * parse and compact text in that order, and the first stage to fail ends it.
 */
#include "cloud/backend_replies.h"

#include "cloud/backend_api.h"
#include "cloud/count_text.h"

namespace cloud {
namespace {

using engine::HttpOutcome;
using engine::HttpResponse;

// The pointer to member does two jobs: Record is deduced from it, which fixes how the reply is
// parsed, and it picks the text field that holds the count.
template <class Record>
std::optional<std::string> readCount(std::string_view url, const HttpResponse& response, engine::Log& log,
                                     std::string Record::*count) {
    const std::string label = logLabel(url);
    // There is no default case, so an outcome added to the enum would fall out of the switch and
    // be parsed like a success until it gets a case here.
    switch (response.outcome) {
        case HttpOutcome::Success: break;
        case HttpOutcome::HttpError: log.error(label + ": HTTP Error: " + response.error); return std::nullopt;
        case HttpOutcome::ConnectionFailure:
        case HttpOutcome::DataProcessingFailure: log.error(label + ": Error: " + response.error); return std::nullopt;
    }
    auto record = readRecord<Record>(response.text());
    if (!record) {
        log.error(label + ": Error: " + record.error().message);
        return std::nullopt;
    }
    // A field of "2375" becomes 2375 and then "2.38k": 2.375 lies midway between 2.37 and 2.38,
    // and the tie goes to the even last digit.
    const auto n = parseCount((*record).*count);
    if (!n) {
        log.error(label + ": Error: count is not a whole number");
        return std::nullopt;
    }
    return compactCountText(*n);
}

}  // namespace

std::optional<std::vector<GameList>> readGameList(std::string_view url, const HttpResponse& response,
                                                  engine::Log& log) {
    const std::string label = logLabel(url);
    switch (response.outcome) {
        case HttpOutcome::Success: break;
        case HttpOutcome::ConnectionFailure: log.error("error"); return std::nullopt;
        case HttpOutcome::HttpError: log.error(label + ": HTTP Error: " + response.error); return std::nullopt;
        case HttpOutcome::DataProcessingFailure: log.error(label + ": Error: " + response.error); return std::nullopt;
    }
    log.info(label + ":\nReceived: " + response.text());
    auto games = JsonHelper::FromJson<GameList>(fixJson(response.text()));
    if (!games) {
        log.error(label + ": Error: " + games.error().message);
        return std::nullopt;
    }
    // *games is an lvalue inside the result, so without the move the whole list would be copied
    // into the optional.
    return std::move(*games);
}

std::optional<std::string> readPlayCount(std::string_view url, const HttpResponse& response, engine::Log& log) {
    return readCount(url, response, log, &GamePlays::played);
}

std::optional<std::string> readLikeCount(std::string_view url, const HttpResponse& response, engine::Log& log) {
    return readCount(url, response, log, &GameLikes::played);
}

std::optional<std::string> readLikeLabelCount(std::string_view url, const HttpResponse& response, engine::Log& log) {
    return readCount(url, response, log, &likelabel::GamePlays::likes);
}

std::optional<std::string> readLevelDocument(const HttpResponse& response, engine::Log& log) {
    if (response.outcome != HttpOutcome::Success) {
        log.error(response.error);
        return std::nullopt;
    }
    return response.text();
}

std::optional<std::string> readThumbnail(const HttpResponse& response, engine::Log& log) {
    // The error text decides here, not the outcome as in readLevelDocument.
    if (!response.error.empty()) {
        log.error("Error: " + response.error);
        return std::nullopt;
    }
    return response.text();
}

bool readFormPost(const HttpResponse& response, engine::Log& log) {
    if (response.outcome != HttpOutcome::Success) {
        log.error(response.error);
        return false;
    }
    log.info("Form upload complete!");
    return true;
}

bool readUploadPost(const HttpResponse& response, engine::Log& log) {
    // Names the two refusing outcomes instead of testing for Success, so a DataProcessingFailure
    // gives true and logs "Uploaded" rather than its error text.
    const bool ok =
        response.outcome != HttpOutcome::ConnectionFailure && response.outcome != HttpOutcome::HttpError;
    if (ok) log.info("Uploaded");
    else log.error(response.error);
    log.info(response.text());
    return ok;
}

// Stricter than readUploadPost: a data-processing failure gives false here.
bool readFileUpload(const HttpResponse& response, engine::Log& log) {
    if (response.outcome != HttpOutcome::Success) {
        log.error(response.error);
        return false;
    }
    log.info("file data successfully sent");
    return true;
}

}  // namespace cloud
