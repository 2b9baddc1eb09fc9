#pragma once
// Who a cloud write is made for, as the owner rules see it.
//
// With signed-in writes every object and database leaf remembers the account that first wrote it
// (its owner); only that account changes or removes it afterwards. A thing written while writes
// were open has no owner, and the next signed-in writer takes it. Open writes (loopback servers,
// tests) apply no owner rules at all.
#include <optional>
#include <string>

#include "base/result.h"

namespace server::cloud {

inline constexpr long kNotOwnerStatus = 403;  // the Error code of a write the owner rules refuse

struct Writer {
    // The owner key of the signed-in account (its e-mail, lower-cased); nullopt for open writes.
    std::optional<std::string> owner;

    static Writer anyone() { return Writer{}; }
    static Writer account(std::string ownerKey) { return Writer{std::move(ownerKey)}; }

    // Whether this writer may change a thing whose stored owner is storedOwner ("" for none).
    bool mayChange(const std::string& storedOwner) const {
        return !owner || storedOwner.empty() || storedOwner == *owner;
    }
    // The owner to store with what this writer writes.
    std::string ownerToStore() const { return owner.value_or(std::string()); }
};

inline base::Error notOwner() { return base::Error{"Permission denied.", kNotOwnerStatus}; }

}  // namespace server::cloud
