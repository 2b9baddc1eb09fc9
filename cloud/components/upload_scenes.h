#pragma once
// UploadScenes: sends files to the backend's "/uploadfile.php".
//   UploadFileData (started when the component starts): the bytes of one local file as the raw
//     body of a POST; logs "file data successfully sent" or the error text.
//   UploadLevel (started by nobody in the app): a small XML level file as a multipart form, then,
//     5 seconds later, reads it back from the level file host's "/Levels/" and checks that it
//     holds a level element.
// Frame-loop thread only. The HTTP client is borrowed and must outlive the component's tasks.
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "cloud/backend_api.h"
#include "platform/engine/component.h"
#include "platform/engine/settings.h"

namespace cloud {

// The raw upload's local file: Settings::uploadLocalFile, relative to dataDir unless absolute.
std::filesystem::path uploadLocalFilePath(const engine::Settings& settings, const std::filesystem::path& dataDir);

// Six upper-case letters or digits, then ".xml".
std::string makeLevelFileName(std::mt19937& random);

inline constexpr const char* kLevelFileContent = "<level></level>";

class UploadScenes : public engine::Component {
public:
    struct Config {
        BackendApi api{""};
        std::string levelFileHost;       // base address whose "/Levels/" serves uploaded files
        std::filesystem::path localFile; // for UploadFileData
        std::function<std::string()> idToken;  // the signed-in account's ID token; may be empty
    };

    UploadScenes(engine::HttpClient& http, Config config);
    const char* typeName() const override { return "UploadScenes"; }

    void start() override;
    engine::Task UploadFileData();
    engine::Task UploadLevel();

private:
    std::string token() const { return config_.idToken ? config_.idToken() : std::string(); }

    engine::HttpClient* http_;
    Config config_;
    std::mt19937 random_;
};

}  // namespace cloud
