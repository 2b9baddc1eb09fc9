/*
 * Each builder joins the host with a fixed path, percent-encodes the names it puts in the address,
 * and wraps the request in a reply cap. The publishing requests get one more wrapper that adds the
 * token. No request is sent here and no state changes after construction, so builders can be
 * called in any order. Paths start with "/", which relies on the constructor having stripped the
 * host's trailing slashes.
 */
#include "cloud/backend_api.h"

#include "net/url_encoding.h"

namespace cloud {
namespace {

using engine::HttpRequest;

// An empty token leaves the request without the header instead of sending a bare "Bearer ", so a
// caller with no token still gets a usable request.
HttpRequest withToken(HttpRequest rq, std::string_view idToken) {
    if (!idToken.empty()) rq.header("Authorization", "Bearer " + std::string(idToken));
    return rq;
}

// Takes the request by value and hands it back, so it nests around any of the factory calls.
HttpRequest capped(HttpRequest rq, std::uint64_t cap) {
    rq.maxResponseBytes = cap;
    return rq;
}

}  // namespace

BackendApi::BackendApi(std::string host) : host_(std::move(host)) {
    while (!host_.empty() && host_.back() == '/') host_.pop_back();
}

HttpRequest BackendApi::checkGames() const { return capped(HttpRequest::get(url("/api/checkgames")), kListReplyCap); }

// Only the value is encoded, never the whole address: "a&b" goes out as "a%26b", while the "?" and
// "=" around it keep their meaning.
HttpRequest BackendApi::checkGames2(std::string_view email) const {
    return capped(HttpRequest::get(url("/api/checkgames2?username=" + net::percentEncode(email))), kListReplyCap);
}

HttpRequest BackendApi::checkScorePerGame(std::string_view gameName) const {
    return capped(HttpRequest::get(url("/api/checkscorepergame?gamename=" + net::percentEncode(gameName))),
                  kCountReplyCap);
}

HttpRequest BackendApi::checkLikesPerGame(std::string_view gameName) const {
    return capped(HttpRequest::get(url("/api/checklikespergame?gamename=" + net::percentEncode(gameName))),
                  kCountReplyCap);
}

HttpRequest BackendApi::addGame(std::string_view email, std::string_view sceneName, std::string_view idToken) const {
    return withToken(capped(HttpRequest::postEmpty(url("/api/addgame?username=" + net::percentEncode(email) +
                                                       "&gamename=" + net::percentEncode(sceneName))),
                            kPostReplyCap),
                     idToken);
}

// The game's name travels under the key "username" here and in addLikes, whereas addGame uses that
// key for the e-mail and the count requests use "gamename".
HttpRequest BackendApi::addScore(std::string_view gameName) const {
    return capped(HttpRequest::postEmpty(url("/api/addscore?username=" + net::percentEncode(gameName) + "&score=1")),
                  kPostReplyCap);
}

HttpRequest BackendApi::addLikes(std::string_view gameName) const {
    return capped(HttpRequest::postEmpty(url("/api/addlikes?username=" + net::percentEncode(gameName) + "&score=1")),
                  kPostReplyCap);
}

// The suffix must stay in step with levelDocument: scene "Cave" is sent as "Cave_CustomLevel" and
// read back from "/levels/Cave_CustomLevel.txt". The name is not encoded here, as it is a form
// field and not part of the address.
HttpRequest BackendApi::uploadLevel(std::string_view sceneName, std::string_view documentText,
                                    std::string_view idToken) const {
    const net::Fields fields = {{"name", std::string(sceneName) + "_CustomLevel"}, {"data", std::string(documentText)}};
    return withToken(capped(HttpRequest::postForm(url("/upload.php"), fields), kPostReplyCap), idToken);
}

HttpRequest BackendApi::uploadImage(std::string_view sceneName, std::int64_t frameCount, std::string pngBytes,
                                    std::string_view idToken) const {
    // pngBytes is taken by value and moved into its part, so a caller that moves it in avoids
    // copying the image. The file name has to match the one thumbnail asks for, scene + ".png".
    std::vector<engine::HttpFormPart> parts = {
        HttpRequest::textPart("frameCount", std::to_string(frameCount)),
        HttpRequest::filePart("file", std::move(pngBytes), std::string(sceneName) + ".png", "image/png"),
    };
    return withToken(capped(HttpRequest::postMultipart(url("/uploadimage.php"), std::move(parts)), kPostReplyCap),
                     idToken);
}

HttpRequest BackendApi::uploadFileRaw(const std::filesystem::path& localFile, std::string_view idToken) const {
    return withToken(
        capped(HttpRequest::postFile(url("/uploadfile.php"), localFile, "application/octet-stream"), kPostReplyCap),
        idToken);
}

HttpRequest BackendApi::uploadFileForm(std::vector<engine::HttpFormPart> parts, std::string_view idToken) const {
    return withToken(capped(HttpRequest::postMultipart(url("/uploadfile.php"), std::move(parts)), kPostReplyCap),
                     idToken);
}

// Encoding keeps a name with "/" inside one path segment: "a/b" asks for "/images/a%2Fb.png", not
// for a file in a folder "a". The extension is added after encoding.
HttpRequest BackendApi::thumbnail(std::string_view gameName) const {
    return capped(HttpRequest::get(url("/images/" + net::percentEncode(gameName) + ".png")), kThumbnailReplyCap);
}

HttpRequest BackendApi::levelDocument(std::string_view gameName) const {
    return capped(HttpRequest::get(url("/levels/" + net::percentEncode(gameName) + "_CustomLevel.txt")), kLevelReplyCap);
}

// An address without "/" is returned whole, and one that ends in "/" gives an empty label. The
// query stays in the label, so the encoded game name or e-mail shows up in the log.
std::string logLabel(std::string_view url) {
    const size_t slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

}  // namespace cloud
