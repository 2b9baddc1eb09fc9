#pragma once
// The card a publish that stopped shows over the editor at once: which step failed and why, Retry
// (RetryButton: the card goes, the save controller's chain runs again from the press) and Back to
// editing (BackToEditingButton: the card goes and the editor panel with Save comes back).
//
// Screen building and frame-loop thread only; the card listens to the save controller it is built
// for and lives as long as the screen.
#include "editor/components/ui_manager.h"
#include "platform/engine.h"

namespace content {

// Builds the card (hidden) on `canvas`, `topInset` units under the screen's top, and wires it to
// `controller`'s failures. `editorPanel` is the panel Back to editing shows again.
engine::GameObject& addPublishFailedCard(engine::GameObject& canvas, float topInset, UIManager& controller,
                                         engine::GameObject& editorPanel);

}  // namespace content
