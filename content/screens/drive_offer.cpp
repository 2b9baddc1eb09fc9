/*
 * Searches the level's objects for the car template and lays out the two buttons from the answer.
 * Each check comes before Play's rectangle is changed, so an early return leaves Play as it was.
 */
#include "content/screens/drive_offer.h"

#include "content/screens/vehicle_screen.h"
#include "level/level_document_reader.h"
#include "platform/engine/files.h"

namespace content {

namespace {

bool holdsTheCar(const base::Result<std::filesystem::path>& file) {
    if (!file) return false;
    auto text = engine::files::readFile(*file);
    if (!text) return false;
    auto level = LevelData::readLevelDocument(*text);
    if (!level) return false;
    for (const auto& o : level->ObjectsInScene.objects)
        if (o.name == kCarTemplate) return true;
    return false;
}

}  // namespace

void DriveOffer::start() {
    engine::GameObject* d = drive.get();
    if (!d) return;
    const bool offered = holdsTheCar(levelFile);
    d->setActive(offered);
    if (!offered) return;
    // Play and Drive share Play's row: each a little under half of it.
    engine::GameObject* p = play.get();
    auto* row = p ? p->getComponent<engine::RectTransform>() : nullptr;
    auto* own = d->getComponent<engine::RectTransform>();
    if (!row || !own) return;
    const float half = row->sizeDelta.x / 2;
    const float gap = 8;
    own->anchorMin = row->anchorMin;
    own->anchorMax = row->anchorMax;
    own->pivot = row->pivot;
    own->sizeDelta = {half - gap, row->sizeDelta.y};
    // Worked out from Play's x before the lines below move it. With a centred pivot, a row 400
    // wide at x 0 gives half 200: both buttons become 192 wide, Drive at 100 and Play at -100, 8
    // apart.
    own->anchoredPosition = {row->anchoredPosition.x + half / 2, row->anchoredPosition.y};
    row->sizeDelta.x = half - gap;
    row->anchoredPosition.x -= half / 2;
}

}  // namespace content
