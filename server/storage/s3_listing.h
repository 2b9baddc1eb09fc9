#pragma once
// The few parts of S3's XML replies the blob store reads: a ListObjectsV2 page and an error's
// code. A scan for known elements, not a general XML parser: replies come from the store, and
// anything it cannot read is an error, never a guess. Pure functions; any thread.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "server/storage/blobs.h"

namespace server::storage {

struct S3ListPage {
    std::vector<BlobEntry> entries;
    bool truncated = false;
    std::string nextToken;  // where the next page starts, when truncated
};

base::Result<S3ListPage> parseS3ListPage(std::string_view xml);
// The <Code> of an S3 error reply ("NoSuchKey"), or empty.
std::string s3ErrorCode(std::string_view xml);
// XML text with its five named entities and numeric references replaced.
base::Result<std::string> xmlUnescape(std::string_view text);

}  // namespace server::storage
