// What the S3 store reads from outside: the --blobs address, and the XML of its listings and errors.
#include <gtest/gtest.h>

#include "server/storage/s3_address.h"
#include "server/storage/s3_listing.h"

namespace server::storage {
namespace {

TEST(S3Address, TakesBucketAndEndpointAndRefusesAnythingElse) {
    struct Case {
        const char* text;
        const char* bucket;  // null: refused
        const char* endpoint;
    } cases[] = {
        {"s3://plovik@http://127.0.0.1:8080", "plovik", "http://127.0.0.1:8080"},
        {"s3://games.eu-1@https://s3.example.org/", "games.eu-1", "https://s3.example.org"},
        {"s3://b1b@http://[::1]:9000", "b1b", "http://[::1]:9000"},
        {"s3://plovik@http://user:secret@127.0.0.1:8080", nullptr, nullptr},  // no credentials here
        {"s3://plovik@http://127.0.0.1:8080/path", nullptr, nullptr},
        {"s3://plovik@http://127.0.0.1:80x", nullptr, nullptr},
        {"s3://plovik@ftp://127.0.0.1:21", nullptr, nullptr},
        {"s3://Plovik@http://127.0.0.1:8080", nullptr, nullptr},
        {"s3://ab@http://127.0.0.1:8080", nullptr, nullptr},
        {"s3://a..b@http://127.0.0.1:8080", nullptr, nullptr},
        {"s3://-ab@http://127.0.0.1:8080", nullptr, nullptr},
        {"plovik@http://127.0.0.1:8080", nullptr, nullptr},
        {"s3://plovik", nullptr, nullptr},
        {"s3://plovik@http://", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parseS3Address(c.text);
        if (!c.bucket) {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().message.find("secret"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_EQ(parsed->bucket, c.bucket);
        EXPECT_EQ(parsed->endpoint, c.endpoint);
    }
}

TEST(S3Listing, ReadsKeysSizesTimesAndTheNextPage) {
    const std::string xml =
        "<?xml version='1.0' encoding='UTF-8'?>\n"
        "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>b</Name><Prefix>a/</Prefix>"
        "<KeyCount>2</KeyCount><MaxKeys>2</MaxKeys><IsTruncated>true</IsTruncated>"
        "<NextContinuationToken>YS9i&amp;Yw==</NextContinuationToken>"
        "<Contents><Key>a/x&amp;y&lt;&#233;&#x4e2d;</Key><LastModified>2027-01-04T05:14:37.000Z</LastModified>"
        "<ETag>\"e\"</ETag><Size>10</Size><StorageClass>STANDARD</StorageClass></Contents>"
        "<Contents><Key>a/z</Key><LastModified>1970-01-01T00:01:00.000Z</LastModified><Size>0</Size></Contents>"
        "</ListBucketResult>";
    auto page = parseS3ListPage(xml);
    ASSERT_TRUE(page) << page.error().message;
    EXPECT_TRUE(page->truncated);
    EXPECT_EQ(page->nextToken, "YS9i&Yw==");
    ASSERT_EQ(page->entries.size(), 2u);
    EXPECT_EQ(page->entries[0].key, "a/x&y<\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(page->entries[0].size, 10u);
    EXPECT_EQ(std::chrono::system_clock::to_time_t(page->entries[0].modified), 1799039677);
    EXPECT_EQ(page->entries[1].key, "a/z");
    EXPECT_EQ(std::chrono::system_clock::to_time_t(page->entries[1].modified), 60);
}

TEST(S3Listing, RefusesWhatItCannotReadRatherThanGuess) {
    const char* const replies[] = {
        "<Error><Code>AccessDenied</Code></Error>",
        "<ListBucketResult><IsTruncated>true</IsTruncated></ListBucketResult>",  // no next token
        "<ListBucketResult><Contents><Key>k</Key><Size>-1</Size>"
        "<LastModified>2027-01-04T05:14:37.000Z</LastModified></Contents></ListBucketResult>",
        "<ListBucketResult><Contents><Key>k&bogus;</Key><Size>1</Size>"
        "<LastModified>2027-01-04T05:14:37.000Z</LastModified></Contents></ListBucketResult>",
        "<ListBucketResult><Contents><Key>k</Key><Size>1</Size>"
        "<LastModified>yesterday</LastModified></Contents></ListBucketResult>",
        "<ListBucketResult><Contents><Key>k</Key><Size>1</Size></ListBucketResult>",
    };
    for (const char* xml : replies) {
        SCOPED_TRACE(xml);
        EXPECT_FALSE(parseS3ListPage(xml));
    }
    EXPECT_EQ(s3ErrorCode("<Error><Code>NoSuchKey</Code><Message>m</Message></Error>"), "NoSuchKey");
    EXPECT_EQ(s3ErrorCode("<Error><Code>Bad\nCode<x></Code></Error>"), "BadCodex");
    EXPECT_EQ(s3ErrorCode("not xml"), "");
}

}  // namespace
}  // namespace server::storage
