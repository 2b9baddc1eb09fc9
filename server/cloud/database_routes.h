#pragma once
// The HTTP face of the JSON database, under "/db/":
//   GET    /db/{path}.json   200 the value at path (null when there is none)
//   PUT    /db/{path}.json   body is JSON (400 if not); sets the value, 200 with the value as stored
//   DELETE /db/{path}.json   removes the value; 200 null
// "/db/.json" is the root. Path keys arrive percent-encoded and are checked after decoding
// (checkDbKey); a bad one is 400 and nothing is written. Writes pass WriteAccess first (401).
// Threads: handlers run on any number of server threads at once. The database and access rules
// are borrowed and outlive this object.
#include <optional>
#include <string>
#include <vector>

#include "server/cloud/json_database.h"
#include "server/cloud/write_access.h"
#include "server/http_types.h"
#include "server/router.h"

namespace server::cloud {

class DatabaseRoutes {
public:
    DatabaseRoutes(JsonDatabase& database, const WriteAccess& access) : database_(database), access_(access) {}
    void registerRoutes(server::Router& router);

    server::Response get(const server::Request& request);
    server::Response put(const server::Request& request);
    server::Response remove(const server::Request& request);

private:
    JsonDatabase& database_;
    const WriteAccess& access_;
};

}  // namespace server::cloud
