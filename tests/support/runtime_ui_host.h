// A host for the in-game settings menu's tests: it keeps values and texts by
// item id, logs the calls that change something ("set ID V", "run ID",
// "text ID T"), records which items were read, and can make its callbacks
// fail or its items disabled. RuntimeUiMenu builds an open menu on it.
#pragma once

#include "presentation/redava_runtime_ui.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

struct RuntimeUiHost {
    std::map<std::string, int> values;
    std::map<std::string, std::string> texts; // get_text fails for an id without one
    std::vector<std::string> log;
    std::vector<std::string> queried; // ids passed to get_value, in order
    std::vector<int> open_changes;
    int changes = 0; // on_changed calls
    bool fail_get = false, fail_set = false;
    std::set<std::string> disabled;
};

// A config with every callback wired to the host.
RedavaRuntimeUiConfig runtime_ui_host_config(RuntimeUiHost &host, const RedavaRuntimeUiItem *items,
                                             size_t count);

// An item without help text.
RedavaRuntimeUiItem runtime_ui_item(const char *id, const char *section, const char *label,
                                    int kind, int min = 0, int max = 0, int step = 0,
                                    const char *const *choices = nullptr, size_t choice_count = 0,
                                    const int *choice_values = nullptr);

// A menu over its own items and host, opened at the section list; `adjust`
// may change the config (title, flags, ...) before the menu is created.
struct RuntimeUiMenu {
    RuntimeUiHost host;
    std::vector<RedavaRuntimeUiItem> items;
    RedavaRuntimeUi *ui;
    explicit RuntimeUiMenu(std::vector<RedavaRuntimeUiItem> list,
                           const std::function<void(RedavaRuntimeUiConfig &)> &adjust = {});
    ~RuntimeUiMenu();
    RuntimeUiMenu(const RuntimeUiMenu &) = delete;
    RuntimeUiMenu &operator=(const RuntimeUiMenu &) = delete;
};
