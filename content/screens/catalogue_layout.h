#pragma once
// Layout pieces of the catalogue's screens.
//
// TemplateFirstGrid lays out the children of its object in cells, row by row from the top left,
// passing over the first child: the grids and lists clone their tile or row template from their
// first child, which must stay live (its clones show exactly when it does) but out of sight. The
// template is kept outside the object's rectangle, where nothing shows it; every later child gets
// a cell. When fitHeight is set the object's height follows its rows, for scrolling.
//
// EmptyNotice shows its panel once a grid has started and made all the tiles it will make, and made
// none: an empty hub says so and offers what to do.
//
// Frame-loop thread only; both act in lateUpdate, after the frame's tasks have added tiles and
// before the frame is drawn.
#include "catalogue/components/grid_view_games.h"
#include "catalogue/components/list_view_games.h"
#include "content/screens/unreachable_notice.h"
#include "platform/engine.h"

namespace content {

class TemplateFirstGrid : public engine::Component {
public:
    const char* typeName() const override { return "TemplateFirstGrid"; }
    int columns = 2;
    engine::Vec2 cellSize{264, 520};
    engine::Vec2 spacing{16, 16};
    engine::Vec2 padding{16, 16};  // left and top
    bool fitHeight = true;

    void lateUpdate() override;
    // The height the cells after the template need, padding included.
    float contentHeight() const;
};

// Shows `notice` while the grid, done building, holds no tile. When `spinner` is set, it also
// hides that loading indicator once the grid is done: the grids' own rules keep it while the
// thumbnail folder holds other files than this grid's, and a spinner turning beside finished tiles
// or under the empty card says something is still coming when nothing is (and keeps an idle
// window drawing). While `unreachable` shows its card, the panel stays hidden: an empty grid then
// says nothing true.
class EmptyNotice : public engine::Component {
public:
    const char* typeName() const override { return "EmptyNotice"; }
    engine::Handle<GridViewGames> grid;
    engine::Handle<engine::GameObject> notice;
    engine::Handle<engine::GameObject> spinner;
    engine::Handle<UnreachableNotice> unreachable;

    void lateUpdate() override;
};

// Shows `notice` once the saved-scene list has arrived without a name.
class SavedScenesNotice : public engine::Component {
public:
    const char* typeName() const override { return "SavedScenesNotice"; }
    engine::Handle<ListViewGames> list;
    engine::Handle<engine::GameObject> notice;

    void lateUpdate() override;
};

}  // namespace content
