/*
 * Runs one GET as a coroutine task and passes the reply through readLikeLabelCount before touching
 * the label.
 */
#include "cloud/components/get_data_url.h"

#include "cloud/backend_replies.h"

namespace cloud {

void GetDataURL::start() { startTask(GetRequest(api_.checkLikesPerGame(selectedGame_ ? selectedGame_() : "").url)); }

engine::Task GetDataURL::GetRequest(std::string uri) {
    auto request = engine::HttpRequest::get(uri);
    request.maxResponseBytes = kCountReplyCap;
    const engine::HttpResponse response = co_await http_->start(std::move(request));
    const auto text = readLikeLabelCount(uri, response, log());
    if (!text) co_return;
    // Looked up after the wait, since the label may have gone meanwhile.
    if (engine::Text* label = liketext.get()) label->text = *text;
}

}  // namespace cloud
