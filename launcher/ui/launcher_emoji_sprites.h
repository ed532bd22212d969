// The launcher screens' colour-emoji sprites: one entry per emoji the chat
// and player texts have shown, rendered in colour at the font's pixel size
// and drawn as custom glyphs of the font atlas (apply_scale places them).
// The total of their pixels is capped at kEmojiSpriteBudgetBytes; sprites
// past it, those that fail to render and those wider or taller than
// kEmojiSpriteMaxSide stay invalid and show no glyph.
//
// The list and its counters are the launcher UI thread's alone.
#pragma once

#include "launcher/redava_emoji.h"

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <unordered_map>
#include <vector>

struct LauncherEmojiSprite {
    std::string text;            // the emoji cluster as UTF-8
    uint32_t codepoint;          // the private-use code point drawn in its place
    int width, height;           // in pixels; 0 while invalid
    std::vector<uint8_t> pixels; // width x height RGBA, rows top to bottom
    bool valid;                  // rendered and within the budget
    int rect_id;                 // its rectangle in the font atlas, -1 when none
};

constexpr size_t kEmojiSpriteBudgetBytes = 8u * 1024u * 1024u;
// The largest width and height a sprite may have; a larger image counts as a
// failed render. Each sprite must fit the narrowest font atlas ImGui builds
// (512 pixels less 1 of padding), or the atlas cannot be built and ImGui
// stops the program; 256 leaves room to spare and is ample for an emoji at
// a font's pixel size (a long chain of joined emoji or an odd flag sheet
// makes wider images).
constexpr int kEmojiSpriteMaxSide = 256;
constexpr size_t kEmojiSpriteLimit = 1024; // sprites per process

extern std::vector<LauncherEmojiSprite> g_emoji_sprites;
extern int g_emoji_px;              // the pixel size the sprites were rendered for, 0 at first
extern size_t g_emoji_sprite_bytes; // total pixel bytes of the valid sprites
extern bool g_emoji_atlas_dirty;    // sprites wait to be placed in the font atlas
// Cluster text -> index in g_emoji_sprites; a cluster is looked up before it
// is rendered, so each one is rendered at most once.
extern std::unordered_map<std::string, int> g_emoji_lookup;

// The colour renderer's form (redava_emoji_render).
typedef int (*LauncherEmojiRenderFn)(const char *text, size_t length, int pixel_size,
                                     RedavaEmojiImage *out);

// The renderer sprites are drawn with; null means redava_emoji_render.
extern LauncherEmojiRenderFn g_emoji_renderer;

// Renders one sprite at `px` pixels with `render` (null: g_emoji_renderer):
// on success, with both sides at most kEmojiSpriteMaxSide, it keeps the
// pixels and its size, turns valid and its bytes are added to
// g_emoji_sprite_bytes. 1 on success.
int launcher_emoji_sprite_render(LauncherEmojiSprite *sprite, int px, LauncherEmojiRenderFn render);

// Renders every sprite again at `px` pixels with `render` (null:
// g_emoji_renderer): each sprite's pixels are dropped, and while the total
// is below the budget the next one is rendered; a success keeps its pixels
// and adds them to the total. Sets g_emoji_px.
void launcher_emoji_sprites_render(int px, LauncherEmojiRenderFn render);
