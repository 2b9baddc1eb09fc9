// The save controller on the editor screen: the sign-in gate, the waits, the capture and the three
// requests against a real backend, and every way a save stops without losing the level.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "content/screens/editor_publish.h"
#include "level/level_document_reader.h"
#include "tests/editor/publish_fixture.h"

namespace publish_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The lines of the captured log from the first one equal to `from` on, without the storage
// manager's progress reports.
std::vector<std::string> linesFrom(const engine::LogCapture& capture, const std::string& from) {
    std::vector<std::string> out;
    bool on = false;
    for (const auto& t : capture.texts()) {
        // The flag latches at the first match, so that line and the later ones are kept. If the
        // line was never logged the result is empty, which an exact list comparison then reports
        // as a failure.
        on = on || t == from;
        // Asking rfind for a match at position 0 is a prefix test, so a line that has the word
        // further in is kept.
        if (on && t.rfind("Progress: ", 0) != 0) out.push_back(t);
    }
    return out;
}

// Follows one save from the first press to the way back: sign-in, pauses, hidden panel, picture
// upload, level upload, listing. The steps build on each other in the same screen, so their order
// matters. Waits are measured on the engine's clock, not on real time.
TEST_F(PublishTest, SaveWithoutAnAccountSignsInThenPublishesTheLevelUnderTheApprovedAccount) {
    placeTemplates({"House", "Tree"});
    typeSceneName("my first level");
    const double pressed = fx.engine->time().time();
    press("SaveButton");
    fx.frames(1);
    EXPECT_TRUE(isActive("Canvas")) << "no account: nothing is hidden";
    // One frame after the press the sign-in delay is still running, so the provider has not been
    // asked yet.
    EXPECT_FALSE(provider->waitingForAnswer());

    // The limit is in frames. Measuring after the wait shows that the request came at the end of
    // the delay, within 0.05 seconds, and not merely at some point before the limit.
    ASSERT_TRUE(fx.runUntil([&] { return provider->waitingForAnswer(); }, 400));
    EXPECT_NEAR(fx.engine->time().time() - pressed, UIManager::kSignInDelaySeconds, 0.05);
    // The provider is waiting for its answer here, so this is the configuration the controller set
    // for the request in progress.
    EXPECT_EQ(provider->configuration().webClientId, settings.oauthWebClientId);
    EXPECT_TRUE(provider->configuration().requestIdToken);
    EXPECT_TRUE(provider->configuration().requestEmail);
    EXPECT_FALSE(provider->configuration().useGameSignIn);
    provider->approve("Ada Lovelace", "ada@example.com");
    ASSERT_TRUE(runUntilLogged("Welcome: Ada Lovelace!"));
    // The account file holds name and email joined by a semicolon. It is already written by the
    // frame in which the welcome line is seen.
    EXPECT_EQ(engine::files::readFile(fx.dataDir / "signingsuccess.txt").valueOr(""), "Ada Lovelace;ada@example.com");
    const double welcomed = fx.engine->time().time();

    ASSERT_TRUE(runUntilLogged("trying to save scene"));
    // After the approval two pauses add up: the one that follows a sign-in and the one before any
    // save. A save with an account already signed in has just the second.
    EXPECT_NEAR(fx.engine->time().time() - welcomed, UIManager::kAfterSignInSeconds + UIManager::kSavePauseSeconds,
                0.05);
    // The save removes the spaces and writes the result back into the field. The same form,
    // myfirstlevel, then names the picture, the level file and the listed game.
    EXPECT_EQ(sceneNameField(), "myfirstlevel");
    EXPECT_FALSE(isActive("Canvas")) << "the editor panel is hidden for the capture";

    ASSERT_TRUE(runUntilLogged("Form upload complete!"));
    // ElementsAre wants exactly these lines in this order, so an extra or repeated one fails too.
    // The order shows that the picture goes first, then the level, and the game is listed after
    // both.
    EXPECT_THAT(linesFrom(fx.capture, "Welcome: Ada Lovelace!"),
                ElementsAre("Welcome: Ada Lovelace!", "trying to save scene", "Uploaded", "Image myfirstlevel stored\n",
                            "Uploaded", "Level myfirstlevel stored\n", "Form upload complete!"));
    ASSERT_NE(completionPanel(), nullptr);
    EXPECT_TRUE(completionPanel()->activeSelf());
    EXPECT_EQ(progressLine(), "") << "the completion panel stands alone, without the upload's progress line";
    EXPECT_FALSE(isActive("Canvas")) << "the pipeline never shows the panel again";

    // The thumbnail: 576 x 1024 RGBA in the data folder, and the same bytes on the backend.
    const std::string png = engine::files::readFile(fx.dataDir / "myfirstlevel.png").valueOr("");
    // A missing file was read as an empty string. The assertion below stops the test in that case,
    // before png[25] is indexed.
    auto image = engine::decodePng(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 576);
    EXPECT_EQ(image->height, 1024);
    // The offset follows from the PNG layout: 8 bytes of signature, 4 of chunk length, 4 of chunk
    // type, 4 of width, 4 of height and 1 of bit depth put the colour type at index 25.
    EXPECT_EQ(png[25], 6) << "colour type 6: RGBA";
    EXPECT_EQ(backendGet("/images/myfirstlevel.png"), png);
    // Both sides are parsed, so spacing and key order don't matter, but the array must hold this
    // one game and no other.
    EXPECT_EQ(nlohmann::json::parse(backendGet("/api/checkgames")),
              nlohmann::json::parse(R"([{"gamename":"myfirstlevel","username":"ada@example.com"}])"));
    auto level = LevelData::LevelDocumentReader().read(backendGet("/levels/myfirstlevel_CustomLevel.txt"));
    ASSERT_TRUE(level) << level.error().describe();
    std::vector<std::string> names;
    for (const auto& o : level->ObjectsInScene.objects) names.push_back(o.name);
    // A superset is enough, since the scene may hold objects besides the two placed here.
    EXPECT_THAT(names, testing::IsSupersetOf({"House", "Tree"}));

    // The level still stands in the screen, and the way back shows the editor panel.
    EXPECT_THAT(rootNames(), testing::IsSupersetOf({"House", "Tree"}));
    press("BackToEditingButton");
    EXPECT_TRUE(isActive("Canvas"));
    EXPECT_FALSE(completionPanel()->activeSelf());
    EXPECT_EQ(progressLine(), "");

    // The token was sent and lives in memory only: not in the data folder, not in the log.
    const std::string token = session.idToken();
    // The slice searched for below covers characters 20 to 79, so the token must be longer than
    // that. With an empty token substr would throw, and with one of exactly 20 characters the
    // empty slice would be found in any text.
    ASSERT_GT(token.size(), 100u);
    for (const auto& file : dataFolderFiles()) EXPECT_EQ(file.find(token.substr(20, 60)), std::string::npos);
    for (const auto& line : fx.capture.texts()) EXPECT_EQ(line.find(token.substr(20, 60)), std::string::npos);
}

// The first save signs in and leaves a token in the session. The second save in the same run
// therefore skips the sign-in delay and the pause after it.
TEST_F(PublishTest, AnAccountOfThisRunSavesAfterTheOnePauseWithoutSigningIn) {
    placeTemplates({"Rock"});
    signInThroughSave("Ada", "ada@example.com");
    ASSERT_TRUE(runUntilLogged("Form upload complete!"));
    press("BackToEditingButton");
    // Without this the waits below would be met at once by the lines of the first save.
    fx.capture.clear();

    typeSceneName("");
    const double pressed = fx.engine->time().time();
    press("SaveButton");
    ASSERT_TRUE(runUntilLogged("trying to save scene", 200));
    EXPECT_NEAR(fx.engine->time().time() - pressed, UIManager::kSavePauseSeconds, 0.05);
    ASSERT_TRUE(runUntilLogged("Form upload complete!"));
    // The count covers the whole test: the one sign-in is that of the first save, and the second
    // press added none.
    EXPECT_EQ(provider->signInsStarted(), 1);
    // With no name typed the screen's name, Editor, is used for the file and the game, but it is
    // not written into the field.
    EXPECT_EQ(sceneNameField(), "") << "an empty field stays empty";
    EXPECT_TRUE(engine::files::exists(fx.dataDir / "Editor.png")) << "published under the screen's name";
    EXPECT_THAT(backendGet("/api/checkgames"), HasSubstr(R"("gamename":"Editor")"));
}

// Two presses with no frame between them start two chains, and neither replaces nor blocks the
// other. The sign-in comes first so that both presses go straight to the save.
TEST_F(PublishTest, EachPressRunsItsOwnChain) {
    placeTemplates({"Rock"});
    signInThroughSave("Ada", "ada@example.com");
    ASSERT_TRUE(runUntilLogged("Form upload complete!"));
    press("BackToEditingButton");
    fx.capture.clear();
    typeSceneName("twice");
    press("SaveButton");
    press("SaveButton");
    ASSERT_TRUE(fx.runUntil([&] { return fx.capture.count("Form upload complete!") == 2; }, 2000));
    EXPECT_EQ(fx.capture.count("trying to save scene"), 2u);
    // Two presses with two uploads each, picture and level, give four.
    EXPECT_EQ(fx.capture.count("Uploaded"), 4u) << "both presses sent both uploads";
}

// The ways a save ends early: none of them loses the level or the name in the field.
TEST_F(PublishTest, SignInCancelledFailedOrAskedForByTheAccountFile) {
    // No case here completes a sign-in, so the session stays without a token and each case begins
    // from the same state in the same screen.
    placeTemplates({"House", "Tree"});
    typeSceneName("kept");
    // The last two cases show that the account file alone is not enough: one without a semicolon
    // and a well-formed one without a token of this run both lead to a sign-in request.
    const struct {
        const char* what;
        const char* accountFile;  // nullptr: none
        const char* answer;       // "cancel", "fail"
        const char* logged;       // what the controller logs at the end, nullptr: nothing
    } cases[] = {
        {"no account, cancelled", nullptr, "cancel", "Canceled"},
        {"no account, failed", nullptr, "fail", nullptr},
        {"an account file without ';'", "Ada ada@example.com", "cancel", "Canceled"},
        {"an account file but no token of this run", "Ada;ada@example.com", "fail", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx.capture.clear();
        // Clears away the file of the case before, so that a case without an account file really
        // has none. Removing a missing file is not an error.
        std::filesystem::remove(fx.dataDir / "signingsuccess.txt");
        if (c.accountFile) {
            ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "signingsuccess.txt", c.accountFile));
        }
        // The provider counts over the whole loop, so each case compares with the count before its
        // own press: the third starts at 2 and must end at 3.
        const int asked = provider->signInsStarted();
        press("SaveButton");
        ASSERT_TRUE(fx.runUntil([&] { return provider->waitingForAnswer(); }, 400));
        EXPECT_EQ(provider->signInsStarted(), asked + 1);
        EXPECT_TRUE(isActive("Canvas")) << "nothing is hidden before a sign-in";
        // The std::string makes this a comparison of text; two char pointers would be compared by
        // address.
        if (std::string(c.answer) == "cancel") provider->cancelWaiting();
        else provider->fail("no network");
        fx.frames(900);  // longer than any wait of the chain
        // The logged field works as a yes or no here: set means that the line Canceled must
        // appear, null that it must not.
        EXPECT_EQ(fx.capture.contains("Canceled"), c.logged != nullptr);
        EXPECT_FALSE(fx.capture.contains("trying to save scene"));
        EXPECT_FALSE(fx.capture.containsSubstring("Welcome"));
        EXPECT_FALSE(fx.capture.containsSubstring("no network")) << "a failed sign-in is not logged";
        // A sign-in that does not succeed neither creates nor rewrites the account file. The word
        // none stands for a missing file on both sides of the comparison.
        EXPECT_EQ(engine::files::readFile(fx.dataDir / "signingsuccess.txt").valueOr("none"),
                  c.accountFile ? c.accountFile : "none");
        EXPECT_TRUE(isActive("Canvas"));
        EXPECT_EQ(sceneNameField(), "kept");
        EXPECT_THAT(rootNames(), testing::IsSupersetOf({"House", "Tree"}));
    }
}

// The first save runs against a working backend to get the account signed in. The backend is
// stopped after that, so the later saves pass the sign-in gate and fail at the picture upload.
TEST_F(PublishTest, AnUnreachableBackendShowsTheFailedStepAtOnceWithRetryAndBackToEditing) {
    placeTemplates({"House", "Tree"});
    signInThroughSave("Ada", "ada@example.com");
    ASSERT_TRUE(runUntilLogged("Form upload complete!"));
    press("BackToEditingButton");
    backend->stop();
    fx.capture.clear();
    typeSceneName("offline");
    press("SaveButton");
    ASSERT_TRUE(runUntilLogged("Cannot connect to destination host"));
    EXPECT_TRUE(fx.capture.contains(engine::LogLevel::Error, "Cannot connect to destination host"));
    // At once: the frame the request ended in shows the card, and the progress line is gone.
    ASSERT_TRUE(isActive("PublishFailedPanel"));
    EXPECT_EQ(fx.scene().find("PublishFailedTitle")->getComponent<engine::Text>()->text,
              "Couldn't publish: Sending the level's picture failed");
    EXPECT_EQ(fx.scene().find("PublishFailedMessage")->getComponent<engine::Text>()->text,
              "Can't reach the game server (Cannot connect to destination host)");
    EXPECT_EQ(progressLine(), "");
    EXPECT_FALSE(fx.capture.contains("Uploaded"));
    EXPECT_FALSE(completionPanel()->activeSelf());
    EXPECT_TRUE(engine::files::exists(fx.dataDir / "offline.png")) << "the thumbnail was made before the upload";
    EXPECT_THAT(rootNames(), testing::IsSupersetOf({"House", "Tree"}));
    // Turns the seconds into frames at sixty a second, with two to spare, so the check comes after
    // the moment the button would have been shown.
    fx.frames(static_cast<int>(content::kEditAgainAfterSeconds * 60) + 2);
    EXPECT_FALSE(isActive("EditAgainButton")) << "the card already leads back";

    // Retry runs the whole chain again (and fails the same way).
    press("RetryButton");
    EXPECT_FALSE(isActive("PublishFailedPanel"));
    // The log is not cleared between attempts, so the counts add up: the first attempt gave one
    // line, Retry makes it two, and the last Save below makes it three.
    ASSERT_TRUE(fx.runUntil([&] { return fx.capture.count("trying to save scene") == 2; }, 400));
    ASSERT_TRUE(fx.runUntil([&] { return isActive("PublishFailedPanel"); }, 400));
    EXPECT_EQ(fx.capture.count("Cannot connect to destination host"), 2u);

    // Back to editing: the editor with a Save that works.
    press("BackToEditingButton");
    EXPECT_TRUE(isActive("Canvas"));
    EXPECT_FALSE(isActive("PublishFailedPanel"));
    EXPECT_TRUE(fx.scene().find("SaveButton")->getComponent<engine::Button>()->interactable);
    press("SaveButton");
    EXPECT_TRUE(fx.runUntil([&] { return fx.capture.count("trying to save scene") == 3; }, 400));
}

// The order of the cases matters. The sign-in failure must come first, while the session has no
// token; that case then signs in and publishes once, which gives the later two the account they
// need to get past the gate.
TEST_F(PublishTest, EveryStepThatFailsNamesItselfOnTheCard) {
    placeTemplates({"House"});
    const struct {
        const char* what;
        const char* title;
        // Null means that the message text is not compared for that case.
        const char* message;
    } cases[] = {
        {"sign-in failed", "Couldn't publish: Signing in failed", "Sign-in did not succeed: no network"},
        {"the picture cannot be stored", "Couldn't publish: Storing the level's picture failed", nullptr},
        {"registration refused", "Couldn't publish: Listing the game failed",
         "The game server said no (403: username is not the signed-in account)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx.capture.clear();
        typeSceneName("steps");
        const std::string what = c.what;
        if (what == "sign-in failed") {
            press("SaveButton");
            ASSERT_TRUE(fx.runUntil([&] { return provider->waitingForAnswer(); }, 400));
            provider->fail("no network");
            ASSERT_TRUE(fx.runUntil([&] { return isActive("PublishFailedPanel"); }, 60));
            EXPECT_FALSE(fx.capture.containsSubstring("no network")) << "still not logged";
            // The card is closed first, then a complete save runs under the same name. It leaves a
            // real steps.png behind, which the next case has to remove.
            press("BackToEditingButton");
            signInThroughSave("Ada", "ada@example.com");
            ASSERT_TRUE(runUntilLogged("Form upload complete!"));
            press("BackToEditingButton");
            fx.capture.clear();
            continue;
        }
        // The path may be a plain file from an earlier save or the directory made by the case
        // before; remove_all takes away either.
        std::filesystem::remove_all(fx.dataDir / "steps.png");
        // A directory at the picture's path makes writing the file fail, which stops the save at
        // the storing step. The other case leaves the path free, so both uploads pass, and the
        // listing is refused because the name in the account file differs from the account of the
        // token.
        if (what == "the picture cannot be stored") std::filesystem::create_directories(fx.dataDir / "steps.png");
        else {
            // The account file names someone else than the account signed in during this run.
            ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "signingsuccess.txt", "Eve;eve@example.com"));
        }
        press("SaveButton");
        ASSERT_TRUE(fx.runUntil([&] { return isActive("PublishFailedPanel"); }, 400));
        EXPECT_EQ(fx.scene().find("PublishFailedTitle")->getComponent<engine::Text>()->text, c.title);
        if (c.message) {
            EXPECT_EQ(fx.scene().find("PublishFailedMessage")->getComponent<engine::Text>()->text, c.message);
        }
        EXPECT_EQ(progressLine(), "");
        EXPECT_FALSE(completionPanel()->activeSelf());
        press("BackToEditingButton");
        EXPECT_TRUE(isActive("Canvas"));
    }
}

// A backend whose store is full refuses every upload (507) but still lists games.
class PublishToAFullBackend : public PublishTest {
protected:
    // Keeps the base options, so the dev issuer still allows the sign-in. The fixture reads the
    // options in SetUp, when the object is fully constructed, so this override is the one called.
    server::ServerOptions backendOptions() const override {
        server::ServerOptions o = PublishTest::backendOptions();
        o.maxStoredBytes = 1;
        return o;
    }
};

TEST_F(PublishToAFullBackend, ARefusedUploadStopsTheChainInsteadOfListingAGameWithoutItsFiles) {
    placeTemplates({"House"});
    signInThroughSave("Ada", "ada@example.com");
    // The sign-in helper has already pressed Save and the same chain carries on after the welcome,
    // so no second press is needed. The limit leaves room for the pauses before the upload.
    ASSERT_TRUE(fx.runUntil([&] { return isActive("PublishFailedPanel"); }, 900));
    EXPECT_EQ(fx.scene().find("PublishFailedTitle")->getComponent<engine::Text>()->text,
              "Couldn't publish: Sending the level's picture failed");
    EXPECT_THAT(fx.scene().find("PublishFailedMessage")->getComponent<engine::Text>()->text,
                testing::StartsWith("The game server said no (507"));
    // The checks below are about things that must not happen, so a chain that wrongly carried on
    // is first given time to show itself.
    fx.frames(300);
    EXPECT_FALSE(fx.capture.contains("Uploaded"));
    EXPECT_FALSE(fx.capture.contains("Form upload complete!")) << "no game is listed without its files";
    EXPECT_FALSE(completionPanel()->activeSelf());
    EXPECT_EQ(nlohmann::json::parse(backendGet("/api/checkgames")), nlohmann::json::array());
}

// Signing in first rules out the account as the reason why nothing starts: whatever stops the save
// below is the name.
TEST_F(PublishTest, ANameThatCannotBeUsedSaysWhyAsItIsTypedAndNeitherSaveStarts) {
    placeTemplates({"House"});
    signInThroughSave("Ada", "ada@example.com");
    ASSERT_TRUE(runUntilLogged("Form upload complete!"));
    press("BackToEditingButton");
    // The second name holds both a slash and two dots and gets the slash message, so that rule
    // wins. The last is 41 characters, one over the limit of 40.
    const struct {
        std::string typed;
        const char* why;
    } cases[] = {
        {"a/b", "A name can't hold / or \\ (it would be a folder path)"},
        {"../../etc/x", "A name can't hold / or \\ (it would be a folder path)"},
        {"up..there", "A name can't hold \"..\""},
        {" tab\there ", "A name can't hold tabs, line breaks or other control characters"},
        {std::string(41, 'n'), "A name can be at most 40 characters long"},
    };
    // The screen is not reloaded during the test, so both pointers can be kept across the cases.
    engine::Button* save = fx.scene().find("SaveButton")->getComponent<engine::Button>();
    engine::Button* local = fx.scene().find("SaveLocalButton")->getComponent<engine::Button>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        fx.capture.clear();
        typeSceneName(c.typed);
        // At once, before a frame passes.
        ASSERT_TRUE(isActive("SceneNameProblem"));
        EXPECT_EQ(fx.scene().find("SceneNameProblemText")->getComponent<engine::Text>()->text, c.why);
        EXPECT_FALSE(save->interactable);
        EXPECT_FALSE(local->interactable);
        // Neither a press nor the controller itself starts a save.
        press("SaveButton");
        press("SaveLocalButton");
        // Calls the controller directly, past the disabled button, so its own check of the name is
        // tested as well.
        UIManager::_instance->saveCurrentScene();
        fx.frames(120);
        EXPECT_FALSE(fx.capture.contains("trying to save scene"));
        EXPECT_FALSE(fx.capture.containsSubstring("level saved locally"));
        EXPECT_EQ(provider->waitingForAnswer(), false);
        EXPECT_TRUE(isActive("Canvas")) << "nothing is hidden";
        EXPECT_FALSE(isActive("PublishFailedPanel"));
    }
    // A usable name again: the warning goes and both saves work.
    typeSceneName("my level");
    EXPECT_FALSE(isActive("SceneNameProblem"));
    EXPECT_TRUE(save->interactable);
    EXPECT_TRUE(local->interactable);
    // The account is still signed in, so this save goes through to the listing and shows that the
    // refused attempts left nothing blocked.
    press("SaveButton");
    EXPECT_TRUE(runUntilLogged("Form upload complete!"));
}

// Runs the delete card twice, first cancelled and then confirmed. The name keeps its space on the
// card and in the field, unlike in a save.
TEST_F(PublishTest, DeleteAsksFirstThenGoesToTheStorageManagerWithTheNameAsTyped) {
    typeSceneName("old level");
    press("DeleteButton");
    ASSERT_TRUE(isActive("DeleteCard"));
    EXPECT_EQ(fx.scene().find("DeleteCardTitle")->getComponent<engine::Text>()->text,
              "Delete \"old level\" from the cloud?");
    press("DeleteCardCancel");
    EXPECT_FALSE(isActive("DeleteCard"));
    fx.frames(120);
    // The cut-off word matches delete, deleted and deleting alike. The frames before it give a
    // request that was wrongly sent time to be logged.
    EXPECT_FALSE(fx.capture.containsSubstring("delet")) << "a cancelled delete asks nothing of the storage";

    press("DeleteButton");
    press("DeleteCardConfirm");
    EXPECT_FALSE(isActive("DeleteCard"));
    // "old level" holds a space, which the storage manager's name check lets through; it deletes
    // the database record and both objects, each logged once it has ended.
    ASSERT_TRUE(fx.runUntil([&] { return fx.capture.count("File deleted successfully.") == 2; }, 300));
    EXPECT_EQ(sceneNameField(), "old level") << "Delete removes no spaces";
}

}  // namespace
}  // namespace publish_test
