/* The settings panel of one docked icon: its launch command, its drop
 * command, whether it starts with the manager, and its image. */
#include "icons/dock.h"

void wShowDockAppSettingsPanel(AppIcon *) {}

void wCloseDockAppSettingsPanel(AppIcon *) {}
