#pragma once
// The requests the app sends to its web backend: one builder per endpoint (rows 1 to 12 of the
// backend contract), and the log label of a request address.
//
// Builders only build: they give an engine::HttpRequest for engine::HttpClient::start. Values put
// into a query string or a path are percent-encoded (net::percentEncode), so a name holding "&",
// "#", "=" or "/" stays one value. The publishing requests (addGame, uploadLevel, uploadImage,
// uploadFile*) carry "Authorization: Bearer <ID token>" when a token is given; the token is never
// logged. Pure; any thread.
//
// What the app relies on from the backend (and checks none of it): after rows 9, 8 and 5 for scene
// S by e-mail E, rows 1 and 2 (for E) list {S, E}, row 11 serves the PNG and row 12 the "data" text;
// row 3 counts row-6 calls and row 4 row-7 calls, a missing or empty count meaning 0; rows 1 and 2
// answer with a bare JSON array (possibly empty).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/http.h"

namespace cloud {

// Reply size caps per kind of reply, at or above what the backend sends: a reply past its cap is
// a failure (DataProcessingFailure) and nothing of it is used.
inline constexpr std::uint64_t kListReplyCap = 16ull * 1024 * 1024;
inline constexpr std::uint64_t kCountReplyCap = 64ull * 1024;
inline constexpr std::uint64_t kFileReplyCap = 32ull * 1024 * 1024;  // uploaded files read back
inline constexpr std::uint64_t kThumbnailReplyCap = 8ull * 1024 * 1024;  // the backend stores no larger
inline constexpr std::uint64_t kLevelReplyCap = 4ull * 1024 * 1024;      // the same for level documents
inline constexpr std::uint64_t kPostReplyCap = 1ull * 1024 * 1024;
inline constexpr std::uint64_t kHealthReplyCap = 4ull * 1024;  // "/healthz": "ok"

class BackendApi {
public:
    // host: the backend's base address ("https://host" or "http://127.0.0.1:port"); trailing
    // slashes are dropped.
    explicit BackendApi(std::string host);

    const std::string& host() const { return host_; }

    // 1. GET "/api/checkgames": every published game, a bare JSON array of GameList.
    engine::HttpRequest checkGames() const;
    // 2. GET "/api/checkgames2?username=" + e-mail: the games published with that e-mail.
    engine::HttpRequest checkGames2(std::string_view email) const;
    // 3. GET "/api/checkscorepergame?gamename=" + game: GamePlays (member played).
    engine::HttpRequest checkScorePerGame(std::string_view gameName) const;
    // 4. GET "/api/checklikespergame?gamename=" + game: GameLikes (played) / like label (likes).
    engine::HttpRequest checkLikesPerGame(std::string_view gameName) const;
    // 5. POST "/api/addgame?username=" + e-mail + "&gamename=" + scene, empty form.
    engine::HttpRequest addGame(std::string_view email, std::string_view sceneName, std::string_view idToken) const;
    // 6. POST "/api/addscore?username=" + game + "&score=1", empty form (a play).
    engine::HttpRequest addScore(std::string_view gameName) const;
    // 7. POST "/api/addlikes?username=" + game + "&score=1", empty form (a like).
    engine::HttpRequest addLikes(std::string_view gameName) const;
    // 8. POST "/upload.php", url-encoded form: "name" = scene + "_CustomLevel", then "data".
    engine::HttpRequest uploadLevel(std::string_view sceneName, std::string_view documentText,
                                    std::string_view idToken) const;
    // 9. POST "/uploadimage.php", multipart: "frameCount", then file part "file" named
    // scene + ".png", type "image/png", holding pngBytes.
    engine::HttpRequest uploadImage(std::string_view sceneName, std::int64_t frameCount, std::string pngBytes,
                                    std::string_view idToken) const;
    // 10. POST "/uploadfile.php" with the bytes of a local file as the raw body.
    engine::HttpRequest uploadFileRaw(const std::filesystem::path& localFile, std::string_view idToken) const;
    // 10. POST "/uploadfile.php" with a multipart form.
    engine::HttpRequest uploadFileForm(std::vector<engine::HttpFormPart> parts, std::string_view idToken) const;
    // 11. GET "/images/" + game + ".png": the thumbnail's PNG bytes.
    engine::HttpRequest thumbnail(std::string_view gameName) const;
    // 12. GET "/levels/" + game + "_CustomLevel.txt": the level document text.
    engine::HttpRequest levelDocument(std::string_view gameName) const;

private:
    std::string url(std::string_view pathAndQuery) const { return host_ + std::string(pathAndQuery); }
    std::string host_;
};

// The label of the readers' log lines: the address split at every '/', last piece
// ("checkscorepergame?gamename=a%2Fb" for row 3 with game a/b).
std::string logLabel(std::string_view url);

}  // namespace cloud
