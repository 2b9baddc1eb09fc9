#pragma once
// The Host check of services that answer on loopback only (the app's embedded backend, the dev
// issuer's pages): a page from some web site whose name the attacker points at 127.0.0.1 (DNS
// rebinding) reaches the port, but its requests name that site in Host, so they are refused.
// Pure; any thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// True when host (a Host header) is "127.0.0.1:PORT", "localhost:PORT" or "[::1]:PORT" for this
// port ("localhost" in any case); false for port 0.
bool isLoopbackHostFor(std::string_view host, std::uint16_t port);

// The port of a base address such as "http://127.0.0.1:8080" (Server::baseUrl), or 0.
std::uint16_t portOfBaseUrl(std::string_view baseUrl);

}  // namespace server
