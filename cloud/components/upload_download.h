#pragma once
// A stand-alone uploader and downloader of thumbnails on storage bucket C. Works as the
// storage manager's namesakes, except: upload logs its outcome from the transfer thread, AutoCapture
// uploads right after the capture, and download logs "File downloaded st" first and "File
// downloaded." on the frame-loop thread when it succeeded.
#include <string>

#include "platform/cloud.h"
#include "platform/engine.h"

class UploadDownload : public engine::Component {
public:
    const char* typeName() const override { return "UploadDownload"; }

    platform::cloud::CloudStore* cloud = nullptr;   // wiring
    platform::cloud::CloudStore* storage = nullptr; // the default store, once started
    platform::cloud::StorageReference storage_ref;  // root of bucket C

    void start() override;
    void upload(const std::string& sceneName);
    void AutoCapture(const std::string& sceneName);
    void download(const std::string& scenemame);
    std::string GetScreenShotFromStorage(const std::string& sceneName);
    void uppload2() {}

private:
    void takeRefs();
    engine::Task captureThenUpload(std::string sceneName);
};
