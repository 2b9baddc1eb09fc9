#pragma once
// What keeps a test play in the editor from changing the level: begin takes a snapshot of the
// level as the editor holds it (the level document of the screen's root objects, every root's
// transform, the editor kit's selection and camera) and puts the run on copies: every level
// object (a root the player placed or rebuilt, that is one the kit exposes or a finger can
// select) is switched off and a copy of it, under the same name, stands in its place for the
// run. end brings the snapshot back: every root made since begin (the copies, the spawned track)
// is destroyed, the roots' transforms are put back, the level objects are switched on again, and
// the selection and the camera are what they were. The level's own objects are therefore never
// moved, tinted, given a mover or destroyed by a run, and the kit's undo records, which name
// those objects, keep working after the run.
//
// While a run goes on (and in the frame its end was called, before the copies' deferred destroy
// has taken them out of the roots), document() is the snapshot's document: what a save of the
// level writes is the level as the editor holds it, never the run.
//
// Frame-loop thread only. Every object is held by a weak handle; a level object destroyed during
// the run by something else stays gone.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/runtime_editor.h"

class TestPlayLevel : public engine::Component {
public:
    const char* typeName() const override { return "TestPlayLevel"; }

    // Takes the snapshot and puts the copies in play; returns the copy of runner (a level object),
    // or nullptr when runner is not one of them. A second begin before end changes nothing and
    // returns the copy already in play.
    engine::GameObject* begin(engine::GameObject* runner);
    // Brings the snapshot back; nothing when no run goes on.
    void end();
    bool playing() const { return playing_; }

    // The level document of the screen: the snapshot's while a run goes on (see above), else the
    // document of the screen now.
    std::string document() const;
    // The document of the screen that holds a TestPlayLevel (as document()), or of the screen as
    // it stands when it holds none.
    static std::string documentOf(const engine::Scene& scene);

private:
    struct Root {
        engine::Handle<engine::GameObject> object;
        platform::runtime_editor::TransformState transform;
    };
    bool playing_ = false;
    uint64_t endedFrame_ = 0;
    bool ended_ = false;
    std::string document_;
    std::vector<Root> roots_;
    std::vector<engine::Handle<engine::GameObject>> hidden_;  // the level objects, off for the run
    engine::Handle<engine::GameObject> runnerCopy_;
    engine::Handle<engine::GameObject> selection_;
    struct View {
        engine::Vec3 pivot{0, 0, 0};
        float yaw = 0, pitch = 0, distance = 0;
    };
    bool hasView_ = false;
    View view_;
};
