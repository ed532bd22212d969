// A new, empty memory card for the launcher's disc-console profile: a raw
// 128 KiB image in the standard card layout with every data block free.
//
// The image is 16 blocks of 8,192 bytes. Block 0 holds 64 frames of 128
// bytes: the header frame ("MC"), 15 directory frames (one per data block,
// all marked free), 20 broken-sector frames (none listed), 27 empty frames
// and, last, a copy of the header frame. Byte 127 of each frame is the
// exclusive-or of its bytes 0..126. Blocks 1..15 are all 0xFF.
#pragma once

enum {
    kVirelMemcardSize = 131072,
    kVirelMemcardBlockSize = 8192,
    kVirelMemcardFrameSize = 128,
};

// Writes a freshly formatted card as the whole content of `path`, replacing
// any file there in one step: a failed or short write leaves the old file
// as it was and no partial file. 0 when the whole image was written; -1 for
// a null or empty path, no memory for the image, or a failed write (with one
// "[launcher]" line on standard error).
int virel_memcard_format_file(const char *path);
