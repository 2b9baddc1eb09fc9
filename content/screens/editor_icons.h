#pragma once
// The editor's toolbar and list icons: white line pictures on a transparent background, tinted
// by the image that shows them. Drawn here (distance fields, anti-aliased over a pixel) at a size
// that stays sharp on a window twice the reference size; each is made once and shared.
// Threads: frame-loop thread (the first call of each kind draws it).
#include <cstddef>
#include <memory>
#include <string>

#include "platform/engine/ui.h"
#include "platform/engine/ui_kit.h"

namespace content {

enum class EditorIcon {
    Move,        // four arrows
    Rotate,      // a circling arrow
    Scale,       // a box with an arrow out of its corner
    Undo,        // an arrow turning back to the left
    Redo,        // the same to the right
    Focus,       // a crosshair
    Trash,       // a bin: delete
    SaveDevice,  // an arrow down into a tray: save on this device
    Account,     // a head and shoulders
    Home,        // a house: back to the games
    List,        // three lines with bullets
    ChevronRight,
    ChevronDown,  // the last: kEditorIconCount follows it
};
inline constexpr std::size_t kEditorIconCount = static_cast<std::size_t>(EditorIcon::ChevronDown) + 1;

std::shared_ptr<const engine::Sprite> editorIcon(EditorIcon icon);

// A button that shows an icon instead of its caption (the caption's object stays, switched off),
// 30 x 30 in the middle, letting presses through to the button; size it with its RectTransform.
engine::Button& iconButton(engine::GameObject& parent, const std::string& name, EditorIcon icon,
                           engine::Vec4 tint = engine::ui::theme().text);

}  // namespace content
