/*
 * Builds the selected level from its downloaded copy and, when that fails, replaces the copy and
 * tries once more. start makes the first attempt at once and hands a failure, with its reason, to
 * the frame task openAgain, which ends in a second build or in cannotOpen. Both attempts read the
 * same path, so fetched text must be on disk before build runs again.
 */
#include "play/components/run_scene2.h"

#include "catalogue/components/grid_view_games.h"
#include "cloud/backend_api.h"
#include "level/data_folder.h"
#include "level/level_document_reader.h"
#include "play/components/level_build_routine.h"

void RunScene2::start() {
    const std::string name = GridViewGames::scenenamexs;
    const bool built = build(name).ok();
    log().info("restart click");
    engine().time().setTimeScale(1);
    if (!built) {
        const level::DataFolder folder(engine().dataDir());
        // levelCopyProblem may name nothing although the build failed; the general sentence is
        // then the reason.
        std::string problem = play::levelCopyProblem(folder.downloadedLevel(name)).value_or("It can't be read.");
        startTask(openAgain(name, std::move(problem)));
    }
}

void RunScene2::spawnLevel2(const std::string& name) { (void)build(name); }

base::Result<void> RunScene2::build(const std::string& name) {
    const level::DataFolder folder(engine().dataDir());
    return play::buildLevel(*this, assets, name, folder.downloadedLevel(name), play::FoundLine::Logged,
                            play::Where::Silent);
}

// Both strings are taken by value because the task outlives start's locals: references would
// dangle once it waits for the reply.
engine::Task RunScene2::openAgain(std::string name, std::string problem) {
    const level::DataFolder folder(engine().dataDir());
    const auto path = folder.downloadedLevel(name);
    if (!path) {
        cannotOpen(name, problem);
        co_return;
    }
    // An unreadable copy would be found again on every visit: it goes, whatever comes next.
    if (auto removed = engine::files::removeFile(*path); !removed) log().warning(removed.error().message);
    if (!http) {
        cannotOpen(name, problem);
        co_return;
    }
    log().info("fetching " + name + " again from the game server");
    auto request = cloud::BackendApi(engine().settings().backendHost).levelDocument(name);  // capped as a level document
    const engine::HttpResponse reply = co_await http->start(std::move(request));
    if (!reply.ok()) {
        log().error(reply.error);
        cannotOpen(name, problem + " Fetching it again failed: " +
                             (reply.outcome == engine::HttpOutcome::ConnectionFailure ? "the game server can't be reached"
                                                                                        : reply.error) + ".");
        co_return;
    }
    // The reply is parsed before it is stored, so a damaged document never reaches the disk. The
    // parsed level is only a check; build reads the file afresh.
    if (const auto level = LevelData::readLevelDocument(reply.text()); !level) {
        cannotOpen(name, "The game server's copy is damaged too (" + level.error().describe() + ").");
        co_return;
    }
    if (auto written = engine::files::writeFileAtomic(*path, reply.text()); !written) {
        cannotOpen(name, "It could not be stored on this device (" + written.error().message + ").");
        co_return;
    }
    // A second failure goes to the card and not back to openAgain, so a level that never builds
    // causes one fetch per start.
    if (auto built = build(name); !built) cannotOpen(name, built.error().message);
}

void RunScene2::cannotOpen(const std::string& name, const std::string& why) {
    log().info("This level can't be opened: " + name + ": " + why);
    if (engine::Text* t = unopenableReason.get()) t->text = why;
    if (engine::GameObject* card = unopenableCard.get()) card->setActive(true);
}
