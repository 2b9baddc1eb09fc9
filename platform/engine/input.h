#pragma once
// Keyboard, mouse and touch state for one frame. The window (or an automation script, or a test)
// feeds it between frames; components read it. Frame-loop thread only.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/engine/math.h"

namespace engine {

enum class Key : uint8_t {
    None, A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space, Return, Escape, Backspace, Tab, LeftShift, RightShift, LeftControl, RightControl,
    LeftAlt, RightAlt, LeftArrow, RightArrow, UpArrow, DownArrow, Delete, Home, End,
    Count
};

// "A", "Space", "LeftShift", "LeftArrow", "1" ... (as scripts write them); Key::None if unknown.
Key keyFromName(std::string_view name);

// Down when pressed on the target; BeginDrag when the pressed pointer first moves, then Drag for
// that move and every later one; at the release EndDrag (only after a BeginDrag), Up, and Click
// when released over the target.
enum class PointerKind { Down, Drag, Up, Click, BeginDrag, EndDrag };

struct PointerEvent {
    Vec2 position;  // screen pixels, origin bottom left
    Vec2 delta;     // movement since the previous pointer event
    int button = 0; // 0 left (or the first finger), 1 right, 2 middle
};

class Input {
public:
    bool getKey(Key k) const { return held_[idx(k)]; }
    bool getKeyDown(Key k) const { return down_[idx(k)]; }
    bool getKeyUp(Key k) const { return up_[idx(k)]; }
    bool getMouseButton(int b) const { return b >= 0 && b < 3 && mouseHeld_[b]; }
    bool getMouseButtonDown(int b) const { return b >= 0 && b < 3 && mouseDown_[b]; }
    bool getMouseButtonUp(int b) const { return b >= 0 && b < 3 && mouseUp_[b]; }
    Vec2 mousePosition() const { return mouse_; }
    // This frame's wheel turns in notches (positive y: away from the user; positive x: right),
    // those not taken by a scrolling widget under the pointer.
    Vec2 mouseScrollDelta() const { return scroll_; }
    // Named axes. Raw values (getAxisRaw) come straight from the keys and the game controller:
    //   "Horizontal"  -1..1: A / LeftArrow negative, D / RightArrow positive; the left stick's x
    //   "Vertical"    -1..1: S / DownArrow negative, W / UpArrow positive; the left stick's y
    //   "GasPedal"     0..1: W / UpArrow; the right trigger
    //   "BreakPedal"   0..1: S / DownArrow; the left trigger
    // (of keys and controller, the one pushed further counts). getAxis gives these smoothed: the
    // value moves towards the raw one at kAxisSensitivity units per second, falls back to 0 at
    // kAxisGravity units per second once released, and jumps to 0 first when the raw value turns
    // to the other side. Smoothing runs once a frame on unscaled time (advanceAxes), so it goes on
    // while the game's time scale is 0.
    // "Mouse X" and "Mouse Y" (both calls): this frame's pointer movement, one unit per
    // kPixelsPerMouseUnit pixels.
    float getAxis(std::string_view name) const;
    float getAxisRaw(std::string_view name) const;
    static constexpr float kAxisSensitivity = 3.0f;
    static constexpr float kAxisGravity = 3.0f;

    // Feeding, between frames.
    void setKey(Key k, bool held);
    void setMouseButton(int b, bool held);
    void moveMouseTo(Vec2 position);
    void addMouseScroll(Vec2 notches) { scroll_ += notches; }
    // A game controller's analog input (the window feeds SDL's game controller here): stick axes
    // -1..1 (y positive pushed away from the player), triggers 0..1.
    enum class PadAxis : uint8_t { LeftX, LeftY, LeftTrigger, RightTrigger, Count };
    void setPadAxis(PadAxis axis, float value);
    // Moves the smoothed axes on by seconds; the loop calls it at the start of each frame.
    void advanceAxes(float seconds);
    // Clears this frame's edges and movement; the loop calls it after each frame.
    void endFrame();

    static constexpr float kPixelsPerMouseUnit = 10.0f;

private:
    static size_t idx(Key k) { return static_cast<size_t>(k); }
    static constexpr size_t kKeys = static_cast<size_t>(Key::Count);
    std::array<bool, kKeys> held_{}, down_{}, up_{};
    std::array<bool, 3> mouseHeld_{}, mouseDown_{}, mouseUp_{};
    Vec2 mouse_{0, 0};
    Vec2 mouseDelta_{0, 0};
    Vec2 scroll_{0, 0};
    enum SmoothedAxis : size_t { kHorizontal, kVertical, kGas, kBrake, kSmoothedAxes };
    static int smoothedIndex(std::string_view name);
    float rawAxis(size_t axis) const;
    std::array<float, kSmoothedAxes> smoothed_{};
    std::array<float, static_cast<size_t>(PadAxis::Count)> pad_{};
};

}  // namespace engine
