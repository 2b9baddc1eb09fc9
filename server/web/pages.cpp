/*
 * Builds complete HTML documents by joining strings. Each page function calls head(), which writes
 * everything up to the opening of the main element, adds its own content, and ends with foot(),
 * which closes what head() opened, so the two must stay paired. Views carry raw text: URL parts
 * are percent-encoded first and HTML-escaped last, at the point of writing. The stylesheet and
 * script are constant strings served under their own paths, and they depend on the class names and
 * data attributes written by the page functions.
 */
#include "server/web/pages.h"

#include "server/web/html.h"

namespace server::web {
namespace {

// Gives a path without the host, percent-encoded but not yet HTML-escaped. Links in the page use
// it as it is after escaping, while head() puts the public address before it.
std::string gameUrl(const std::string& name) { return "/games/" + urlPart(name); }
// The extension is added before encoding, which leaves the dot alone: "My Game" becomes
// /images/My%20Game.png.
std::string pictureUrl(const std::string& name) { return "/images/" + urlPart(name + ".png"); }

// Only exactly 1 takes the singular, so the results read "0 plays", "1 play", "2 plays".
std::string count(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Fields hold raw text. head() does the escaping, so a caller that escaped them first would show
// character references to the reader.
struct Head {
    std::string title;
    std::string description;
    std::string path;     // of the page, for its canonical address
    std::string picture;  // path of the preview picture; empty: none
};

// The title and description are escaped once here and reused in the title element, the meta tags
// and the preview tags, where they stand inside double-quoted attributes.
std::string head(const Site& site, const Head& h) {
    const std::string title = escapeHtml(h.title);
    const std::string description = escapeHtml(h.description);
    // The public address has no trailing slash and path starts with one, so plain joining gives a
    // single slash between them. With an empty public address the result is only a path.
    const std::string url = escapeHtml(site.publicUrl + h.path);
    std::string out =
        "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" + title + "</title>\n"
        "<meta name=\"description\" content=\"" + description + "\">\n"
        "<link rel=\"canonical\" href=\"" + url + "\">\n"
        "<link rel=\"stylesheet\" href=\"" + std::string(kStylesheetPath) + "\">\n"
        "<meta property=\"og:site_name\" content=\"Plovik\">\n"
        "<meta property=\"og:type\" content=\"website\">\n"
        "<meta property=\"og:title\" content=\"" + title + "\">\n"
        "<meta property=\"og:description\" content=\"" + description + "\">\n"
        "<meta property=\"og:url\" content=\"" + url + "\">\n";
    // The picture decides the kind of preview card: with one, the large-image card and its image
    // tags are written; without one, the plain summary card, so no tag points at an empty address.
    if (!h.picture.empty()) {
        const std::string picture = escapeHtml(site.publicUrl + h.picture);
        out += "<meta property=\"og:image\" content=\"" + picture + "\">\n"
               "<meta property=\"og:image:alt\" content=\"" + title + "\">\n"
               "<meta name=\"twitter:card\" content=\"summary_large_image\">\n"
               "<meta name=\"twitter:image\" content=\"" + picture + "\">\n";
    } else {
        out += "<meta name=\"twitter:card\" content=\"summary\">\n";
    }
    out += "<meta name=\"twitter:title\" content=\"" + title + "\">\n"
           "<meta name=\"twitter:description\" content=\"" + description + "\">\n"
           "<script src=\"" + std::string(kScriptPath) + "\" defer></script>\n"
           "</head>\n<body>\n"
           "<header><a class=\"brand\" href=\"/\">Plovik</a>"
           "<form class=\"search\" action=\"/\" method=\"get\" role=\"search\">"
           "<label for=\"q\" class=\"hidden\">Search games</label>"
           "<input id=\"q\" name=\"q\" type=\"search\" maxlength=\"128\" placeholder=\"Search games\">"
           "<button type=\"submit\">Search</button></form></header>\n<main>\n";
    return out;
}

std::string foot(const Site& site) {
    // An empty store address falls back to the server's own page; gamePage() makes the same choice
    // for its button, so change both together.
    const std::string getApp = site.getAppUrl.empty() ? std::string("/get") : site.getAppUrl;
    return "</main>\n<footer><p>Games made and shared by players in "
           "<a href=\"" + escapeHtml(getApp) + "\">Plovik</a>.</p></footer>\n</body>\n</html>\n";
}

// The name is written three ways: percent-encoded in the link and the picture address, and
// HTML-escaped as the alternative text and the caption. The fixed width and height give the
// browser the 9:16 shape before the lazily loaded picture arrives, so the grid does not jump.
std::string tile(const Tile& t) {
    const std::string name = escapeHtml(t.name);
    return "<li class=\"tile\"><a href=\"" + escapeHtml(gameUrl(t.name)) + "\">"
           "<img src=\"" + escapeHtml(pictureUrl(t.name)) + "\" alt=\"" + name +
           "\" width=\"288\" height=\"512\" loading=\"lazy\">"
           "<span class=\"name\">" + name + "</span></a>"
           "<span class=\"numbers\"><span>" + count(t.plays, "play", "plays") + "</span> <span>" +
           count(t.likes, "like", "likes") + "</span></span></li>\n";
}

}  // namespace

std::string frontPage(const Site& site, const ListView& view) {
    std::string out;
    // A search takes precedence over the paging fields for the title and heading. Its page names
    // "/" as canonical address, as the listing pages do, and has no preview picture.
    if (view.query) {
        // The query goes to head() raw because head() escapes it; the heading below is written
        // directly and must escape it itself. The byte escapes around it are the UTF-8 curly
        // quotes.
        out = head(site, {"Plovik games named like " + *view.query, "Games made by players in Plovik.", "/", ""});
        out += "<h1>Games named like \xE2\x80\x9C" + escapeHtml(*view.query) + "\xE2\x80\x9D</h1>\n";
    } else {
        // The first tile lends its picture to the preview. The empty check must come first, as
        // front() on an empty vector is undefined.
        out = head(site, {"Plovik: games made by players",
                          "Small 3D games made and shared by players in Plovik: play counts, likes, newest first.",
                          "/", view.tiles.empty() ? "" : pictureUrl(view.tiles.front().name)});
        // A cursor to newer games means this is not the first page, hence the other heading.
        out += view.newer ? "<h1>Older games</h1>\n" : "<h1>Newest games</h1>\n";
    }
    if (view.tiles.empty()) {
        out += view.query ? "<p class=\"empty\">No game has that in its name.</p>\n"
                          : "<p class=\"empty\">No games here yet.</p>\n";
    } else {
        out += "<ul class=\"tiles\">\n";
        for (const Tile& t : view.tiles) out += tile(t);
        out += "</ul>\n";
    }
    // With neither cursor, as on a search or a listing that fits one page, the navigation is left
    // out. The newer cursor travels as "before" and the older one as "after"; the front route
    // reads the same two parameter names.
    if (view.newer || view.older) {
        out += "<nav class=\"pages\" aria-label=\"More games\">";
        if (view.newer) out += "<a rel=\"prev\" href=\"/?before=" + escapeHtml(urlPart(*view.newer)) + "\">Newer</a>";
        if (view.older) out += "<a rel=\"next\" href=\"/?after=" + escapeHtml(urlPart(*view.older)) + "\">Older</a>";
        out += "</nav>\n";
    }
    return out + foot(site);
}

std::string gamePage(const Site& site, const GameView& game) {
    // Stays raw, like the name inside the description: head() escapes the description, and the
    // author line below escapes this value again for its own place.
    const std::string author = game.author.empty() ? std::string("a Plovik player") : game.author;
    const std::string name = escapeHtml(game.name);
    // Plain text for the description, for example "1 play, 3 likes". The visible counts are built
    // separately because the like count needs an element of its own.
    const std::string numbers = count(game.plays, "play", "plays") + ", " + count(game.likes, "like", "likes");
    std::string out = head(site, {game.name + " on Plovik", game.name + ", a game by " + author + " in Plovik: " + numbers + ".",
                                  gameUrl(game.name), pictureUrl(game.name)});
    const std::string getApp = site.getAppUrl.empty() ? std::string("/get") : site.getAppUrl;
    // The script relies on this markup. It finds the button by its class and data-game, whose
    // escaped value the browser turns back into the raw name, and it replaces the whole text of
    // the data-likes element with the number plus one. That element must therefore hold the bare
    // number, with the word "like" or "likes" outside it.
    out += "<article class=\"game\">\n"
           "<img class=\"picture\" src=\"" + escapeHtml(pictureUrl(game.name)) + "\" alt=\"" + name +
           "\" width=\"288\" height=\"512\">\n"
           "<div class=\"about\">\n<h1>" + name + "</h1>\n"
           "<p class=\"author\">by " + escapeHtml(author) + "</p>\n"
           "<p class=\"numbers\"><span>" + count(game.plays, "play", "plays") + "</span> "
           "<span><span class=\"likes\" data-likes>" + std::to_string(game.likes) + "</span> " +
           (game.likes == 1 ? "like" : "likes") + "</span></p>\n"
           "<p class=\"actions\">"
           "<button type=\"button\" class=\"like\" data-game=\"" + name + "\">Like</button> "
           "<a class=\"open\" href=\"plovik://game/" + escapeHtml(urlPart(game.name)) + "\">Open in Plovik</a> "
           "<a class=\"get\" href=\"" + escapeHtml(getApp) + "\">Get Plovik</a></p>\n"
           "</div>\n</article>\n";
    return out + foot(site);
}

// Does not repeat the requested name, so one text serves every missing game. Only the body is made
// here; the 404 status is set by the route.
std::string notFoundPage(const Site& site) {
    return head(site, {"No such game on Plovik", "This game is not (or no longer) published in Plovik.", "/", ""}) +
           "<h1>No such game</h1>\n<p class=\"empty\">It may have been renamed or never published. "
           "<a href=\"/\">See the newest games</a>.</p>\n" +
           foot(site);
}

std::string getAppPage(const Site& site) {
    // In the text below, the escape \x9C is directly followed by "Open". That works because O is
    // not a hexadecimal digit; a word starting with A to F there would be read as part of the
    // escape, and the literal would have to be split.
    return head(site, {"Get Plovik", "Plovik: make small 3D games from ready-made pieces and share them.", "/get", ""}) +
           "<h1>Get Plovik</h1>\n<p>Plovik is an app for making small 3D games from ready-made pieces, "
           "publishing them with a picture and playing what others made. It runs on Debian 12: "
           "ask whoever shared a game with you for a copy, then start it with <code>scripts/run</code>.</p>\n"
           "<p>With the app installed, the \xE2\x80\x9COpen in Plovik\xE2\x80\x9D link of a game opens it there.</p>\n" +
           foot(site);
}

const std::string& stylesheet() {
    // Built on the first call, which C++ makes safe between threads, and then unchanged, so the
    // reference stays valid until the program ends. The raw string stops at the first closing
    // parenthesis followed by a double quote, so the CSS must not contain that pair.
    static const std::string css = R"(*{box-sizing:border-box}
body{margin:0;font:16px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;color:#1d2430;background:#f4f6fa}
a{color:#1f5fd1}
header{display:flex;flex-wrap:wrap;gap:8px 16px;align-items:center;justify-content:space-between;padding:10px 16px;background:#fff;border-bottom:1px solid #dde2ea}
.brand{font-weight:700;font-size:22px;text-decoration:none;color:#1d2430}
.search{display:flex;gap:6px;flex:1 1 220px;max-width:420px}
.search input{flex:1;min-width:0;padding:8px 10px;border:1px solid #c5ccd8;border-radius:8px;font:inherit}
button,.open,.get{font:inherit;padding:8px 14px;border-radius:8px;border:1px solid #1f5fd1;background:#1f5fd1;color:#fff;text-decoration:none;cursor:pointer;display:inline-block}
.get{background:#fff;color:#1f5fd1}
button[disabled]{background:#8aa6d8;border-color:#8aa6d8;cursor:default}
main{max-width:1100px;margin:0 auto;padding:16px}
h1{font-size:24px;margin:8px 0 16px}
.hidden{position:absolute;left:-10000px}
.tiles{list-style:none;margin:0;padding:0;display:grid;gap:14px;grid-template-columns:repeat(auto-fill,minmax(150px,1fr))}
.tile{background:#fff;border-radius:12px;overflow:hidden;box-shadow:0 1px 3px rgba(0,0,0,.12)}
.tile a{display:block;text-decoration:none;color:inherit}
.tile img,.picture{display:block;width:100%;height:auto;aspect-ratio:9/16;object-fit:cover;background:#dfe4ec}
.tile .name{display:block;padding:8px 10px 0;font-weight:600;overflow-wrap:anywhere}
.numbers{display:flex;gap:12px;padding:4px 10px 10px;color:#5b6577;font-size:14px}
.game{display:grid;gap:20px;grid-template-columns:minmax(0,320px) 1fr;align-items:start}
.game .picture{border-radius:12px}
.game h1{overflow-wrap:anywhere}
.game .numbers{padding:0;font-size:16px}
.actions{display:flex;flex-wrap:wrap;gap:10px}
.pages{display:flex;justify-content:space-between;gap:12px;margin:20px 0}
.pages a[rel=next]{margin-left:auto}
.empty{color:#5b6577}
footer{color:#5b6577;text-align:center;padding:24px 16px}
@media (max-width:560px){.game{grid-template-columns:1fr}.game .picture{max-width:200px;margin:0 auto}main{padding:12px}}
)";
    return css;
}

const std::string& script() {
    // The button is disabled before the request goes out, so a second click cannot send another
    // like while one is pending. The mark in local storage is written only after a successful
    // reply; a failure enables the button again. Storage access sits in try blocks because a
    // browser may refuse it, and the like must still work then.
    static const std::string js = R"('use strict';
// The Like button of a game page: one like per browser (remembered in local storage), sent to
// the backend's like route, the count updated in place.
document.addEventListener('DOMContentLoaded', function () {
  document.querySelectorAll('button.like[data-game]').forEach(function (button) {
    var game = button.getAttribute('data-game');
    var key = 'plovik-liked:' + game;
    var liked = function () { button.disabled = true; button.textContent = 'Liked'; };
    try { if (localStorage.getItem(key)) liked(); } catch (e) {}
    button.addEventListener('click', function () {
      if (button.disabled) return;
      button.disabled = true;
      fetch('/api/addlikes', {
        method: 'POST',
        headers: {'Content-Type': 'application/x-www-form-urlencoded'},
        body: 'username=' + encodeURIComponent(game)
      }).then(function (reply) {
        if (!reply.ok) throw new Error(String(reply.status));
        try { localStorage.setItem(key, '1'); } catch (e) {}
        var count = document.querySelector('[data-likes]');
        if (count) count.textContent = String(parseInt(count.textContent, 10) + 1);
        liked();
      }).catch(function () { button.disabled = false; button.textContent = 'Like (try again)'; });
    });
  });
});
)";
    return js;
}

}  // namespace server::web
