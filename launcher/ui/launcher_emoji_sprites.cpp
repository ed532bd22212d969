// The colour-emoji sprite list: see launcher_emoji_sprites.h.
#include "launcher/ui/launcher_emoji_sprites.h"

// These are the definitions of the header's globals; the list starts empty and g_emoji_px is 0
// until a render pass sets it.
std::vector<LauncherEmojiSprite> g_emoji_sprites;
int g_emoji_px = 0;
size_t g_emoji_sprite_bytes = 0;
bool g_emoji_atlas_dirty = false;
std::unordered_map<std::string, int> g_emoji_lookup;
LauncherEmojiRenderFn g_emoji_renderer = nullptr;

int launcher_emoji_sprite_render(LauncherEmojiSprite *sprite, int px,
                                 LauncherEmojiRenderFn render) {
    // The renderer is chosen in order: the argument, then g_emoji_renderer, then
    // redava_emoji_render.
    if (!render) render = g_emoji_renderer ? g_emoji_renderer : redava_emoji_render;
    RedavaEmojiImage image = {};
    int rendered = 0;
    if (render(sprite->text.data(), sprite->text.size(), px, &image) && image.pixels &&
        image.width > 0 && image.height > 0 && image.width <= kEmojiSpriteMaxSide &&
        image.height <= kEmojiSpriteMaxSide) {
        // Each pixel takes 4 bytes, so one sprite holds at most 256 x 256 x 4 = 262,144 bytes.
        const size_t bytes = (size_t)image.width * (size_t)image.height * 4u;
        sprite->pixels.assign(image.pixels, image.pixels + bytes);
        sprite->width = image.width;
        sprite->height = image.height;
        sprite->valid = true;
        g_emoji_sprite_bytes += bytes;
        rendered = 1;
    }
    // The image is freed on every path, after any pixels have been copied out.
    redava_emoji_free(&image);
    return rendered;
}

void launcher_emoji_sprites_render(int px, LauncherEmojiRenderFn render) {
    g_emoji_sprite_bytes = 0;
    for (LauncherEmojiSprite &sprite : g_emoji_sprites) {
        sprite.pixels.clear();
        sprite.pixels.shrink_to_fit();
        sprite.valid = false;
        sprite.width = sprite.height = 0;
        // The budget is checked before each render, so the sprite that crosses it is kept and the
        // total can pass the budget by at most 262,144 bytes. Later sprites keep their text and
        // index but stay invalid.
        if (g_emoji_sprite_bytes >= kEmojiSpriteBudgetBytes) continue;
        launcher_emoji_sprite_render(&sprite, px, render);
    }
    // The size is stored only after every sprite has been tried at it.
    g_emoji_px = px;
}
