#pragma once
// The editor screen as the app builds it, against a real plovik-server with its dev issuer, with the
// scripted sign-in, the backend's cloud authentication and the cloud store; the profile screen
// beside it. Manual clock: the save chain's waits pass in frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content/screens/editor_screen.h"
#include "content/screens/profile_screen.h"
#include "editor/components/ui_manager.h"
#include "platform/cloud.h"
#include "platform/engine/files.h"
#include "platform/engine/event_system.h"
#include "platform/sign_in.h"
#include "tests/support/app_parts.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

namespace publish_test {

class PublishTest : public ::testing::Test, protected testsupport::AppParts {
protected:
    // The backend's options; a fixture for one kind of backend changes them.
    virtual server::ServerOptions backendOptions() const {
        server::ServerOptions o;
        o.devIssuer = true;
        return o;
    }
    void SetUp() override {
        const server::ServerOptions o = backendOptions();
        backend = std::make_unique<testsupport::TestServer>(o);
        settings = engine::Settings::buildDefaults();
        settings.backendHost = backend->baseUrl();
        fx.screenSize = {576, 1024};  // the reference size, where the editor's controls lie apart
        fx.create(settings);
        http = std::make_unique<engine::HttpClient>(fx.engine->mainThread(), fx.log);
        cloud = std::make_unique<platform::cloud::CloudStore>(platform::cloud::CloudConfig::fromSettings(settings),
                                                               fx.engine->mainThread(), fx.log);
        session.addTokenListener([this](const std::string& t) { cloud->setIdToken(t); });
        provider = std::make_unique<platform::sign_in::ScriptedSignIn>(*fx.engine, *http, session,
                                                                       settings.effectiveOauthDiscoveryUrl());
        cloudAuth = std::make_unique<platform::sign_in::BackendCloudAuth>(*http, settings.backendHost, session);
        wire(*fx.engine, fx.dataDir);
        services->http = http.get();
        services->cloud = cloud.get();
        services->signInProvider = provider.get();
        services->cloudAuth = cloudAuth.get();
        services->session = &session;
        fx.screens.add(content::kEditorScreen, [this](engine::Scene& s) { content::buildEditorScreen(s, *services); });
        fx.screens.add(content::kProfileScreen, [this](engine::Scene& s) { content::buildProfileScreen(s, *services); });
        fx.engine->loadScreenNow(content::kEditorScreen);
        fx.frames(1);
    }
    // Services that hand work to the engine's queue go first, then the engine with its screen.
    void TearDown() override {
        provider.reset();
        cloudAuth.reset();
        cloud.reset();
        http.reset();
        fx.engine.reset();
        catalogue.reset();
    }

    // How the level's objects get into the screen, as a player puts them there: each dragged from
    // its template panel entry into the middle of the view, a little apart, through the same
    // routing as the mouse.
    void placeTemplates(const std::vector<std::string>& keys) {
        engine::EventSystem& events = fx.engine->eventSystem();
        float x = 288 - 40.0f * static_cast<float>(keys.size() - 1);
        for (const auto& key : keys) {
            engine::GameObject* entry = fx.scene().find(key + "Template");
            ASSERT_NE(entry, nullptr) << key;
            auto at = events.tapPoint(*entry);
            ASSERT_TRUE(at) << at.error().message;
            events.pointerDown(*at);
            fx.frames(1);
            for (float y : {700.0f, 600.0f, 520.0f}) {
                events.pointerMove({x, y});
                fx.frames(1);
            }
            events.pointerUp({x, 520});
            fx.frames(2);
            x += 80;
        }
        fx.frames(4);
    }
    void press(const std::string& name) {
        engine::GameObject* g = fx.scene().find(name);
        ASSERT_NE(g, nullptr) << name;
        g->getComponent<engine::Button>()->press();
    }
    void typeSceneName(const std::string& text) { fx.scene().find("SceneName")->getComponent<engine::InputField>()->type(text); }
    std::string sceneNameField() { return UIManager::_instance->getloadedSceneName(); }
    bool runUntilLogged(const std::string& line, int frames = 2000) {
        return fx.runUntil([&] { return fx.capture.contains(line); }, frames);
    }
    // Signs in through the save controller's gate: Save, then the script's approval.
    void signInThroughSave(const std::string& name, const std::string& email) {
        press("SaveButton");
        ASSERT_TRUE(fx.runUntil([&] { return provider->waitingForAnswer(); }, 400));
        provider->approve(name, email);
        ASSERT_TRUE(runUntilLogged("Welcome: " + name + "!"));
    }
    std::vector<std::string> rootNames() {
        std::vector<std::string> out;
        for (auto* g : fx.scene().rootObjects()) out.push_back(g->name());
        return out;
    }
    bool isActive(const std::string& rootOrChild) {
        for (auto* g : fx.scene().rootObjects()) {
            if (g->name() == rootOrChild) return g->activeSelf();
        }
        engine::GameObject* g = fx.scene().find(rootOrChild);
        return g && g->activeInHierarchy();
    }
    engine::GameObject* completionPanel() { return UIManager::_instance->UI_to_Show.get(); }
    std::string progressLine() { return UIManager::_instance->txtprogress->text; }
    std::string backendGet(const std::string& path) {
        auto op = http->start(engine::HttpRequest::get(backend->baseUrl() + path));
        EXPECT_TRUE(fx.runUntil([&] { return op.isDone(); }));
        return op.isDone() ? op.result().body : std::string();
    }
    // Every file of the data folder, read whole.
    std::vector<std::string> dataFolderFiles() {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(fx.dataDir))
            if (e.is_regular_file()) out.push_back(engine::files::readFile(e.path()).valueOr(""));
        return out;
    }

    testsupport::EngineFixture fx;
    std::unique_ptr<testsupport::TestServer> backend;
    engine::Settings settings;
    std::unique_ptr<engine::HttpClient> http;
    std::unique_ptr<platform::cloud::CloudStore> cloud;
    platform::sign_in::Session session;
    std::unique_ptr<platform::sign_in::ScriptedSignIn> provider;
    std::unique_ptr<platform::sign_in::BackendCloudAuth> cloudAuth;
};

}  // namespace publish_test
