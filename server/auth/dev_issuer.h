#pragma once
// The server's own ID-token issuer for the embedded backend and tests. It keeps one RSA key pair in
// the data folder ("dev_issuer_key.pem", mode 0600; made on first start) or in a file it is given,
// and mints RS256 ID tokens shaped like Google's. The private key never leaves this object except into that file.
// Thread-safe after creation.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace server::auth {

inline constexpr const char* kDevIssuer = "https://plovik-dev-issuer.invalid";
inline constexpr const char* kDevIssuerKeyFile = "dev_issuer_key.pem";

class DevIssuer {
public:
    // Loads the key from dataDir, or makes and stores a new one.
    static base::Result<std::unique_ptr<DevIssuer>> openOrCreate(const std::filesystem::path& dataDir,
                                                                 std::string issuer, std::string audience);
    // Loads the key from file (mode 0600), or makes it when missing. Instances given one file
    // (plovik-server --issuer-key) sign and verify with one key, even when they start together.
    static base::Result<std::unique_ptr<DevIssuer>> openKeyFile(const std::filesystem::path& file,
                                                                std::string issuer, std::string audience);
    // Where a key is kept other than a file (the records that servers share): load() gives the key
    // kept, if any; keep(pem) keeps a newly made key unless another was kept first, and gives the
    // key kept. Either may fail (the store cannot be reached), and so does opening then.
    struct KeyKeeping {
        std::function<base::Result<std::optional<std::string>>()> load;
        std::function<base::Result<std::string>(const std::string& pem)> keep;
    };
    // Loads the key kept there, or makes one and keeps it: of servers that start together, all
    // end up with the first key kept.
    static base::Result<std::unique_ptr<DevIssuer>> openKept(const KeyKeeping& keeping, std::string issuer,
                                                             std::string audience);
    ~DevIssuer();
    DevIssuer(const DevIssuer&) = delete;
    DevIssuer& operator=(const DevIssuer&) = delete;

    const std::string& issuer() const { return issuer_; }
    const std::string& audience() const { return audience_; }
    // A JWKS document holding the public key, for a JwtVerifier.
    std::string publicJwks() const;
    // A signed ID token for email, valid for lifetimeSeconds from nowSeconds, carrying nonce when
    // one is given (the sign-in that asked for it checks it). Empty on failure.
    std::string mint(const std::string& email, const std::string& displayName, std::int64_t nowSeconds,
                     std::int64_t lifetimeSeconds, const std::string& nonce = {}) const;
    // Same, for any claims (tests make expired or foreign-audience tokens with it).
    std::string signClaims(const std::string& claimsJson) const;

private:
    struct Impl;
    static base::Result<std::unique_ptr<DevIssuer>> fromPem(const std::string& pem, const std::string& where,
                                                            std::string issuer, std::string audience);

public:
    // Only DevIssuer can make a Key, so only openOrCreate() constructs one (through make_unique).
    class Key {
        friend class DevIssuer;
        Key() = default;
    };
    DevIssuer(Key, std::unique_ptr<Impl> impl, std::string issuer, std::string audience);

private:
    std::unique_ptr<Impl> impl_;
    std::string issuer_;
    std::string audience_;
};

}  // namespace server::auth
