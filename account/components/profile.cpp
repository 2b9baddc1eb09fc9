/*
 * Reads the stored account once at start and fills the label only when both exist.
 */
#include "account/components/profile.h"

#include "level/data_folder.h"

void Profile::start() {
    const auto account = level::DataFolder(engine().dataDir()).readAccount();
    engine::Text* label = emailtxt.get();
    if (!account || !label) return;
    label->text = "Names:" + account->displayName + "\n" + "Email:" + account->email;
}
