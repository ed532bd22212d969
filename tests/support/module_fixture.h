// A program module made for a test, generated from the given image (its size
// and SHA-256): without native routines, or with one that is never reached,
// so that it suits no other image.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct SnesProgramModule;

// Registers the module `id` once per process (the registry never shrinks)
// and returns it; a later call with the same id returns the first module.
const SnesProgramModule *test_module_for_image(const char *id, const uint8_t *image, size_t size,
                                               bool native_routine = false);
