#include "app/app_link.h"

#include "level/data_folder.h"
#include "net/url_encoding.h"

namespace app {

bool isAppLink(std::string_view argument) { return argument.starts_with(kLinkScheme); }

base::Result<std::string> gameOfLink(std::string_view link) {
    constexpr std::string_view kGame = "plovik://game/";
    if (!link.starts_with(kGame)) return base::Error{"This link does not name a game."};
    std::string_view encoded = link.substr(kGame.size());
    // A browser may add a trailing slash, a query or a fragment; none is part of the name.
    encoded = encoded.substr(0, encoded.find_first_of("?#"));
    if (encoded.ends_with('/')) encoded.remove_suffix(1);
    const auto name = net::percentDecode(encoded);
    if (!name || name->empty() || !level::isSafeGameName(*name))
        return base::Error{"This link names no game Plovik can open."};
    return *name;
}

}  // namespace app
