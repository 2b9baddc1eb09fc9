/*
 * Keeps a recoverable copy of the edited level by comparing the scene's serialised document with
 * remembered ones: the last seen, the last written and the last saved. start() may open an offer,
 * which blocks update() and write() until restore() or discard() closes it. After that update()
 * polls and calls write() once the document has settled, and restore() hands the file's text to a
 * task that rebuilds the objects over several frames.
 */
#include "editor/components/editor_draft.h"

#include "editor/components/saved_level_opener.h"
#include "editor/components/template_spawn_point.h"
#include "editor/components/test_play_level.h"
#include "editor/components/ui_manager.h"
#include "level/components/create_placeables.h"
#include "level/components/placeable_manager.h"
#include "level/components/spawn_manager.h"
#include "level/data_folder.h"
#include "level/level_document_reader.h"
#include "platform/runtime_editor.h"
#include "platform/touch.h"

namespace {

// What the player placed or rebuilt (the same test as TestPlayLevel's).
bool holdsLevelObjects(const engine::Scene& scene) {
    // Only active root objects count, and either component is enough.
    for (const engine::GameObject* g : scene.rootObjects())
        if (g->activeSelf() && (g->getComponent<platform::runtime_editor::ExposeToEditor>() ||
                                g->getComponent<platform::touch::Selectable>()))
            return true;
    return false;
}

}  // namespace

void EditorDraft::start() {
    const level::DataFolder folder(engine().dataDir());
    // Set before the early returns, so polling is paced whichever way start() ends.
    nextCheck_ = time().unscaledTime() + kCheckSeconds;
    if (!engine::files::exists(folder.draftLevel())) return;
    if (const auto* opener = gameObject().getComponent<SavedLevelOpener>(); opener && opener->opening()) return;
    offering_ = true;
    if (onDraftFound) onDraftFound();
}

void EditorDraft::update() {
    const double now = time().unscaledTime();
    if (offering_ || now < nextCheck_) return;
    nextCheck_ = now + kCheckSeconds;
    std::string doc = TestPlayLevel::documentOf(scene());
    // Each difference restarts the wait. A change seen at 10 s is written at about 12 s, but if
    // another is seen at 11 s the write moves to about 13 s.
    if (doc != seen_) {
        seen_ = std::move(doc);
        changedAt_ = now;
    }
    // A failed write leaves written_ as it was, so this stays true and the next check tries again.
    if (seen_ != written_ && now - changedAt_ >= kWriteSeconds) write();
}

void EditorDraft::write() {
    if (offering_) return;
    const level::DataFolder folder(engine().dataDir());
    std::string doc = TestPlayLevel::documentOf(scene());
    if (!holdsLevelObjects(scene()) || doc == saved_) {
        if (auto removed = engine::files::removeFile(folder.draftLevel()); !removed)
            log().warning("the level's draft could not be removed: " + removed.error().message);
        // Recorded although no draft is kept, so that update() does not call write() again for the
        // same document.
        written_ = std::move(doc);
        return;
    }
    if (auto made = engine::files::createDirectories(folder.draftFolder()); !made) {
        log().warning("the level's draft could not be written: " + made.error().message);
        return;
    }
    const UIManager* ui = UIManager::_instance.get();
    const std::string name = ui ? ui->getloadedSceneName() : std::string();
    // The name first: the document is what makes a draft, so a draft never lacks its name.
    auto named = engine::files::writeFileAtomic(folder.draftName(), name);
    // If the name failed, the document is not attempted and the name's error is the one reported
    // below.
    auto written = named ? engine::files::writeFileAtomic(folder.draftLevel(), doc) : named;
    if (!written) {
        log().warning("the level's draft could not be written: " + written.error().message);
        return;
    }
    written_ = std::move(doc);
}

void EditorDraft::restore() {
    if (!offering_) return;
    // Cleared before reading, so an unreadable draft also ends the offer and normal draft writing
    // resumes.
    offering_ = false;
    const level::DataFolder folder(engine().dataDir());
    auto doc = engine::files::readFile(folder.draftLevel());
    if (!doc) {
        log().warning("the level's draft could not be read: " + doc.error().message);
        return;
    }
    // A missing name does not stop the rebuild.
    if (auto name = engine::files::readFile(folder.draftName()))
        if (UIManager* ui = UIManager::_instance.get()) ui->setLoadedSceneName(*name);
    // Copied before the text is moved into the task; a scene that serialises to this same text
    // needs no new write.
    written_ = *doc;
    startTask(rebuild(std::move(*doc)));
}

// Takes the text by value because the task can outlive the restore() call that started it.
engine::Task EditorDraft::rebuild(std::string document) {
    auto level = LevelData::readLevelDocument(document);
    if (!level) {
        log().warning("the level's draft is not a level document");
        co_return;
    }
    SpawnManager* spawner = SpawnManager::_instance.get();
    platform::assets::AssetCatalogue* assets = spawner ? spawner->assets : nullptr;
    if (!assets) {
        log().error("no asset catalogue to rebuild the level's draft with");
        co_return;
    }
    // All at once, as a level load does; the runner is looked for once every one has ended.
    std::vector<std::shared_ptr<PlacementOutcome>> outcomes;
    for (const auto& entry : level->ObjectsInScene.objects) {
        outcomes.push_back(std::make_shared<PlacementOutcome>());
        startTask(PlaceableManager::CreateObjectAndWaitUntilCompleted(entry, *assets, outcomes.back()));
    }
    // Waits in list order, not completion order: if the first placement is the slowest, the others
    // are passed in the same frame it finishes. level and outcomes stay alive in this task
    // meanwhile.
    for (size_t done = 0; done < outcomes.size();) {
        if (outcomes[done]->finished) ++done;
        else co_await engine::NextFrame{};
    }
    engine::GameObject* runner = nullptr;
    // No break, so the last match wins; without a match the runner handle keeps its old value.
    for (engine::GameObject* g : scene().rootObjects())
        if (g->name() == "RunnerPlayer" && g->activeSelf() && g->getComponent<platform::touch::Selectable>()) runner = g;
    if (runner) TemplateSpawnPoint::theplayerpassed = engine::Handle<engine::GameObject>(runner);
}

void EditorDraft::discard() {
    if (!offering_) return;
    offering_ = false;
    const level::DataFolder folder(engine().dataDir());
    // The document goes first because its presence alone makes start() offer a draft; failing to
    // remove the name is therefore not reported.
    if (auto removed = engine::files::removeFile(folder.draftLevel()); !removed)
        log().warning("the level's draft could not be removed: " + removed.error().message);
    (void)engine::files::removeFile(folder.draftName());
}

void EditorDraft::levelSaved() {
    // Must precede write(), which removes the draft because the scene now equals saved_. During an
    // offer only this record changes and the waiting draft stays.
    saved_ = TestPlayLevel::documentOf(scene());
    if (offering_) return;
    write();
}

bool EditorDraft::unsaved() const { return saved_.empty() || TestPlayLevel::documentOf(scene()) != saved_; }
