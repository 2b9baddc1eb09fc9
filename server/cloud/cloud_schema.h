#pragma once
// The schema of the cloud database file ("cloud.sqlite"), as migrations for storage::Sqlite:
// entry i moves the schema from version i to i + 1. Never edit an entry that has shipped; append.
#include <span>

namespace server::cloud {

std::span<const char* const> cloudSchemaMigrations();

}  // namespace server::cloud
