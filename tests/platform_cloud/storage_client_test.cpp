// The object store client: upload, download, delete across buckets; threads of the callbacks;
// downloads that replace a file in one piece.
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/platform_cloud/cloud_client_fixture.h"

namespace {

using cloudclienttest::readAll;
using cloudclienttest::writeAll;
using platform::cloud::StorageReference;
using platform::cloud::TransferCallbacks;
using platform::cloud::TransferProgress;
using platform::cloud::TransferResult;

// Adds nothing to the shared fixture; it names the suite.
class StorageClientTest : public cloudclienttest::CloudClientTest {};

// Uploads the same object name to three buckets, then reads the buckets back in a second loop and
// deletes from one of them. A client that mixed up buckets would return the last content, level in
// C, for all three.
TEST_F(StorageClientTest, UploadDownloadAndDeleteAcrossBucketsABC) {
    struct Case {
        const char* label;
        StorageReference root;
        std::string bucket;
    };
    const std::vector<Case> cases = {{"A", store_->rootA(), "bucket-a"},
                                     {"B", store_->rootB(), "bucket-b"},
                                     {"C", store_->rootC(), "bucket-c"}};
    const std::string object = "LevelsData/town_CustomLevel.json";
    for (const auto& c : cases) {
        ASSERT_TRUE(c.root.valid()) << c.label;
        EXPECT_EQ(c.root.bucket(), c.bucket);
        // A local file per bucket, such as town_A.json, so the uploads do not share a source.
        const auto local = appFile(std::string("town_") + c.label + ".json");
        writeAll(local, std::string("abc"));
        const TransferResult& up = await(c.root.child(object).uploadFile(local, "Data/json"));
        ASSERT_TRUE(up.ok()) << c.label << " " << up.error().message;
        EXPECT_EQ(up->metadata.name, object);
        EXPECT_EQ(up->metadata.bucket, c.bucket);
        EXPECT_EQ(up->metadata.contentType, "Data/json");
        EXPECT_EQ(up->metadata.md5Hash, "kAFQmDzST7DWlj99KOF/cg==");  // MD5("abc"), base64
        EXPECT_EQ(up->metadata.size, 3u);
        // Overwrite with the bucket's own content so that buckets can be told apart.
        writeAll(local, std::string("level in ") + c.label);
        // Two nested child calls must build the same object name as the single path in object. If
        // they did not, this upload would create a second object and the download below would
        // still return abc.
        const auto nested = c.root.child("LevelsData").child("town_CustomLevel.json");
        ASSERT_TRUE(await(nested.uploadFile(local, "Data/json")).ok());
    }
    // Starts after the uploads to all three buckets are finished, which is what lets the contents
    // expose a mix-up.
    for (const auto& c : cases) {
        // The test does not create DownloadedLevels or the folder below it, so the download has to
        // make the missing parent folders.
        const auto dest = appFile(std::string("DownloadedLevels/") + c.label + "/town_CustomLevel.json");
        const TransferResult& down = await(c.root.child(object).downloadToFile(dest));
        ASSERT_TRUE(down.ok()) << c.label << " " << down.error().message;
        EXPECT_EQ(readAll(dest), std::string("level in ") + c.label);
        const TransferResult& meta = await(c.root.child(object).metadata());
        ASSERT_TRUE(meta.ok());
        // 9 characters of text plus one label letter make 10, not the 3 of the first upload: the
        // metadata must describe the overwritten object.
        EXPECT_EQ(meta->metadata.size, std::string("level in ").size() + 1);
        EXPECT_EQ(meta->metadata.downloadTokens.size(), 36u);
    }

    EXPECT_TRUE(await(store_->rootA().child(object).remove()).ok());
    // Removing an object twice is not a silent success: the second call reports 404, with the HTTP
    // status line as its message.
    const TransferResult& again = await(store_->rootA().child(object).remove());
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code, 404);
    EXPECT_EQ(again.error().message, "HTTP/1.1 404 Not Found");
    const TransferResult& gone = await(store_->rootA().child(object).downloadToFile(appFile("gone.json")));
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().code, 404);
    // A failed download must not leave an empty file, or one holding the error body, at the
    // destination.
    EXPECT_FALSE(std::filesystem::exists(appFile("gone.json")));
    // The object of the same name in bucket B must survive the removal from bucket A.
    EXPECT_TRUE(await(store_->rootB().child(object).downloadToFile(appFile("b.json"))).ok());
    EXPECT_EQ(readAll(appFile("b.json")), "level in B");
}

// Follows one upload and one download and records which thread runs which callback, and in what
// order.
TEST_F(StorageClientTest, CallbacksRunOnTheirThreadsInOrder) {
    const std::thread::id mainThread = std::this_thread::get_id();
    const std::string big(1 << 20, 'p');
    writeAll(appFile("shot.png"), big);

    // Callbacks write here from the transfer thread and from the test's thread, hence the mutex
    // around events and last and the atomic counters, which are raised outside the lock. The test
    // reads the record after await has returned.
    struct Record {
        std::mutex m;
        std::vector<std::string> events;
        std::atomic<int> progressOffMain{0}, progressOnMain{0};
        TransferProgress last;
    };
    // The callbacks keep a reference to rec, so the Record must outlive the operation they are
    // passed to.
    auto callbacksFor = [&](Record& rec) {
        TransferCallbacks cb;
        cb.onProgress = [&, mainThread](const TransferProgress& p) {
            (std::this_thread::get_id() == mainThread ? rec.progressOnMain : rec.progressOffMain)++;
            std::lock_guard l(rec.m);
            rec.last = p;
        };
        cb.onTransferEnd = [&, mainThread](const TransferResult&) {
            std::lock_guard l(rec.m);
            rec.events.push_back(std::this_thread::get_id() == mainThread ? "end on main" : "end on transfer");
        };
        // Pushes two entries, the thread and then the outcome, so a successful operation ends with
        // main on main, ok.
        cb.onMainThread = [&, mainThread](const TransferResult& r) {
            std::lock_guard l(rec.m);
            rec.events.push_back(std::this_thread::get_id() == mainThread ? "main on main" : "main elsewhere");
            rec.events.push_back(r.ok() ? "ok" : "failed: " + r.error().message);
        };
        return cb;
    };

    Record up;
    const auto upOp = store_->rootA().child("images/shot.png").uploadFile(appFile("shot.png"), "image/png",
                                                                          callbacksFor(up));
    EXPECT_FALSE(upOp.isDone());  // completes only when the frame loop drains the queue
    EXPECT_TRUE(await(upOp).ok());
    // The exact list also proves that each end callback ran once, and that the transfer thread's
    // callback came before the one on the test's thread.
    EXPECT_EQ(up.events, (std::vector<std::string>{"end on transfer", "main on main", "ok"}));
    EXPECT_GT(up.progressOffMain.load(), 0);
    EXPECT_EQ(up.progressOnMain.load(), 0);
    // For the upload the last report is only bounded by the file size; the download below checks
    // the total exactly.
    EXPECT_LE(up.last.bytesTransferred, big.size());

    // A fresh record, so the upload's events and counts cannot satisfy the download's checks.
    Record down;
    // Goes to images/shot.png, not to the shot.png that was uploaded, so the final comparison
    // cannot pass on the source file.
    const auto downOp = store_->rootA().child("images/shot.png").downloadToFile(appFile("images/shot.png"),
                                                                                callbacksFor(down));
    const TransferResult& r = await(downOp);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->bytes, big.size());
    EXPECT_FLOAT_EQ(downOp.progress(), 1.0f);
    EXPECT_EQ(down.events, (std::vector<std::string>{"end on transfer", "main on main", "ok"}));
    EXPECT_GT(down.progressOffMain.load(), 0);
    EXPECT_EQ(down.progressOnMain.load(), 0);
    EXPECT_EQ(down.last.totalByteCount, big.size());
    EXPECT_EQ(readAll(appFile("images/shot.png")), big);
}

// Lets a download fail in two ways, by an HTTP error and by a refused connection, over a
// destination that already holds a file.
TEST_F(StorageClientTest, FailedDownloadLeavesTheOldCopy) {
    const auto dest = appFile("DownloadedLevels/town_CustomLevel.json");
    std::filesystem::create_directories(dest.parent_path());
    writeAll(dest, "old copy");

    const TransferResult& missing = await(store_->rootA().child("LevelsData/none.json").downloadToFile(dest));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, 404);

    // Nothing listens on port 1 of loopback: the connection is refused.
    platform::cloud::CloudConfig offline = store_->config();
    offline.baseUrl = "http://127.0.0.1:1";
    // A second store on the same queue, because await drains queue_ and could not complete an
    // operation that reports to another one.
    platform::cloud::CloudStore unreachable(offline, queue_, log_);
    const TransferResult& refused = await(unreachable.rootA().child("LevelsData/town.json").downloadToFile(dest));
    ASSERT_FALSE(refused.ok());
    // Code 0 marks a failure without an HTTP status: no reply came, so the message is the one
    // thing that tells the reason.
    EXPECT_EQ(refused.error().code, 0);
    EXPECT_FALSE(refused.error().message.empty());

    EXPECT_EQ(readAll(dest), "old copy");
    // Counts the regular files beside the destination. The old copy makes 1; a temporary file left
    // by either failed download would make it 2.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dest.parent_path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";
}

TEST_F(StorageClientTest, ReaderNeverSeesAPartOfALargeDownload) {
    // The two contents differ in letter and in length, 2097152 against 2097275 bytes. A truncated
    // file, a mixture, or new bytes written over the start of the old ones therefore equals
    // neither.
    const std::string newBytes(2 << 20, 'n');
    const std::string oldBytes((2 << 20) + 123, 'o');
    writeAll(appFile("upload.json"), newBytes);
    const auto ref = store_->rootA().child("LevelsData/big_CustomLevel.json");
    ASSERT_TRUE(await(ref.uploadFile(appFile("upload.json"), "Data/json")).ok());
    const auto dest = appFile("DownloadedLevels/big_CustomLevel.json");
    std::filesystem::create_directories(dest.parent_path());
    writeAll(dest, oldBytes);

    // Atomic because the progress callback runs on the transfer thread while the loop below also
    // raises badReads.
    std::atomic<int> midTransferReads{0}, badReads{0};
    TransferCallbacks cb;
    // While bytes are still arriving, the destination must still be the whole old copy (checked on
    // the first few reports only, so the check does not slow the transfer down much).
    cb.onProgress = [&](const TransferProgress& p) {
        // Skips reports with nothing received and reports with everything received: at the latter
        // the replacement may be due, so the old copy is no longer required.
        if (p.bytesTransferred == 0 || p.bytesTransferred >= p.totalByteCount || midTransferReads >= 3) return;
        ++midTransferReads;
        if (readAll(dest) != oldBytes) ++badReads;
    };
    const auto op = ref.downloadToFile(dest, cb);
    int frameReads = 0;
    // Plays the frame loop: read the file, then drain. The bound keeps a stuck transfer from
    // hanging the test; await then reports it.
    for (int i = 0; i < 100000 && !op.isDone(); ++i) {
        const std::string seen = readAll(dest);
        ++frameReads;
        // Both whole copies are accepted here, since the replacement happens on another thread at
        // a moment this loop cannot know.
        if (seen != oldBytes && seen != newBytes) ++badReads;
        // The operation completes when the queue is drained, so without this call isDone would
        // stay false for the whole loop.
        queue_.drain();
    }
    const TransferResult& r = await(op);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(badReads.load(), 0);
    // Keeps the test from passing without proof: if no report fell in the middle of the transfer,
    // the old copy was never checked there.
    EXPECT_GT(midTransferReads.load(), 0);
    EXPECT_GT(frameReads, 0);
    EXPECT_EQ(readAll(dest), newBytes);
}

// Covers three references that cannot name an object: a malformed bucket address, a bucket root,
// and a reference without a store.
TEST_F(StorageClientTest, InvalidReferencesFailWithoutARequest) {
    // Must exist before rootOf is called, because that call logs the warning checked below.
    engine::LogCapture capture(log_);
    const StorageReference bad = store_->rootOf("plovik-levels");
    EXPECT_FALSE(bad.valid());
    EXPECT_TRUE(capture.contains(engine::LogLevel::Warning, "cloud: a bucket address is not of the form gs://name"));
    bool mainCalled = false;
    TransferCallbacks cb;
    // Turns true only when a failed result is delivered, so it checks the call and the outcome
    // together.
    cb.onMainThread = [&](const TransferResult& r) { mainCalled = !r.ok(); };
    // A child of an invalid reference is invalid too. The local file does not exist either, yet
    // the error names the reference, so that check comes first.
    const auto op = bad.child("x.json").uploadFile(appFile("none"), "Data/json", cb);
    const TransferResult& r = await(op);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "invalid storage reference");
    EXPECT_TRUE(mainCalled);
    // The bucket root itself is no object.
    EXPECT_FALSE(await(store_->rootA().downloadToFile(appFile("root"))).ok());
    // A reference with no store completes at once.
    const auto none = StorageReference().child("x").remove();
    // Read without await: with no store there is no queue to drain, so the result has to be there
    // already.
    EXPECT_TRUE(none.isDone());
    EXPECT_FALSE(none.result().ok());
}

// An exception from onTransferEnd must not stop onMainThread, or the operation would never
// complete for its caller.
TEST_F(StorageClientTest, AThrowingTransferCallbackStillHandsTheResultOver) {
    for (bool realRequest : {true, false}) {  // a request, and an operation that fails before one
        SCOPED_TRACE(realRequest ? "request" : "no request");
        // Declared inside the loop, so the first pass cannot satisfy the check of the second.
        bool mainCalled = false;
        TransferCallbacks cb;
        // Thrown from the client's own code path; an exception that escaped a std::thread's
        // function would end the process through std::terminate.
        cb.onTransferEnd = [](const TransferResult&) { throw std::runtime_error("log sink broke"); };
        cb.onMainThread = [&](const TransferResult&) { mainCalled = true; };
        const StorageReference ref =
            realRequest ? store_->rootA().child("missing.json") : store_->rootOf("not-a-bucket").child("x.json");
        const TransferResult& r = await(ref.downloadToFile(appFile("dl"), cb));
        // Only failure is checked, as the two passes fail for different reasons: a missing object
        // and a malformed bucket address.
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(mainCalled);
    }
}

// Destroys the store right after an upload starts; the caller must still get its completion and
// its callback.
TEST_F(StorageClientTest, DestroyingTheStoreCompletesWhatIsInFlight) {
    writeAll(appFile("big.bin"), std::string(4 << 20, 'b'));
    bool mainCalled = false;
    TransferCallbacks cb;
    cb.onMainThread = [&](const TransferResult&) { mainCalled = true; };
    const auto op = store_->rootA().child("big.bin").uploadFile(appFile("big.bin"), "application/octet-stream", cb);
    // op and queue_ outlive the store: the operation is still queried below, and the queue is a
    // member of the fixture.
    store_.reset();
    // Destroying the store does not replace the drain. The callback reaches the test's thread
    // through the queue, and it must run before mainCalled goes out of scope.
    EXPECT_TRUE(queue_.settle(std::chrono::seconds(10)));
    // Whether the upload succeeded is left open, because it may have finished before the store
    // went.
    EXPECT_TRUE(op.isDone());
    EXPECT_TRUE(mainCalled);
    EXPECT_EQ(queue_.inFlight(), 0);
}

}  // namespace
