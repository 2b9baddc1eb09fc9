/*
 * Decides whether a Host header names this machine's loopback on one port, and takes the port out
 * of a base address. The two fit together: portOfBaseUrl gives 0 for an address it cannot use, and
 * isLoopbackHostFor refuses port 0.
 */
#include "server/loopback_host.h"

#include "base/ascii.h"

namespace server {

bool isLoopbackHostFor(std::string_view host, std::uint16_t port) {
    if (port == 0) return false;
    const std::string suffix = ":" + std::to_string(port);
    if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) return false;
    const std::string_view name = host.substr(0, host.size() - suffix.size());
    if (name == "127.0.0.1" || name == "[::1]") return true;
    return base::equalsIgnoreCase(name, "localhost");
}

std::uint16_t portOfBaseUrl(std::string_view baseUrl) {
    const std::size_t colon = baseUrl.rfind(':');
    if (colon == std::string_view::npos) return 0;
    const std::string_view digits = baseUrl.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    const unsigned long port = std::stoul(std::string(digits));
    return port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

}  // namespace server
