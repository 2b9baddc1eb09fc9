#pragma once
// Mirrors the levels named in the cloud database into the data folder, from storage bucket B:
// callsec the level documents, callsec2 the thumbnails. Nothing happens when it starts; both are
// bound to controls. Completions run on the frame-loop thread. Needs the screen's StorageManager
// (for the list of names) and the cloud store (wired by the screen builder).
#include <string>
#include <vector>

#include "platform/cloud.h"
#include "platform/engine.h"

class CheckIfUploaded : public engine::Component {
public:
    const char* typeName() const override { return "CheckIfUploaded"; }

    platform::cloud::CloudStore* cloud = nullptr;  // wiring
    std::vector<std::string> ScenesList;           // the names last listed

    void callsec();
    void callsec2();

private:
    enum class Mirrored { LevelDocuments, Thumbnails };
    void mirror(Mirrored what);
};
