#pragma once
// The editor's draft of the level being made, so that nothing is lost on the way out of the
// editor: not by a path that leaves it (the account's sign-in, an advert on the way back), not by a
// crash or a kill. The draft lies in the data folder (level::DataFolder::draftLevel, draftName):
// the level document of the screen (TestPlayLevel::documentOf, so a run never reaches it) and the
// scene-name field's text, each written whole and atomically.
//
// While the screen holds level objects (what the player placed or rebuilt), the draft is written
// kWriteSeconds of unscaled time after the document last differed from the draft (checked once a
// second), and at once by write() (the screen calls it when the editor is left); a level emptied
// of them takes the draft away. A draft that was there when the editor opened is first offered
// back: onDraftFound runs (the screen shows its card), and until restore() or discard() the draft
// is neither written nor taken away; not when the editor opens to show a saved level (the player
// chose that level; SavedLevelOpener on the same object). A level just saved (on this device or
// published: levelSaved()) is safe under its name, so its draft goes and is written again only once
// the level differs from what was saved; the next open then offers nothing. restore() rebuilds the draft's objects through the asset
// catalogue, as loading a level does (registered with the spawner and the inventory, touch-
// editable), puts the name back into the scene-name field, and makes the last rebuilt
// "RunnerPlayer" the runner that Play plays; discard() deletes the draft.
//
// Frame-loop thread only. A failed write is logged as a warning and tried again at the next check.
#include <functional>
#include <string>

#include "platform/engine.h"

class EditorDraft : public engine::Component {
public:
    const char* typeName() const override { return "EditorDraft"; }

    static constexpr double kWriteSeconds = 2;
    static constexpr double kCheckSeconds = 1;

    std::function<void()> onDraftFound;

    void start() override;
    void update() override;

    // Writes the draft now (or takes it away for a level without objects); nothing while a draft
    // found at the start waits for the player's choice.
    void write();
    void restore();
    void discard();
    // The level as it stands now was saved: its draft is taken away.
    void levelSaved();
    // Whether the level differs from what was last saved under its name in this visit (true when
    // nothing was saved yet): what leaving would lose but for the draft.
    bool unsaved() const;
    bool offering() const { return offering_; }

private:
    engine::Task rebuild(std::string document);
    bool offering_ = false;
    std::string written_;  // the document last written (or found)
    std::string saved_;    // the document last saved under its name
    std::string seen_;     // the document at the last check
    double changedAt_ = 0;
    double nextCheck_ = 0;
};
