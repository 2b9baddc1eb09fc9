/*
 * Answers the game backend's HTTP requests: listings, play and like counts, publishing, uploads,
 * stored files and development tokens. registerBackendRoutes() makes one Backend that the handlers
 * share. Publishing and uploading follow a fixed order: verify the sender's token, read the
 * fields, check the names, claim the name for the account, and store. Inside a handler a failure
 * travels as a base::Error whose code is the HTTP status, and answer() turns it into the reply.
 * prepareBackendFolders() and backendSweepJobs() work on the same folders the upload and file
 * routes use.
 */
#include "server/backend_api.h"

#include <nlohmann/json.hpp>
#include <random>

#include "base/ascii.h"
#include "base/wall_clock.h"
#include "net/url_encoding.h"
#include "server/auth/dev_issuer.h"
#include "server/file_body.h"
#include "server/forms/multipart.h"
#include "server/loopback_host.h"
#include "server/game_list_cache.h"
#include "server/game_pages.h"
#include "server/names.h"
#include "server/storage/blob_sweeper.h"
#include "server/storage/blobs.h"
#include "server/storage/records.h"
#include "server/storage/stored_bytes.h"
#include "server/unavailable.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using storage::Claim;

// These names are both folders under the data directory and the first part of blob names
// ("images/Maze.png"). Changing one leaves the files stored under the old name out of reach of the
// routes.
constexpr const char* kImagesFolder = "images";
constexpr const char* kLevelsFolder = "levels";
constexpr const char* kUploadsFolder = "uploads";
constexpr std::string_view kLevelSuffix = "_CustomLevel";

// Which counter a request reads or counts.
enum class Counter { plays, likes };

Response bad(int status, const std::string& reason) { return Response::text(status, reason + "\n"); }

// Failures inside a handler carry the status to answer with as their code.
base::Error refusal(int status, std::string reason) { return {std::move(reason), status}; }
// A storage failure, on one line: 503 while a store cannot be reached, else 500.
base::Error storageFailure(const base::Error& error) {
    std::string line = error.message;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return {"storage error: " + line, storageFailureStatus(error.code)};
}
// The code is sent as the status unchanged, so an error passed here must come from refusal(),
// storageFailure() or another source that sets an HTTP status.
Response answer(const base::Error& error) {
    return withRetryAfter(bad(static_cast<int>(error.code), error.message));
}

// Names and messages may hold bytes that are not valid UTF-8; replace writes U+FFFD for them where
// the default handler would throw.
std::string dumpJson(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Text fields of a request: the query first, then an url-encoded or multipart body.
struct Fields {
    // Kept in order of arrival and may hold a name twice. get() returns the first, so the query
    // wins over the body: "?name=a" with a body of "name=b" gives "a".
    net::Fields text;
    // The request must therefore outlive these Fields.
    std::vector<forms::Part> files;  // views into the request body
    std::optional<std::string> get(const std::string& name) const {
        for (const auto& [k, v] : text)
            if (k == name) return v;
        return std::nullopt;
    }
};

// Collects the query and the body into one Fields. An empty body is fine and leaves the query
// alone; a malformed one is refused with 400 rather than read in part.
base::Result<Fields> readFields(const Request& request) {
    Fields out;
    out.text = request.query;
    if (request.body.empty()) return out;
    const std::string type = request.header("content-type");
    if (base::startsWithIgnoreCase(type, "multipart/")) {
        auto boundary = forms::multipartBoundary(type);
        if (!boundary) return refusal(400, "multipart form without a valid boundary");
        auto parts = forms::parseMultipart(request.body.text(), *boundary);
        if (!parts) return refusal(400, parts.error().message);
        for (auto& part : *parts) {
            // A part counts as a file when it has a file name. Everything in files therefore has
            // fileName set, which the upload handlers rely on when they dereference it.
            if (part.fileName)
                out.files.push_back(std::move(part));
            else
                out.text.emplace_back(part.name, std::string(part.data));
        }
        return out;
    }
    // Any content type other than multipart is read as a url-encoded form, including a missing
    // one.
    auto body = net::formDecode(request.body.text());
    if (!body) return refusal(400, "malformed url-encoded form");
    out.text.insert(out.text.end(), body->begin(), body->end());
    return out;
}

// A checked name, or the 400 that names the field it came in.
base::Result<void> checkField(const char* field, std::string_view name) {
    if (auto ok = checkName(name); !ok) return refusal(400, std::string(field) + ": " + ok.error().message);
    return {};
}

// The claim of a name by the signed-in account: fine when it is (or now is) the account's.
base::Result<void> ownedBy(const base::Result<Claim>& claim) {
    if (!claim) return storageFailure(claim.error());
    if (*claim == Claim::takenByOther) return refusal(403, "this name belongs to another account");
    return {};
}

// Holds the handlers' shared state: the dependencies and the cached game list. The handlers are
// const and keep what belongs to one request in local variables, since one instance serves them
// all.
class Backend {
public:
    // The store must not be null, as it is dereferenced here. A listLimit of 0 hands the cache no
    // limit at all.
    explicit Backend(BackendDeps deps)
        : deps_(std::move(deps)),
          list_(*deps_.store, deps_.listLimit ? std::optional<std::size_t>(deps_.listLimit) : std::nullopt) {}

    // The whole listing, from the cache; 304 when the client holds this very reply.
    Response allGames(const Request& request) const {
        auto list = list_.current();
        if (!list) return answer(storageFailure(list.error()));
        // A reference into what list holds, so list has to stay in scope until the reply is built.
        const CachedList& cached = **list;
        Response r = etagMatches(request.header("if-none-match"), cached.etag)
                         ? Response::text(304, "")
                         : Response::shared(200, "application/json", cached.body);
        // Added to the 304 as well as to the 200, so the client learns the tag of the copy it
        // keeps either way.
        r.headers.emplace_back("ETag", cached.etag);
        // Caches may keep it but must ask again each time: a publish changes it at any moment.
        r.headers.emplace_back("Cache-Control", "no-cache");
        return r;
    }

    // The qualified name is needed: a plain gamesPage would find this method and not the free
    // function.
    Response gamesPage(const Request& request) const { return server::gamesPage(request, *deps_.store, deps_.verifier); }

    // One account's games, in the same form as the whole list.
    Response ownerGames(const Request& request) const {
        const auto owner = request.queryValue("username");
        if (!owner || owner->empty()) return bad(400, "missing username");
        // Asks the store directly, not the cached list. When the store returns no games the reply
        // is an empty array, not an error.
        auto games = deps_.store->listGames(owner);
        if (!games) return answer(storageFailure(games.error()));
        nlohmann::json list = nlohmann::json::array();
        for (const auto& g : *games) list.push_back({{"gamename", g.gamename}, {"username", g.username}});
        return Response::json(200, dumpJson(list));
    }

    // Counts are sent as strings, not JSON numbers. For likes both "played" and "likes" carry the
    // like count: 7 likes of G give "played":"7", "likes":"7" and "gamename":"G".
    Response count(const Request& request, Counter counter) const {
        auto name = request.queryValue("gamename");
        if (!name) return bad(400, "missing gamename");
        if (auto ok = checkField("gamename", *name); !ok) return answer(ok.error());
        auto counts = deps_.store->counts(*name);
        if (!counts) return answer(storageFailure(counts.error()));
        if (counter == Counter::likes) {
            const std::string n = std::to_string(counts->likes);
            return Response::json(200, dumpJson({{"played", n}, {"likes", n}, {"gamename", *name}}));
        }
        return Response::json(200, dumpJson({{"played", std::to_string(counts->plays)}, {"gamename", *name}}));
    }

    // Adds one play or like without asking for a token. The name is looked up through
    // readFields(), so it may come in the query or in the body.
    Response increment(const Request& request, Counter counter) const {
        auto fields = readFields(request);
        if (!fields) return answer(fields.error());
        // The game's name travels in "username"; "score" is ignored so that one press counts one.
        auto name = fields->get("username");
        if (!name) return bad(400, "missing username (the game name)");
        if (auto ok = checkField("username", *name); !ok) return answer(ok.error());
        auto added = counter == Counter::likes ? deps_.store->addLike(*name) : deps_.store->addPlay(*name);
        if (!added) return answer(storageFailure(added.error()));
        // A name that passes the check but is not a listed game is answered with 404, apart from a
        // storage failure.
        if (*added == storage::Counted::notListed) return bad(404, "no such game");
        return Response::text(200, "ok\n");
    }

    // Lists a game under the signed-in account. All checks on the form come before publishGame(),
    // so a refused form changes no record.
    Response addGame(const Request& request) const {
        auto form = signedForm(request);
        if (!form) return answer(form.error());
        const auto& [who, fields] = *form;
        auto username = fields.get("username");
        auto name = fields.get("gamename");
        if (!username || !name) return bad(400, "missing username or gamename");
        if (auto ok = checkField("gamename", *name); !ok) return answer(ok.error());
        // The field is just compared, ignoring letter case. What is recorded is the e-mail from
        // the token, so the client's spelling does not reach the store.
        if (!base::equalsIgnoreCase(*username, who.email)) return bad(403, "username is not the signed-in account");
        // One call both claims and publishes: a name held by another account gives 403, a store
        // failure 500 or 503.
        if (auto ok = ownedBy(deps_.store->publishGame(*name, storage::Publisher{who.email, who.name})); !ok) return answer(ok.error());
        return Response::text(200, "ok\n");
    }

    // Stores a level's text as a file under the levels folder, after claiming the game's name
    // rather than the file's. Level and thumbnail of one game thus fall under one owner.
    Response uploadLevel(const Request& request) const {
        auto form = signedForm(request);
        if (!form) return answer(form.error());
        const auto& [who, fields] = *form;
        auto formName = fields.get("name");
        auto data = fields.get("data");
        if (!formName || !data) return bad(400, "missing name or data");
        if (!std::string_view(*formName).ends_with(kLevelSuffix)) return bad(400, "name must end in \"_CustomLevel\"");
        // "Maze_CustomLevel" gives the game "Maze" and the file "Maze_CustomLevel.txt". The bare
        // suffix gives an empty game name, which is left to checkField() below.
        const std::string game = formName->substr(0, formName->size() - kLevelSuffix.size());
        const std::string fileName = *formName + ".txt";
        if (auto ok = checkField("name", game); !ok) return answer(ok.error());
        // Checked apart from the game name because it is 16 characters longer, so passing one
        // check does not settle the other.
        if (auto ok = checkField("name", fileName); !ok) return answer(ok.error());
        // The e-mail as an init-capture: clang 14 cannot capture a structured binding.
        if (auto stored = store(kLevelsFolder, fileName, *data,
                                [&, &email = who.email] { return deps_.store->claimGame(game, email); });
            !stored)
            return answer(stored.error());
        return Response::text(200, "Level " + game + " stored\n");
    }

    Response uploadImage(const Request& request) const {
        auto form = signedForm(request);
        if (!form) return answer(form.error());
        const auto& [who, fields] = *form;
        const forms::Part* file = nullptr;
        // There is no break, so of several parts called "file" the last one is taken.
        for (const auto& part : fields.files)
            if (part.name == "file") file = &part;
        if (!file) return bad(400, "missing file part \"file\"");
        const std::string& fileName = *file->fileName;
        if (auto ok = checkField("file name", fileName); !ok) return answer(ok.error());
        // The size test refuses a bare ".png", which would leave no game name: "Maze.png" gives
        // "Maze".
        if (!std::string_view(fileName).ends_with(".png") || fileName.size() == 4)
            return bad(400, "file name must be G.png");
        const std::string game = fileName.substr(0, fileName.size() - 4);
        if (auto ok = checkField("file name", game); !ok) return answer(ok.error());
        if (auto stored = store(kImagesFolder, fileName, file->data,
                                [&, &email = who.email] { return deps_.store->claimGame(game, email); });
            !stored)
            return answer(stored.error());
        return Response::text(200, "Image " + game + " stored\n");
    }

    // Stores any file under the uploads folder. It calls authenticate() itself instead of
    // signedForm() because the body may be raw bytes, which must not be parsed as a form. The
    // claim is on the file name here, not on a game.
    Response uploadFile(const Request& request) const {
        auto who = authenticate(request);
        if (!who) return answer(who.error());
        std::string fileName;
        std::string_view bytes;
        Fields fields;
        if (base::startsWithIgnoreCase(request.header("content-type"), "multipart/")) {
            auto read = readFields(request);
            if (!read) return answer(read.error());
            fields = std::move(read).value();
            // The first file part is used whatever its field name, and further ones are ignored.
            // Without this check front() would be called on an empty vector.
            if (fields.files.empty()) return bad(400, "form without a file part");
            fileName = *fields.files.front().fileName;
            bytes = fields.files.front().data;
        } else {
            // A raw body: the file name may come as "name" in the query, else one is made up.
            fileName = request.queryValue("name").value_or(randomFileName());
            bytes = request.body.text();
        }
        if (auto ok = checkField("file name", fileName); !ok) return answer(ok.error());
        if (auto stored =
                store(kUploadsFolder, fileName, bytes, [&] { return deps_.store->claimUpload(fileName, who->email); });
            !stored)
            return answer(stored.error());
        // Encoded so that the path can be requested as it stands; serveFile() decodes it again.
        return Response::text(200, "stored /Levels/" + net::percentEncode(fileName) + "\n");
    }

    // GET prefix + name: serves folder / name. suffix, when not empty, is required of the name.
    Response serveFile(const Request& request, std::string_view prefix, const char* folder, std::string_view suffix,
                       const std::string& contentType) const {
        // Decoding comes before the check because the decoded name is what goes into the blob
        // name: a "%2F" must be judged as the slash it becomes. The path is known to start with
        // prefix, as the route matched on it.
        auto name = net::percentDecode(std::string_view(request.path).substr(prefix.size()));
        if (!name) return bad(400, "malformed path");
        if (auto ok = checkField("file name", *name); !ok) return answer(ok.error());
        // A name with the wrong ending gets the same 404 as a file that does not exist, before the
        // blobs are asked.
        if (!suffix.empty() && !std::string_view(*name).ends_with(suffix)) return bad(404, "not found");
        auto blob = deps_.blobs->open(std::string(folder) + "/" + *name);
        if (!blob) return answer(storageFailure(blob.error()));
        // open() has two ways to give nothing: an error, answered above as a storage failure, and
        // an empty result for a name that has no blob.
        if (!*blob) return bad(404, "not found");
        // A name's file can be replaced (a game published again): caches keep it briefly and ask
        // again by its tag, which changes with every replacement.
        const std::string etag = (*blob)->version.empty() ? std::string() : strongEtag((*blob)->version);
        // A blob without a version has no tag, so it is sent in full each time.
        if (!etag.empty() && etagMatches(request.header("if-none-match"), etag)) {
            Response r = Response::text(304, "");
            r.headers.emplace_back("ETag", etag);
            r.headers.emplace_back("Cache-Control", "public, max-age=60");
            return r;
        }
        // An empty contentType leaves the choice to the blob's own type, as for "/Levels/", where
        // files of any kind are kept.
        Response r = Response::withFile(200, contentType.empty() ? (*blob)->contentType : contentType,
                                        std::move((*blob)->body));
        if (!etag.empty()) r.headers.emplace_back("ETag", etag);
        r.headers.emplace_back("Cache-Control", "public, max-age=60");
        // Tells browsers to keep to the declared type, since the content was uploaded by users and
        // may look like something else.
        r.headers.emplace_back("X-Content-Type-Options", "nosniff");
        return r;
    }

    // Mints an ID token for whatever e-mail is asked for. It uses devIssuer without a null check,
    // which holds because the route is added only when there is one.
    Response devToken(const Request& request) const {
        if (!request.fromLoopback) return bad(403, "dev tokens are given to loopback clients only");
        // The client's address alone is not enough: a web page whose own DNS name points at this
        // machine also arrives over loopback, but with that name in Host.
        if (!isLoopbackHostFor(request.header("host"), portOfBaseUrl(deps_.baseUrl ? deps_.baseUrl() : "")))
            return bad(421, "dev tokens are given under the server's loopback names only");
        auto fields = readFields(request);
        if (!fields) return answer(fields.error());
        const std::string email = fields->get("email").value_or("");
        std::string name = fields->get("name").value_or("");
        // empty() has to come first, as front() and back() are undefined on an empty string. "a@b"
        // passes, while "@b" and "a@" do not.
        if (email.empty() || email.size() > 254 || email.find('@') == std::string::npos || email.front() == '@' ||
            email.back() == '@')
            return bad(400, "email is not an e-mail address");
        // The cast matters where char is signed: bytes of UTF-8 letters would be negative there
        // and count as control characters. Spaces are refused here but allowed in the display name
        // below.
        for (char c : email)
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return bad(400, "email is not an e-mail address");
        if (name.size() > 256) return bad(400, "name is too long");
        for (char c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return bad(400, "name contains a control character");
        // Falls back to the part before the "@": "ann@host" becomes "ann". The e-mail check above
        // guarantees that this part is not empty.
        if (name.empty()) name = email.substr(0, email.find('@'));
        const std::string nonce = fields->get("nonce").value_or("");
        if (nonce.size() > 512) return bad(400, "nonce is too long");
        // The token lasts an hour: minted at 1000, it expires at 4600. mint() reports failure as
        // an empty string, not as an error.
        const std::string token = deps_.devIssuer->mint(email, name, now(), 3600, nonce);
        if (token.empty()) return answer(storageFailure({"cannot sign a token"}));
        return Response::json(200, dumpJson({{"idToken", token}, {"email", email}, {"displayName", name}}));
    }

private:
    std::int64_t now() const { return deps_.nowSeconds ? deps_.nowSeconds() : base::unixSeconds(); }

    // The verified sender of a request and its fields; a 401 comes before the fields are read.
    struct SignedForm {
        // fields may view the request body, so a SignedForm must not be kept longer than its
        // request.
        Identity who;
        Fields fields;
    };
    base::Result<SignedForm> signedForm(const Request& request) const {
        auto who = authenticate(request);
        if (!who) return who.error();
        auto fields = readFields(request);
        if (!fields) return fields.error();
        return SignedForm{std::move(who).value(), std::move(fields).value()};
    }

    // The verified identity of the request's sender, or the 401 to answer.
    base::Result<Identity> authenticate(const Request& request) const {
        // Without a verifier, publishing and uploads answer 401, while listings, counts and stored
        // files go on working.
        if (!deps_.verifier)
            return refusal(401, "this server verifies no ID tokens (start it with --jwks or --dev-issuer)");
        auto who = deps_.verifier->verify(request);
        if (!who) return refusal(401, who.error().message);
        return who;
    }

    // Replaces folder / fileName with bytes once claim() has given the name to the sender (403 when
    // it is another account's), within the bound on stored bytes (507 beyond it). The room comes
    // first: an upload refused for want of it writes nothing, not even the claim, which would
    // otherwise keep the name from everyone else.
    template <class ClaimName>
    base::Result<void> store(const char* folder, const std::string& fileName, std::string_view bytes,
                             ClaimName claim) const {
        // Room is needed for the full new size even when a file is replaced, because the old bytes
        // are released only at the end.
        auto room = deps_.storedBytes->reserve(bytes.size());
        if (!room) return room.error();
        // A claim that succeeded is not undone if put() fails below; the account holds the name
        // and can upload again.
        if (auto ok = ownedBy(claim()); !ok) return ok.error();
        auto replaced = deps_.blobs->put(std::string(folder) + "/" + fileName, bytes, "");
        if (!replaced) return storageFailure(replaced.error());
        // Reached only after put() has succeeded, so a refused claim or a failed write returns
        // with the reservation not kept.
        room->keep();
        // Gives back what the replaced file took: 500 bytes over an old file of 300 reserve 500
        // and release 300, so the total grows by 200.
        deps_.storedBytes->release(*replaced);
        return {};
    }

    // One generator per thread, because the engine changes state on each call and has no lock. The
    // 64-bit value is written as 16 hex digits, lowest first: 0x2f gives "f2" and then 14 zeros.
    static std::string randomFileName() {
        static thread_local std::mt19937_64 rng{std::random_device{}()};
        static constexpr char kHex[] = "0123456789abcdef";
        std::string name = "upload-";
        std::uint64_t v = rng();
        for (int i = 0; i < 16; ++i, v >>= 4) name.push_back(kHex[v & 15]);
        return name + ".bin";
    }

    // Must stay declared before list_, whose initializer reads deps_.
    BackendDeps deps_;
    mutable GameListCache list_;  // thread-safe; mutable as handlers are const
};

}  // namespace

// Makes the upload folders where they are missing and returns the total size of the blobs already
// in them: files of 100 and 250 bytes give 350. The first folder that cannot be made or listed
// ends it with an error, so a partial total is not returned.
base::Result<std::uint64_t> prepareBackendFolders(const fs::path& dataDir, storage::Blobs& blobs) {
    std::uint64_t stored = 0;
    for (const char* folder : {kImagesFolder, kLevelsFolder, kUploadsFolder}) {
        std::error_code ec;
        fs::create_directories(dataDir / folder, ec);
        if (ec) return base::Error{"cannot make folder \"" + std::string(folder) + "\": " + ec.message()};
        // The slash ends the folder's name, so a name like "images2/a.png" does not match
        // "images/".
        const std::string prefix = std::string(folder) + "/";
        auto listed = blobs.list(prefix);
        if (!listed) return base::Error{"cannot list folder \"" + std::string(folder) + "\": " + listed.error().message};
        for (const auto& blob : *listed) stored += blob.size;
    }
    return stored;
}

std::vector<storage::SweepJob> backendSweepJobs() {
    std::vector<storage::SweepJob> jobs;
    // A new upload folder has to be added here and in prepareBackendFolders(), which spell out the
    // same list separately.
    for (const char* folder : {kImagesFolder, kLevelsFolder, kUploadsFolder}) jobs.push_back({std::string(folder) + "/", {}});
    return jobs;
}

void registerBackendRoutes(Router& router, const BackendDeps& deps) {
    // Each handler that captures b shares ownership, so the Backend lives as long as the router
    // keeps one of them. deps is copied, but the objects it points to are not, and they must
    // outlive the handlers.
    auto b = std::make_shared<Backend>(deps);
    // Touches neither the store nor the verifier, so it answers even while storage cannot be
    // reached.
    router.add("GET", "/healthz", 0, [](const Request&) { return Response::text(200, "ok\n"); });
    router.add("GET", "/api/checkgames", 0, [b](const Request& r) { return b->allGames(r); });
    router.add("GET", "/api/games", 0, [b](const Request& r) { return b->gamesPage(r); });
    router.add("GET", "/api/checkgames2", 0, [b](const Request& r) { return b->ownerGames(r); });
    router.add("GET", "/api/checkscorepergame", 0, [b](const Request& r) { return b->count(r, Counter::plays); });
    router.add("GET", "/api/checklikespergame", 0, [b](const Request& r) { return b->count(r, Counter::likes); });
    router.add("POST", "/api/addgame", kFormLimit, [b](const Request& r) { return b->addGame(r); });
    router.add("POST", "/api/addscore", kFormLimit, [b](const Request& r) { return b->increment(r, Counter::plays); });
    router.add("POST", "/api/addlikes", kFormLimit, [b](const Request& r) { return b->increment(r, Counter::likes); });
    router.add("POST", "/upload.php", kLevelDocumentLimit, [b](const Request& r) { return b->uploadLevel(r); });
    router.add("POST", "/uploadimage.php", kThumbnailLimit, [b](const Request& r) { return b->uploadImage(r); });
    router.add("POST", "/uploadfile.php", kLevelDocumentLimit, [b](const Request& r) { return b->uploadFile(r); });
    router.addPrefix("GET", "/images/", 0,
                     [b](const Request& r) { return b->serveFile(r, "/images/", kImagesFolder, ".png", "image/png"); });
    router.addPrefix("GET", "/levels/", 0, [b](const Request& r) {
        return b->serveFile(r, "/levels/", kLevelsFolder, ".txt", "text/plain; charset=utf-8");
    });
    // Differs from "/levels/" above by letter case alone: this one serves the uploads folder, that
    // one the level texts. Matching must therefore stay case-sensitive.
    router.addPrefix("GET", "/Levels/", 0,
                     [b](const Request& r) { return b->serveFile(r, "/Levels/", kUploadsFolder, "", ""); });
    if (deps.devIssuer)
        router.add("POST", "/dev/token", kFormLimit, [b](const Request& r) { return b->devToken(r); });
}

}  // namespace server
