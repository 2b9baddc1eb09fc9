#include "editor/components/local_level_save.h"

#include <algorithm>

#include "editor/components/test_play_level.h"
#include "editor/components/ui_manager.h"
#include "level/data_folder.h"

std::string LocalLevelSave::levelName() const {
    UIManager* ui = UIManager::_instance.get();
    std::string name = ui ? ui->getloadedSceneName() : std::string();
    std::erase(name, ' ');
    return name.empty() ? scene().name() : name;
}

void LocalLevelSave::save() {
    const std::string name = levelName();
    const auto path = level::DataFolder(engine().dataDir()).stagedLevel(name);
    if (!path) {
        log().warning("not a usable scene name: " + name);
        return;
    }
    if (auto written = engine::files::writeFileAtomic(*path, TestPlayLevel::documentOf(scene())); !written) {
        log().error(written.error().message);
        return;
    }
    log().info("level saved locally: " + path->filename().string());
}
