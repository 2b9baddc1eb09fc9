#pragma once
// The HTTP face of the object store, under "/v0/b/{bucket}/o":
//   POST   /v0/b/{bucket}/o?name={object}      store the body (Content-Type kept as sent); 200 metadata
//   GET    /v0/b/{bucket}/o/{object}           200 metadata JSON
//   GET    /v0/b/{bucket}/o/{object}?alt=media[&token=T]
//                                              200 the bytes with the stored Content-Type; a token
//                                              that is not the object's is 403; without a token the
//                                              bytes are served, because reads are open
//   DELETE /v0/b/{bucket}/o/{object}           204, or 404 when missing
// Bucket and object names arrive percent-encoded ("LevelsData%2Fx.json") and are checked after
// decoding; a bad one is 400 and nothing is written. Writes pass WriteAccess first (401).
// Threads: handlers run on any number of server threads at once. The store and access rules are
// borrowed and outlive this object.
#include "server/cloud/object_store.h"
#include "server/cloud/write_access.h"
#include "server/http_types.h"
#include "server/router.h"

namespace server::cloud {

class ObjectRoutes {
public:
    ObjectRoutes(ObjectStore& store, const WriteAccess& access) : store_(store), access_(access) {}
    void registerRoutes(server::Router& router);

    server::Response upload(const server::Request& request);
    server::Response get(const server::Request& request);
    server::Response remove(const server::Request& request);
    server::Response list(const std::string& bucket, const server::Request& request);

private:
    ObjectStore& store_;
    const WriteAccess& access_;
};

// The metadata JSON of an object, in the field names of the store the app was made for
// ("size" and "generation" are decimal strings there).
std::string metadataJson(const ObjectMeta& meta);

}  // namespace server::cloud
