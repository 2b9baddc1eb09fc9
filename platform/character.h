#pragma once
// The character framework: the visual-scripting pieces level objects use (global variables by
// name, action lists, triggers that run them) and a small melee framework (characters with health
// that attack what stands within reach in front of them, a player that fights from the keyboard
// and the "btnAttack" button, and an opponent that walks up and attacks), and the camera system
// (a camera controller on the camera that a current motor places, with first-person, follow and
// keep-in-sight motors).
//
// Threads: frame-loop thread only. Ownership: components hold each other by weak handles; an
// action list owns its actions (and copies them when its object is instantiated).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "platform/engine/component.h"
#include "platform/engine/input.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace engine {
class Scene;
class Collider;
struct Collision;
class Button;
}  // namespace engine

namespace platform::character {

// ---- global variables ----

// A variable's value: text or a whole number.
using VariableValue = std::variant<std::string, int64_t>;

// The global variables of a screen, by exact name. The screen that uses them carries one store
// (on an object of its own) and defines its variables there, with their starting values; they
// last as long as the screen. `_instance` names the store of the screen created last (empty once
// that screen is gone).
class GlobalVariables final : public engine::Component {
public:
    const char* typeName() const override { return "GlobalVariables"; }
    static inline engine::Handle<GlobalVariables> _instance;
    // The store of the screen, or nullptr when it carries none.
    static GlobalVariables* of(const engine::Scene& scene);

    void awake() override { _instance = engine::Handle<GlobalVariables>(this); }

    // Defines (or redefines) a variable with a value; the same as set, for authoring.
    void define(std::string name, VariableValue value) { set(name, std::move(value)); }
    bool has(std::string_view name) const { return find(name) != nullptr; }
    // The value as text (a whole number in decimal). Fails for an unknown name.
    base::Result<std::string> text(std::string_view name) const;
    // The value as a whole number: a number, or a text that is exactly one ("12", "-3"). Fails for
    // an unknown name and for any other text ("", "1.5", "abc", " 2").
    base::Result<int64_t> wholeNumber(std::string_view name) const;
    // Sets the value, defining the variable when it is new.
    void set(std::string_view name, VariableValue value);
    // Adds delta to a whole number (or a text that is one, which becomes a number) and returns the
    // new value. An unknown name starts from 0. Fails, changing nothing, for text that is not a
    // whole number.
    base::Result<int64_t> add(std::string_view name, int64_t delta);

private:
    const VariableValue* find(std::string_view name) const;
    std::vector<std::pair<std::string, VariableValue>> values_;  // in the order defined
};

// ---- actions and triggers ----

class Actions;

// One step of an action list. Each step runs at once when the list runs.
class Action {
public:
    virtual ~Action() = default;
    // A copy, for when the list's object is instantiated (handles inside are remapped then).
    virtual std::unique_ptr<Action> clone() const = 0;
    // Runs the step. target is the object that set the list off (what entered the trigger), or
    // nullptr; actions is the list and index this step's place in it. Returns true when the step
    // is done, so the list goes on; false stops the list there.
    virtual bool instantExecute(engine::GameObject* target, Actions& actions, int index) = 0;
};

// An ordered list of actions on an object.
class Actions final : public engine::Component {
public:
    Actions() = default;
    Actions(const Actions& other);
    const char* typeName() const override { return "Actions"; }

    std::vector<std::unique_ptr<Action>> actions;
    template <class A, class... Args>
    A& add(Args&&... args) {
        auto a = std::make_unique<A>(std::forward<Args>(args)...);
        A& ref = *a;
        actions.push_back(std::move(a));
        return ref;
    }
    // Runs every action in order until one is not done. Nothing while the list is switched off.
    void execute(engine::GameObject* target);
};

// Adds `amount` to a global variable (counting from 0 when it does not exist yet).
class ActionVariableAdd final : public Action {
public:
    ActionVariableAdd(std::string variable, int64_t amount = 1) : variable(std::move(variable)), amount(amount) {}
    std::unique_ptr<Action> clone() const override { return std::make_unique<ActionVariableAdd>(*this); }
    bool instantExecute(engine::GameObject* target, Actions& actions, int index) override;
    std::string variable;
    int64_t amount;
};

// Sets a global variable.
class ActionVariableSet final : public Action {
public:
    ActionVariableSet(std::string variable, VariableValue value)
        : variable(std::move(variable)), value(std::move(value)) {}
    std::unique_ptr<Action> clone() const override { return std::make_unique<ActionVariableSet>(*this); }
    bool instantExecute(engine::GameObject* target, Actions& actions, int index) override;
    std::string variable;
    VariableValue value;
};

enum class DestroyWhat {
    Self,    // the object the action list is on
    Target,  // the object that set the list off
};

// Destroys an object (at the end of the frame).
class ActionDestroy final : public Action {
public:
    explicit ActionDestroy(DestroyWhat what = DestroyWhat::Self) : what(what) {}
    std::unique_ptr<Action> clone() const override { return std::make_unique<ActionDestroy>(*this); }
    bool instantExecute(engine::GameObject* target, Actions& actions, int index) override;
    DestroyWhat what;
};

enum class TriggerOn {
    Enter,      // something enters this object's trigger collider
    Collision,  // something touches this object's solid collider
};

// Runs an action list when an object with the right tag enters this object's trigger or touches
// it. The object counts when its collider's object or that collider's body's object has the tag.
class Trigger final : public engine::Component {
public:
    const char* typeName() const override { return "Trigger"; }
    TriggerOn on = TriggerOn::Enter;
    std::string otherTag = "Player";  // empty: anything sets it off
    engine::Handle<Actions> actions;  // empty: the Actions on this object

    void onTriggerEnter(engine::Collider& other) override;
    void onCollisionEnter(const engine::Collision& collision) override;

private:
    void fire(engine::Collider& other);
};

// ---- melee ----

enum class FighterState { Idle, Attacking, HitReaction, KnockedOut };

// A character that fights. It moves when told (through its RigidBody when it has one, so it
// stands on the ground and bumps into others; otherwise by its transform), attacks, staggers when
// hit and falls over when its health runs out. Times are scaled seconds: a time scale of 0
// freezes a fight.
//
// An attack winds up, then hits every other character that is not knocked out, stands within
// attackReach in front (within attackAngle of its forward) and is not behind it; then it
// recovers. A hit takes attackDamage from the target's health and staggers it (which ends an
// attack it was winding up); at 0 health the target is knocked out: it stops, falls over and
// logs "<name> is knocked out".
class Character final : public engine::Component {
public:
    const char* typeName() const override { return "Character"; }
    float maxHealth = 100;
    float health = 100;
    float moveSpeed = 3;       // metres per second
    float attackDamage = 25;
    float attackReach = 1.4f;  // metres from its position
    float attackAngle = 60;    // degrees either side of its forward
    float windUpSeconds = 0.25f;
    float recoverSeconds = 0.35f;
    float hitReactionSeconds = 0.4f;
    float lyingHeight = 0.35f;  // how high its feet end up when it lies knocked out: half its thickness

    engine::Event<Character&> onHit;       // the attacker, after the health fell
    engine::Event<> onKnockedOut;

    FighterState state() const { return state_; }
    bool isKnockedOut() const { return state_ == FighterState::KnockedOut; }
    // Starts an attack when it is idle; false (nothing happens) while attacking, staggered or out.
    bool attack();
    // Walks along a world direction (its height ignored; longer than 1 counts as 1) and turns to
    // face it, until the next move() (a zero direction stands still). Nothing while attacking,
    // staggered or out, which also stop it. Controllers call it every frame.
    void move(const engine::Vec3& direction);
    // Turns at once to face a point (on the level plane).
    void face(const engine::Vec3& point);
    // Takes a hit from attacker: health falls by damage, then a stagger or the knock-out.
    void takeHit(Character& attacker, float damage);
    // The nearest other character that an attack could hit if it faced it (within attackReach on
    // the level plane, not knocked out); nullptr when none.
    const Character* nearestInReach() const;

    void update() override;
    void fixedUpdate() override;

private:
    // Every other active character, not knocked out, within attackReach on the level plane, with
    // its offset from this one (height ignored) and the offset's length.
    template <class Fn>
    void forEachInReach(Fn fn) const;
    void land();
    void setWalk(const engine::Vec3& velocity);
    FighterState state_ = FighterState::Idle;
    double stateSince_ = 0;  // scaled time the state began
    bool landed_ = false;    // the attack in progress has struck
    engine::Vec3 walk_{0, 0, 0};  // the walking velocity until the next move()
    bool walkByBody_ = false;     // walks through its RigidBody (else by its transform)
    engine::Quat upright_{1, 0, 0, 0};  // its rotation when it was knocked out
    engine::Vec3 fallenFrom_{0, 0, 0};  // and its position
};

// Fights from the keyboard and the screen: the arrow keys or W/A/S/D walk (along the level's x
// and z), attackKey or a press of the button named attackButton attacks. The button is looked up
// by name every frame until found (it may be switched on later).
class PlayerFighter final : public engine::Component {
public:
    PlayerFighter() = default;
    PlayerFighter(const PlayerFighter& other);
    const char* typeName() const override { return "PlayerFighter"; }
    engine::Key attackKey = engine::Key::J;
    std::string attackButton = "btnAttack";
    void update() override;
    // What the button does.
    void attackPressed();

private:
    // Turns to the nearest fighter within reach (when free to), then attacks.
    void strike(Character& me);
    engine::Handle<engine::Button> hooked_;  // the button whose clicks it listens to
};

// Walks up to its target and attacks it, again every attackEverySeconds while it is in reach,
// until one of them is knocked out. The target is `target`, or else the first active object
// tagged targetTag.
class OpponentFighter final : public engine::Component {
public:
    const char* typeName() const override { return "OpponentFighter"; }
    engine::Handle<engine::GameObject> target;
    std::string targetTag = "Player";
    float attackEverySeconds = 1.2f;
    float sightRange = 40;  // metres; a target further away is left alone
    void update() override;

private:
    double lastAttack_ = -1e9;
};

// ---- camera ----

// Where a camera is: a world position and rotation.
struct CameraPose {
    engine::Vec3 position{0, 0, 0};
    engine::Quat rotation{1, 0, 0, 0};
};

// One way of placing the camera about a target (the character the view is about). Motors are
// components on objects of their own; the camera controller asks its current motor every frame.
// A motor keeps no state of its frames: a pose depends on where the camera is, the target and the
// frame time only, so switching motors never leaves one stale.
class CameraMotor : public engine::Component {
public:
    // Where the camera goes this frame from `from`, dt scaled seconds later. target is never null.
    virtual CameraPose pose(const CameraPose& from, const engine::GameObject& target, float dt) const = 0;
};

// The target's own view: the camera at its eyes (eyeOffset turns with its heading), looking along
// its heading, tilted down by pitch degrees. No damping: the view is the target's.
class FirstPersonMotor final : public CameraMotor {
public:
    const char* typeName() const override { return "FirstPersonMotor"; }
    engine::Vec3 eyeOffset{0, 0.6f, 0.6f};
    float pitch = 5;
    CameraPose pose(const CameraPose& from, const engine::GameObject& target, float dt) const override;
};

// Behind and above the target: the camera catches up with the target's position plus offset
// (which turns with its heading), closing 99% of the gap along each world axis in damping
// seconds (0 snaps), and looks along the target's heading tilted down by pitch degrees.
class FollowMotor final : public CameraMotor {
public:
    const char* typeName() const override { return "FollowMotor"; }
    engine::Vec3 offset{0, 3, -6};
    engine::Vec3 damping{0.3f, 0.3f, 0.3f};
    float pitch = 18;
    CameraPose pose(const CameraPose& from, const engine::GameObject& target, float dt) const override;
};

enum class TargetMotorStand {
    OwnPlace,     // where the motor's object stands, plus standOffset
    BesideTarget, // at the target's position plus standOffset (world axes), so it keeps up
};

// Keeps the target in sight: the camera stands still (or beside the target) and turns to look at
// the target's position plus aimOffset.
class TargetMotor final : public CameraMotor {
public:
    const char* typeName() const override { return "TargetMotor"; }
    TargetMotorStand stand = TargetMotorStand::OwnPlace;
    engine::Vec3 standOffset{0, 0, 0};
    engine::Vec3 aimOffset{0, 0.5f, 0};
    CameraPose pose(const CameraPose& from, const engine::GameObject& target, float dt) const override;
};

// On the camera: after everything else has moved in the frame (lateUpdate), its current motor
// places the camera's object about the target. Without a motor or a target (or while the time
// scale is 0, for damped motors) the camera stays where it is.
class CameraController final : public engine::Component {
public:
    const char* typeName() const override { return "CameraController"; }
    engine::Handle<CameraMotor> currentCameraMotor;
    engine::Handle<engine::GameObject> target;

    // Makes motor (nullptr: none) the current one; the next frame places the camera with it.
    void ChangeCameraMotor(CameraMotor* motor) { currentCameraMotor = engine::Handle<CameraMotor>(motor); }
    CameraMotor* currentMotor() const { return currentCameraMotor.get(); }
    // Places the camera with the current motor now, as a frame of dt seconds would.
    void place(float dt);

    void lateUpdate() override;
};

}  // namespace platform::character
