/*
 * Two coroutines send files through the borrowed HTTP client. The raw one starts with the
 * component and hands its reply to readFileUpload for judging and logging. The form one generates
 * a file name, posts a tiny level under it and later fetches the same name from a second host, so
 * what it reports is what that host serves and not only what the upload answered. Each asks for
 * the ID token while building its request.
 */
#include "cloud/components/upload_scenes.h"

#include "cloud/backend_replies.h"
#include "net/url_encoding.h"

namespace cloud {

// An empty setting is not absolute either, so it gives the data folder itself and not a file in
// it.
std::filesystem::path uploadLocalFilePath(const engine::Settings& settings, const std::filesystem::path& dataDir) {
    const std::filesystem::path file(settings.uploadLocalFile);
    return file.is_absolute() ? file : dataDir / file;
}

std::string makeLevelFileName(std::mt19937& random) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The bounds are inclusive and sizeof counts the closing NUL: 37 bytes for 36 characters, so
    // the last index is 35, the '9'.
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    std::string name;
    for (int i = 0; i < 6; ++i) name += kChars[pick(random)];
    return name + ".xml";
}

UploadScenes::UploadScenes(engine::HttpClient& http, Config config)
    : http_(&http), config_(std::move(config)), random_(std::random_device{}()) {}

void UploadScenes::start() { startTask(UploadFileData()); }

engine::Task UploadScenes::UploadFileData() {
    const engine::HttpResponse response = co_await http_->start(config_.api.uploadFileRaw(config_.localFile, token()));
    (void)readFileUpload(response, log());
}

engine::Task UploadScenes::UploadLevel() {
    engine::Log& out = log();
    const std::string name = makeLevelFileName(random_);
    std::vector<engine::HttpFormPart> parts = {
        engine::HttpRequest::textPart("action", "level upload"),
        engine::HttpRequest::textPart("file", "file"),
    };
    out.info("form created ");
    // This is the second part named "file"; the text part above stays in front of it.
    parts.push_back(engine::HttpRequest::filePart("file", kLevelFileContent, name, "text/xml"));
    out.info("binary data added ");
    auto upload = config_.api.uploadFileForm(std::move(parts), token());
    out.info("www created");

    const engine::HttpResponse sent = co_await http_->start(std::move(upload));
    out.info("after yield w");
    // A failed upload ends the task here, before the pause and the read-back.
    if (!sent.ok()) {
        out.error("error");
        out.error(sent.error);
        co_return;
    }

    co_await engine::WaitForSeconds{5};

    std::string host = config_.levelFileHost;
    while (!host.empty() && host.back() == '/') host.pop_back();
    // With its trailing slashes gone the host joins with exactly one: "host//" gives
    // "host/Levels/AB12CD.xml".
    auto readBack = engine::HttpRequest::get(host + "/Levels/" + net::percentEncode(name));
    readBack.maxResponseBytes = kFileReplyCap;
    const engine::HttpResponse back = co_await http_->start(std::move(readBack));
    if (!back.ok()) {
        out.error("error 2");
        out.error(back.error);
        co_return;
    }
    const std::string& text = back.text();
    if (text.empty()) {
        out.info("Level File " + name + " is Empty");
    } else if (text.find("<level>") != std::string::npos || text.find("</level>") != std::string::npos) {
        out.info("Level File " + name + " Contents are: \n\n" + text);
        out.info("Finished Uploading Level " + name);
    } else {
        out.info("Level File " + name + " is Invalid");
    }
}

}  // namespace cloud
