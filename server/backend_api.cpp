#include "server/backend_api.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>

#include "net/url_encoding.h"
#include "server/auth/dev_issuer.h"
#include "server/forms/multipart.h"
#include "server/names.h"
#include "server/storage/atomic_file.h"
#include "server/storage/database.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using storage::ClaimResult;

constexpr const char* kImagesFolder = "images";
constexpr const char* kLevelsFolder = "levels";
constexpr const char* kUploadsFolder = "uploads";
constexpr std::string_view kLevelSuffix = "_CustomLevel";

Response bad(int status, const std::string& reason) { return Response::text(status, reason + "\n"); }

std::string dumpJson(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && startsWithNoCase(a, b); }

// Text fields of a request: the query first, then an url-encoded or multipart body.
struct Fields {
    net::Fields text;
    std::vector<forms::Part> files;  // views into the request body
    std::optional<std::string> get(const std::string& name) const {
        for (const auto& [k, v] : text)
            if (k == name) return v;
        return std::nullopt;
    }
};

std::optional<Response> readFields(const Request& request, Fields& out) {
    out.text = request.query;
    if (request.body.empty()) return std::nullopt;
    const std::string type = request.header("content-type");
    if (startsWithNoCase(type, "multipart/")) {
        auto boundary = forms::multipartBoundary(type);
        if (!boundary) return bad(400, "multipart form without a valid boundary");
        auto parsed = forms::parseMultipart(request.body, *boundary);
        if (!parsed.ok()) return bad(400, parsed.error);
        for (auto& part : parsed.parts) {
            if (part.fileName)
                out.files.push_back(std::move(part));
            else
                out.text.emplace_back(part.name, std::string(part.data));
        }
        return std::nullopt;
    }
    auto body = net::formDecode(request.body);
    if (!body) return bad(400, "malformed url-encoded form");
    out.text.insert(out.text.end(), body->begin(), body->end());
    return std::nullopt;
}

class Backend {
public:
    explicit Backend(BackendDeps deps) : deps_(std::move(deps)) {}

    Response listGames(const Request& request, bool byOwner) const {
        std::optional<std::string> owner;
        if (byOwner) {
            owner = request.queryValue("username");
            if (!owner || owner->empty()) return bad(400, "missing username");
        }
        std::string error;
        auto games = deps_.database->listGames(owner, error);
        if (!games) return internal(error);
        nlohmann::json list = nlohmann::json::array();
        for (const auto& g : *games) list.push_back({{"gamename", g.gamename}, {"username", g.username}});
        return Response::json(200, dumpJson(list));
    }

    Response count(const Request& request, bool likes) const {
        auto name = request.queryValue("gamename");
        if (!name) return bad(400, "missing gamename");
        if (auto reason = checkName(*name)) return bad(400, "gamename: " + *reason);
        std::string error;
        auto counts = deps_.database->counts(*name, error);
        if (!counts) return internal(error);
        const std::string n = std::to_string(likes ? counts->likes : counts->plays);
        nlohmann::json reply = likes ? nlohmann::json{{"played", n}, {"likes", n}, {"gamename", *name}}
                                     : nlohmann::json{{"played", n}, {"gamename", *name}};
        return Response::json(200, dumpJson(reply));
    }

    Response increment(const Request& request, bool like) const {
        Fields fields;
        if (auto error = readFields(request, fields)) return *error;
        // The game's name travels in "username"; "score" is ignored so that one press counts one.
        auto name = fields.get("username");
        if (!name) return bad(400, "missing username (the game name)");
        if (auto reason = checkName(*name)) return bad(400, "username: " + *reason);
        std::string error;
        const bool ok = like ? deps_.database->addLike(*name, error) : deps_.database->addPlay(*name, error);
        if (!ok) return internal(error);
        return Response::text(200, "ok\n");
    }

    Response addGame(const Request& request) const {
        AuthResult who;
        if (auto denied = authenticate(request, who)) return *denied;
        Fields fields;
        if (auto error = readFields(request, fields)) return *error;
        auto username = fields.get("username");
        auto name = fields.get("gamename");
        if (!username || !name) return bad(400, "missing username or gamename");
        if (auto reason = checkName(*name)) return bad(400, "gamename: " + *reason);
        if (!equalsNoCase(*username, who.identity.email))
            return bad(403, "username is not the signed-in account");
        std::string error;
        const ClaimResult claim = deps_.database->publishGame(*name, who.identity.email, error);
        if (auto refused = claimRefusal(claim, error)) return *refused;
        return Response::text(200, "ok\n");
    }

    Response uploadLevel(const Request& request) const {
        AuthResult who;
        if (auto denied = authenticate(request, who)) return *denied;
        Fields fields;
        if (auto error = readFields(request, fields)) return *error;
        auto formName = fields.get("name");
        auto data = fields.get("data");
        if (!formName || !data) return bad(400, "missing name or data");
        if (!endsWith(*formName, kLevelSuffix)) return bad(400, "name must end in \"_CustomLevel\"");
        const std::string game = formName->substr(0, formName->size() - kLevelSuffix.size());
        if (auto reason = checkName(game)) return bad(400, "name: " + *reason);
        const std::string fileName = *formName + ".txt";
        if (auto reason = checkName(fileName)) return bad(400, "name: " + *reason);
        std::string error;
        if (auto refused = claimRefusal(deps_.database->claimGame(game, who.identity.email, error), error))
            return *refused;
        if (auto reason = storage::writeFileAtomically(deps_.dataDir / kLevelsFolder / fileName, *data))
            return internal(*reason);
        return Response::text(200, "Level " + game + " stored\n");
    }

    Response uploadImage(const Request& request) const {
        AuthResult who;
        if (auto denied = authenticate(request, who)) return *denied;
        Fields fields;
        if (auto error = readFields(request, fields)) return *error;
        const forms::Part* file = nullptr;
        for (const auto& part : fields.files)
            if (part.name == "file") file = &part;
        if (!file) return bad(400, "missing file part \"file\"");
        const std::string& fileName = *file->fileName;
        if (auto reason = checkName(fileName)) return bad(400, "file name: " + *reason);
        if (!endsWith(fileName, ".png") || fileName.size() == 4) return bad(400, "file name must be G.png");
        const std::string game = fileName.substr(0, fileName.size() - 4);
        if (auto reason = checkName(game)) return bad(400, "file name: " + *reason);
        std::string error;
        if (auto refused = claimRefusal(deps_.database->claimGame(game, who.identity.email, error), error))
            return *refused;
        if (auto reason = storage::writeFileAtomically(deps_.dataDir / kImagesFolder / fileName, file->data))
            return internal(*reason);
        return Response::text(200, "Image " + game + " stored\n");
    }

    Response uploadFile(const Request& request) const {
        AuthResult who;
        if (auto denied = authenticate(request, who)) return *denied;
        std::string fileName;
        std::string_view bytes;
        Fields fields;
        if (startsWithNoCase(request.header("content-type"), "multipart/")) {
            if (auto error = readFields(request, fields)) return *error;
            if (fields.files.empty()) return bad(400, "form without a file part");
            fileName = *fields.files.front().fileName;
            bytes = fields.files.front().data;
        } else {
            // A raw body: the file name may come as "name" in the query, else one is made up.
            fileName = request.queryValue("name").value_or(randomFileName());
            bytes = request.body;
        }
        if (auto reason = checkName(fileName)) return bad(400, "file name: " + *reason);
        std::string error;
        if (auto refused = claimRefusal(deps_.database->claimUpload(fileName, who.identity.email, error), error))
            return *refused;
        if (auto reason = storage::writeFileAtomically(deps_.dataDir / kUploadsFolder / fileName, bytes))
            return internal(*reason);
        return Response::text(200, "stored /Levels/" + net::percentEncode(fileName) + "\n");
    }

    // GET prefix + name: serves folder / name. suffix, when not empty, is required of the name.
    Response serveFile(const Request& request, std::string_view prefix, const char* folder, std::string_view suffix,
                       const std::string& contentType) const {
        auto name = net::percentDecode(std::string_view(request.path).substr(prefix.size()));
        if (!name) return bad(400, "malformed path");
        if (auto reason = checkName(*name)) return bad(400, "file name: " + *reason);
        if (!suffix.empty() && !endsWith(*name, suffix)) return bad(404, "not found");
        auto bytes = storage::readWholeFile(deps_.dataDir / folder / *name);
        if (!bytes) return bad(404, "not found");
        Response r;
        r.contentType = contentType.empty() ? typeOf(*name) : contentType;
        r.body = std::move(*bytes);
        return r;
    }

    Response devToken(const Request& request) const {
        if (!request.fromLoopback) return bad(403, "dev tokens are given to loopback clients only");
        Fields fields;
        if (auto error = readFields(request, fields)) return *error;
        const std::string email = fields.get("email").value_or("");
        std::string name = fields.get("name").value_or("");
        if (email.empty() || email.size() > 254 || email.find('@') == std::string::npos || email.front() == '@' ||
            email.back() == '@')
            return bad(400, "email is not an e-mail address");
        for (char c : email)
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return bad(400, "email is not an e-mail address");
        if (name.size() > 256) return bad(400, "name is too long");
        for (char c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return bad(400, "name contains a control character");
        if (name.empty()) name = email.substr(0, email.find('@'));
        const std::string nonce = fields.get("nonce").value_or("");
        if (nonce.size() > 512) return bad(400, "nonce is too long");
        const std::string token = deps_.devIssuer->mint(email, name, now(), 3600, nonce);
        if (token.empty()) return internal("cannot sign a token");
        return Response::json(200, dumpJson({{"idToken", token}, {"email", email}, {"displayName", name}}));
    }

private:
    std::int64_t now() const {
        if (deps_.nowSeconds) return deps_.nowSeconds();
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    std::optional<Response> authenticate(const Request& request, AuthResult& who) const {
        if (!deps_.verifier) return bad(401, "this server verifies no ID tokens (start it with --jwks or --dev-issuer)");
        who = deps_.verifier->verify(request);
        if (!who.ok) return bad(401, who.reason);
        return std::nullopt;
    }

    static std::optional<Response> claimRefusal(ClaimResult claim, const std::string& error) {
        if (claim == ClaimResult::takenByOther) return bad(403, "this name belongs to another account");
        if (claim == ClaimResult::failed) return internal(error);
        return std::nullopt;
    }

    static Response internal(const std::string& reason) {
        std::string line = reason;
        for (char& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        return bad(500, "storage error: " + line);
    }

    static std::string typeOf(const std::string& name) {
        if (endsWith(name, ".xml")) return "text/xml; charset=utf-8";
        if (endsWith(name, ".txt")) return "text/plain; charset=utf-8";
        if (endsWith(name, ".json")) return "application/json";
        if (endsWith(name, ".png")) return "image/png";
        return "application/octet-stream";
    }

    static std::string randomFileName() {
        static thread_local std::mt19937_64 rng{std::random_device{}()};
        static constexpr char kHex[] = "0123456789abcdef";
        std::string name = "upload-";
        std::uint64_t v = rng();
        for (int i = 0; i < 16; ++i, v >>= 4) name.push_back(kHex[v & 15]);
        return name + ".bin";
    }

    BackendDeps deps_;
};

}  // namespace

bool prepareBackendFolders(const fs::path& dataDir, std::string& error) {
    for (const char* folder : {kImagesFolder, kLevelsFolder, kUploadsFolder}) {
        std::error_code ec;
        fs::create_directories(dataDir / folder, ec);
        if (ec) {
            error = "cannot make folder \"" + std::string(folder) + "\": " + ec.message();
            return false;
        }
        // What writes interrupted by a crash left behind.
        for (fs::directory_iterator it(dataDir / folder, ec), end; !ec && it != end; it.increment(ec))
            if (storage::isTemporaryFileName(it->path().filename().string())) fs::remove(it->path(), ec);
        if (ec) {
            error = "cannot sweep folder \"" + std::string(folder) + "\": " + ec.message();
            return false;
        }
    }
    return true;
}

void registerBackendRoutes(Router& router, const BackendDeps& deps) {
    auto b = std::make_shared<Backend>(deps);
    router.add("GET", "/healthz", 0, [](const Request&) { return Response::text(200, "ok\n"); });
    router.add("GET", "/api/checkgames", 0, [b](const Request& r) { return b->listGames(r, false); });
    router.add("GET", "/api/checkgames2", 0, [b](const Request& r) { return b->listGames(r, true); });
    router.add("GET", "/api/checkscorepergame", 0, [b](const Request& r) { return b->count(r, false); });
    router.add("GET", "/api/checklikespergame", 0, [b](const Request& r) { return b->count(r, true); });
    router.add("POST", "/api/addgame", kFormLimit, [b](const Request& r) { return b->addGame(r); });
    router.add("POST", "/api/addscore", kFormLimit, [b](const Request& r) { return b->increment(r, false); });
    router.add("POST", "/api/addlikes", kFormLimit, [b](const Request& r) { return b->increment(r, true); });
    router.add("POST", "/upload.php", kLevelDocumentLimit, [b](const Request& r) { return b->uploadLevel(r); });
    router.add("POST", "/uploadimage.php", kThumbnailLimit, [b](const Request& r) { return b->uploadImage(r); });
    router.add("POST", "/uploadfile.php", kLevelDocumentLimit, [b](const Request& r) { return b->uploadFile(r); });
    router.addPrefix("GET", "/images/", 0,
                     [b](const Request& r) { return b->serveFile(r, "/images/", kImagesFolder, ".png", "image/png"); });
    router.addPrefix("GET", "/levels/", 0, [b](const Request& r) {
        return b->serveFile(r, "/levels/", kLevelsFolder, ".txt", "text/plain; charset=utf-8");
    });
    router.addPrefix("GET", "/Levels/", 0,
                     [b](const Request& r) { return b->serveFile(r, "/Levels/", kUploadsFolder, "", ""); });
    if (deps.devIssuer)
        router.add("POST", "/dev/token", kFormLimit, [b](const Request& r) { return b->devToken(r); });
}

}  // namespace server
