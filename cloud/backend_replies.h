#pragma once
// Reading the backend's replies: each function takes a completed request (its address and
// response), writes the reader's log lines and gives back what the reader goes on with. Nothing is
// retried; a failure only logs. Frame-loop thread (they are called from request completions), but
// they touch nothing except the log, which is thread-safe.
//
// Result classes: engine::HttpOutcome Success, ConnectionFailure, HttpError and
// DataProcessingFailure. Failure lines use the error level, everything else the info level.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/backend_records.h"
#include "platform/engine/http.h"
#include "platform/engine/log.h"

namespace cloud {

// Rows 1 and 2. On success logs label + ":\nReceived: " + reply and reads the reply (a bare
// array) through fixJson and JsonHelper::FromJson. Connection failure: "error"; HTTP error:
// label + ": HTTP Error: " + error; data-processing failure: label + ": Error: " + error. A reply
// that is not an array of records logs label + ": Error: " + why, and gives nullopt like any
// failure: nothing is written and nothing further is fetched.
std::optional<std::vector<GameList>> readGameList(std::string_view url, const engine::HttpResponse& response,
                                                  engine::Log& log);

// Rows 3 and 4: the compact count text to show. HTTP error: label + ": HTTP Error: " + error;
// connection or data-processing failure: label + ": Error: " + error. A missing or empty count is
// "0". A reply that is not a record, or a count that is not a 32-bit whole number, logs
// label + ": Error: " + why and gives nullopt, so the label keeps its text.
// readPlayCount reads GamePlays.played (the grids), readLikeCount GameLikes.played (the detail
// view), readLikeLabelCount likelabel::GamePlays.likes (GetDataURL).
std::optional<std::string> readPlayCount(std::string_view url, const engine::HttpResponse& response, engine::Log& log);
std::optional<std::string> readLikeCount(std::string_view url, const engine::HttpResponse& response, engine::Log& log);
std::optional<std::string> readLikeLabelCount(std::string_view url, const engine::HttpResponse& response,
                                              engine::Log& log);

// Row 12: the level document text, on success only; otherwise logs the error text. A
// data-processing failure (a reply cut at the size cap) is a failure too, so a truncated document
// is never stored.
std::optional<std::string> readLevelDocument(const engine::HttpResponse& response, engine::Log& log);

// Row 11: the thumbnail's PNG bytes when there is no error text; otherwise logs "Error: " + error.
std::optional<std::string> readThumbnail(const engine::HttpResponse& response, engine::Log& log);

// Rows 5, 6, 7: true on success, logged as "Form upload complete!"; otherwise logs the error text.
bool readFormPost(const engine::HttpResponse& response, engine::Log& log);

// Rows 8, 9: true when the upload was taken, logged as "Uploaded"; a connection failure or an
// HTTP error status (the server refused to store it: no token, a bad name, full) logs the error
// text and is false, so the publish chain stops there instead of announcing a game whose level or
// picture the backend does not have. A reply that arrived with a success status but could not be
// read still counts as taken. The reply text is logged after that in every case.
bool readUploadPost(const engine::HttpResponse& response, engine::Log& log);

// Row 10 as the raw file upload reads it: true on success, logged as "file data successfully
// sent"; otherwise logs the error text.
bool readFileUpload(const engine::HttpResponse& response, engine::Log& log);

}  // namespace cloud
