#pragma once
// GetDataURL: the like label. When it starts it asks the backend for the selected game's like
// count ("/api/checklikespergame", row 4) and shows the compact count text in liketext.
//
// Frame-loop thread only. The HTTP client is borrowed and must outlive the component's tasks;
// selectedGame names the game (the grid's selection, read when the component starts).
#include <functional>
#include <string>

#include "cloud/backend_api.h"
#include "platform/engine/component.h"
#include "platform/engine/ui.h"

namespace cloud {

class GetDataURL : public engine::Component {
public:
    GetDataURL(engine::HttpClient& http, BackendApi api, std::function<std::string()> selectedGame)
        : http_(&http), api_(std::move(api)), selectedGame_(std::move(selectedGame)) {}
    const char* typeName() const override { return "GetDataURL"; }

    engine::Handle<engine::Text> liketext;  // the label that shows the like count

    void start() override;
    // Sends a GET to uri, waits for it and shows the likes of the reply; failures are only logged
    // and leave the label as it was.
    engine::Task GetRequest(std::string uri);

private:
    engine::HttpClient* http_;
    BackendApi api_;
    std::function<std::string()> selectedGame_;
};

}  // namespace cloud
