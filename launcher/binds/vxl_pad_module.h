// The thirteen operations of a console's pad-profile module, each the gamepad
// binding store's operation of the same name with the module's spec. Only the
// modules' own source files include this; their headers declare the
// operations one by one.
#pragma once

#include "launcher/binds/vxl_pad_binds.h"

// Defines PREFIX##_init ... PREFIX##_deadzone over SPEC; LABEL is the name
// of the label operation (the N64 module calls it "source").
#define VXL_PAD_MODULE_DEFINE(PREFIX, LABEL, SPEC)                                                 \
    void PREFIX##_init(const char *path) {                                                         \
        vxl_pad_binds_init(&SPEC, path);                                                           \
    }                                                                                              \
    void PREFIX##_##LABEL(const char *path, const char *guid, int button, char *out,               \
                          int out_size) {                                                          \
        vxl_pad_binds_label(&SPEC, path, guid, button, out, out_size);                             \
    }                                                                                              \
    void PREFIX##_set(const char *path, const char *guid, int button, int kind, int code,          \
                      int direction) {                                                             \
        vxl_pad_binds_set(&SPEC, path, guid, button, kind, code, direction);                       \
    }                                                                                              \
    void PREFIX##_reset(const char *path, const char *guid) {                                      \
        vxl_pad_binds_reset(&SPEC, path, guid);                                                    \
    }                                                                                              \
    void PREFIX##_remember(const char *path, const char *guid, const char *name, int deadzone) {   \
        vxl_pad_binds_remember(&SPEC, path, guid, name, deadzone);                                 \
    }                                                                                              \
    void PREFIX##_save_profile(const char *path, const char *guid, const char *name,               \
                               int name_custom, int deadzone) {                                    \
        vxl_pad_binds_save_profile(&SPEC, path, guid, name, name_custom, deadzone);                \
    }                                                                                              \
    void PREFIX##_rename(const char *path, const char *guid, const char *name) {                   \
        vxl_pad_binds_rename(&SPEC, path, guid, name);                                             \
    }                                                                                              \
    void PREFIX##_delete(const char *path, const char *guid) {                                     \
        vxl_pad_binds_delete(&SPEC, path, guid);                                                   \
    }                                                                                              \
    int PREFIX##_known_count(const char *path) {                                                   \
        return vxl_pad_binds_known_count(&SPEC, path);                                             \
    }                                                                                              \
    int PREFIX##_known_at(const char *path, int index, char *guid_out, int guid_size,              \
                          char *name_out, int name_size) {                                         \
        return vxl_pad_binds_known_at(&SPEC, path, index, guid_out, guid_size, name_out,           \
                                      name_size);                                                  \
    }                                                                                              \
    void PREFIX##_name(const char *path, const char *guid, char *out, int out_size) {              \
        vxl_pad_binds_name(&SPEC, path, guid, out, out_size);                                      \
    }                                                                                              \
    int PREFIX##_name_is_custom(const char *path, const char *guid) {                              \
        return vxl_pad_binds_name_is_custom(&SPEC, path, guid);                                    \
    }                                                                                              \
    int PREFIX##_deadzone(const char *path, const char *guid) {                                    \
        return vxl_pad_binds_deadzone(&SPEC, path, guid);                                          \
    }
