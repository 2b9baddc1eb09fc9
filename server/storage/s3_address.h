#pragma once
// Where an S3 object store is and how to sign for it. The address is the --blobs flag's
// "s3://BUCKET@http://HOST:PORT" (path-style addressing: the bucket is the first path segment);
// the credentials come from the environment, never from the command line, and never go to logs.
#include <string>
#include <string_view>

#include "base/result.h"

namespace server::storage {

struct S3Address {
    std::string bucket;    // 3 to 63 of a-z 0-9 . -, starting and ending with a letter or digit
    std::string endpoint;  // "http://HOST:PORT" or "https://HOST[:PORT]", no path, no user
};

struct S3Credentials {
    std::string accessKey;  // may hold a colon (Swift's tempauth: "account:user")
    std::string secretKey;
    std::string region = "us-east-1";
};

// An error (one line) when text is not of that form.
base::Result<S3Address> parseS3Address(std::string_view text);

// Whether name is a bucket name S3 accepts in a path.
bool isS3BucketName(std::string_view name);

}  // namespace server::storage
