/*
 * Requests the screen at a fixed build index and ignores the result.
 */
#include "editor/components/buttons_manager.h"

void ButtonsManager::LoadGame() { (void)engine().loadScreen(kGameScreenIndex); }
