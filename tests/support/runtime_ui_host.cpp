// The settings menu's test host: see runtime_ui_host.h.
#include "support/runtime_ui_host.h"

#include <stdio.h>

namespace {

RuntimeUiHost *host_of(void *user) {
    return (RuntimeUiHost *)user;
}

// Every query is recorded, even one that then fails. It fails when fail_get is set or the id has
// no value, and *out is then left untouched.
int get_value(void *user, const RedavaRuntimeUiItem *item, int *out) {
    RuntimeUiHost *h = host_of(user);
    h->queried.push_back(item->id);
    if (h->fail_get || !h->values.count(item->id)) return 0;
    *out = h->values[item->id];
    return 1;
}
// The call is logged before fail_set is checked, so a refused set still shows in the log but
// leaves the value as it was.
int set_value(void *user, const RedavaRuntimeUiItem *item, int value) {
    RuntimeUiHost *h = host_of(user);
    h->log.push_back(std::string("set ") + item->id + " " + std::to_string(value));
    if (h->fail_set) return 0;
    h->values[item->id] = value;
    return 1;
}
// Activation only logs and returns 1.
int activate(void *user, const RedavaRuntimeUiItem *item) {
    host_of(user)->log.push_back(std::string("run ") + item->id);
    return 1;
}
// An item is enabled unless its id is in disabled.
int is_enabled(void *user, const RedavaRuntimeUiItem *item) {
    return !host_of(user)->disabled.count(item->id);
}
void on_changed(void *user) {
    host_of(user)->changes++;
}
void on_open_changed(void *user, int open) {
    host_of(user)->open_changes.push_back(open);
}
// Copies the stored text, cut to `size` by snprintf. An id without text fails and leaves the
// buffer as it was.
int get_text(void *user, const RedavaRuntimeUiItem *item, char *buffer, size_t size) {
    RuntimeUiHost *h = host_of(user);
    if (!h->texts.count(item->id)) return 0;
    snprintf(buffer, size, "%s", h->texts[item->id].c_str());
    return 1;
}
// Returns 1 after logging and storing the text, so a later get_text returns it.
int set_text(void *user, const RedavaRuntimeUiItem *item, const char *text) {
    RuntimeUiHost *h = host_of(user);
    h->log.push_back(std::string("text ") + item->id + " " + text);
    h->texts[item->id] = text;
    return 1;
}

} // namespace

RedavaRuntimeUiConfig runtime_ui_host_config(RuntimeUiHost &host, const RedavaRuntimeUiItem *items,
                                             size_t count) {
    // Zero-initialised, so fields not set here, such as a title or flags, stay zero unless an
    // adjust callback sets them.
    RedavaRuntimeUiConfig config = {};
    config.items = items;
    config.item_count = count;
    // Every callback gets the host back through user, so the host must outlive any menu built from
    // this config.
    config.user = &host;
    config.get_value = get_value;
    config.set_value = set_value;
    config.activate = activate;
    config.is_enabled = is_enabled;
    config.on_changed = on_changed;
    config.on_open_changed = on_open_changed;
    config.get_text = get_text;
    config.set_text = set_text;
    return config;
}

RedavaRuntimeUiItem runtime_ui_item(const char *id, const char *section, const char *label,
                                    int kind, int min, int max, int step,
                                    const char *const *choices, size_t choice_count,
                                    const int *choice_values) {
    // The fourth field, the help text, is left null; the order follows the item struct's fields.
    return {id,  section, label,   nullptr,      kind,         min,
            max, step,    choices, choice_count, choice_values};
}

RuntimeUiMenu::RuntimeUiMenu(std::vector<RedavaRuntimeUiItem> list,
                             const std::function<void(RedavaRuntimeUiConfig &)> &adjust)
    : items(std::move(list)) {
    // host is declared before items, so it is already built here. items.data() points into this
    // object's vector, which must not grow afterwards.
    RedavaRuntimeUiConfig config = runtime_ui_host_config(host, items.data(), items.size());
    if (adjust) adjust(config);
    // The menu is created and opened at once, so tests start at the section list.
    ui = redava_runtime_ui_create(&config);
    redava_runtime_ui_open(ui);
}

RuntimeUiMenu::~RuntimeUiMenu() {
    // Copying is deleted, so each menu is destroyed exactly once.
    redava_runtime_ui_destroy(ui);
}
