#pragma once

namespace vk::state
{
// Whether the text of a saved state blob (the framework's binary XML
// envelope: a magic number, the text's length, the text) may be handed to the
// framework's XML reader. Blobs too short to hold text pass; the reader
// refuses them itself.
bool textIsReadable (const void* data, int sizeInBytes);
} // namespace vk::state
