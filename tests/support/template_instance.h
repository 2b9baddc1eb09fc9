#pragma once
// A template's instance made through the catalogue as a level rebuild makes it (its location
// looked up, then instantiated), the fixture's frames running until each answer is in.
#include <string>

#include "platform/asset_catalogue.h"
#include "tests/support/engine_fixture.h"

namespace testsupport {

inline engine::GameObject& instantiateTemplate(EngineFixture& fx, platform::assets::AssetCatalogue& catalogue,
                                               const std::string& key) {
    auto located = catalogue.loadResourceLocations(key);
    EXPECT_TRUE(fx.runUntil([&] { return located.isDone(); })) << key;
    auto made = catalogue.instantiateAsync(located.result().value().at(0));
    EXPECT_TRUE(fx.runUntil([&] { return made.isDone(); })) << key;
    return *made.result().value().get();
}

}  // namespace testsupport
