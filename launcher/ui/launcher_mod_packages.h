// The "Installed packages" page of the Mods view: the install button, the
// search field and the status line, the list of installed packages and the
// selected package's details (author, source, licence, version rollback,
// removal and, for a provider without feature operations, the enable switch
// and the package options). Every frame asks the mod provider again; the
// page keeps no catalog of its own and writes only mod_status and
// mod_package_selected.
#pragma once

#include "mods/mod_provider.h"

struct LauncherModel;
struct LauncherTheme;

// Draws the page; nothing without a model, a provider or its package_count
// and package_get slots.
void draw_mod_packages(LauncherModel *model, const LauncherTheme &theme);

// The search test: an empty query matches; otherwise the query occurs in
// name + " " + id + " " + author + " " + description, both folded to lower
// case by ASCII letters only (other bytes match only themselves).
bool mod_text_matches(const char *query, const RedavaLauncherCModPackage &package);
