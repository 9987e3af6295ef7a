#pragma once
// The stock textures: numbered pictures a skin surface can tile instead of
// an image file. They come from one data file installed with the program,
// "textures.pack" in the framework's shared folder, made by
// scripts/make_stock_textures.py. The pack is data only; nothing in it is
// ever run.
//
// Pack layout (all fields little-endian u32):
//   "KXTP", version 1, count (1 to 10,000),
//   count entries of { name offset, name length, data offset, data length }
//   (offsets from the start of the file), then the names (8-bit text,
//   1 to 255 bytes, no zero byte) and the pictures (packed DIBs) they point at.
// A count outside 1..10,000, a wrong magic or version, or a table that does
// not fit the file gives no textures. An entry whose name or picture lies
// outside the file, or whose picture fails DIB::is_well_formed, keeps its
// number (so skins keep naming the same textures) but has no name and no
// data; lists skip it and surfaces naming it paint without a picture.

#include "core/string/kx_string.h"

namespace kx {

class DIB;
class Icon;

// "textures.pack" joined to the framework's shared folder.
String stock_texture_pack_path();
// Reads the installed pack (once at start-up); false when it cannot be had,
// which leaves no textures.
bool stock_textures_load();
// The same from bytes in memory (also what the file load does).
bool stock_textures_load_bytes(const String& bytes);
// Forgets the pack and the pictures made from it.
void stock_textures_unload();

// The number of textures, or 0.
int stock_texture_count();
// The texture's name, or null for an index out of range or a bad entry.
const char* stock_texture_name(int index);
// The texture's packed DIB copied into bytes (true); otherwise bytes
// emptied and false.
bool stock_texture_data(int index, String& bytes);
// The texture's bytes into the picture, then DIB::validate; its result.
bool stock_texture_load(int index, DIB& dib);
// The texture's picture, made on first request and shared by every surface
// that tiles it until the pack is unloaded; null when there is none.
Icon* stock_texture_picture(int index);

} // namespace kx
