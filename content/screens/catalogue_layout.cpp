/*
 * Places grid cells and switches notice panels, working both out afresh from the current state in
 * lateUpdate. EmptyNotice relies on the grid's template convention: one child left means no tiles.
 * Panels are switched only when their state differs.
 */
#include "content/screens/catalogue_layout.h"

#include <cmath>

namespace content {

namespace {
// Far left of any screen: what lies there is never drawn and never under the pointer.
constexpr float kOutOfSight = -100000;
}  // namespace

float TemplateFirstGrid::contentHeight() const {
    const size_t cells = gameObject().childCount() > 0 ? gameObject().childCount() - 1 : 0;
    const size_t cols = static_cast<size_t>(std::max(columns, 1));
    // Rounds up: 5 cells in 2 columns give (5 + 1) / 2 = 3 rows, and with the default sizes a
    // height of 32 + 3 * 520 + 2 * 16 = 1624.
    const size_t rows = (cells + cols - 1) / cols;
    // With no rows, the unsigned rows - 1 below would wrap to a huge number.
    if (rows == 0) return 0;
    return padding.y * 2 + static_cast<float>(rows) * cellSize.y + static_cast<float>(rows - 1) * spacing.y;
}

void TemplateFirstGrid::lateUpdate() {
    const auto children = gameObject().children();
    const int cols = std::max(columns, 1);
    for (size_t i = 0; i < children.size(); ++i) {
        auto* rect = children[i]->getComponent<engine::RectTransform>();
        if (!rect) continue;
        rect->anchorMin = rect->anchorMax = rect->pivot = {0, 1};
        rect->sizeDelta = cellSize;
        if (i == 0) {
            rect->anchoredPosition = {kOutOfSight, 0};
            continue;
        }
        // Child 4 is cell 3: in 2 columns that is column 1, row 1, so by default x = 16 + 280 =
        // 296 and y = 16 + 536 = 552, negated below because y grows upwards.
        const int cell = static_cast<int>(i) - 1;
        const float x = padding.x + static_cast<float>(cell % cols) * (cellSize.x + spacing.x);
        const float y = padding.y + static_cast<float>(cell / cols) * (cellSize.y + spacing.y);
        rect->anchoredPosition = {x, -y};
    }
    if (fitHeight)
        if (auto* own = gameObject().getComponent<engine::RectTransform>()) own->sizeDelta.y = contentHeight();
}

void EmptyNotice::lateUpdate() {
    const GridViewGames* g = grid.get();
    engine::GameObject* panel = notice.get();
    if (!g || !panel) return;
    const bool done = g->hasStarted() && !g->buildingTiles();
    const bool empty = done && g->gameObject().childCount() <= 1;
    const UnreachableNotice* offline = unreachable.get();
    const bool show = empty && !(offline && offline->showing());
    if (panel->activeSelf() != show) panel->setActive(show);
    if (engine::GameObject* s = spinner.get(); s && done && s->activeSelf()) s->setActive(false);
}

void SavedScenesNotice::lateUpdate() {
    const ListViewGames* l = list.get();
    engine::GameObject* panel = notice.get();
    if (!l || !panel) return;
    // Until hasListed is true, an empty ScenesList only means the names have not arrived, so the
    // panel stays hidden.
    const bool empty = l->hasListed() && l->ScenesList.empty();
    if (panel->activeSelf() != empty) panel->setActive(empty);
}

}  // namespace content
