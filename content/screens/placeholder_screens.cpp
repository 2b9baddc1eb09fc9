#include "content/screens/placeholder_screens.h"

#include "catalogue/components/grid_view_games.h"
#include "catalogue/components/list_view_games.h"
#include "content/screen_list.h"
#include "content/screens/screen_kit.h"

namespace content {

namespace {

// Shows what the placeholder stands for, with the chosen name filled in when it starts.
class PlaceholderLine : public engine::Component {
public:
    const char* typeName() const override { return "PlaceholderLine"; }
    engine::Handle<engine::Text> label;
    std::string (*line)() = nullptr;
    void start() override {
        // Without a label or a function the text stays as it was built, empty.
        if (engine::Text* t = label.get(); t && line) t->text = line();
    }
};

void placeholder(engine::Scene& s, const std::string& title, const std::string& back, std::string (*line)()) {
    engine::GameObject& canvas = kit::canvas(s);
    kit::stretch(kit::panel(canvas, "Background", kit::palette().background, kit::Corners::Square).gameObject());
    kit::topBar(canvas, title, back);
    engine::GameObject& card = kit::panel(canvas, "Card").gameObject();
    kit::place(card, {0.5f, 0.5f}, {496, 240}, {0, 80});
    auto& text = kit::label(card, "Line", "", kit::kBodySize);
    kit::stretch(text.gameObject(), 24, 24, 24, 24);
    auto& filler = card.addComponent<PlaceholderLine>();
    filler.label = text;
    // A plain function pointer, so the lambdas passed in cannot capture anything; they read the
    // chosen name from a static member instead.
    filler.line = line;
}

}  // namespace

void buildPlayPlaceholder(engine::Scene& s, AppServices&) {
    placeholder(s, "Play", kGameViewScreen,
                [] { return "Playing " + GridViewGames::scenenamexs + " comes with the play modes."; });
}

void buildPlayerWorkingPlaceholder(engine::Scene& s, AppServices&) {
    placeholder(s, "Play", kSavedScenesScreen,
                [] { return "Playing " + ListViewGames::scenenamexs + " comes with the play modes."; });
}

}  // namespace content
