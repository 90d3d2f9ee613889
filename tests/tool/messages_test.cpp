// The texts of the tool's lines that users and scripts match word for word,
// stated once here. Every other test builds the lines it expects from
// messages.h (message_lines.h), so rewording a line fails this table alone.
#include <gtest/gtest.h>

#include "files/messages.h"

namespace {

TEST(Messages, FixedTextsStayWordForWord) {
  using namespace linscale_cli;
  struct Fixed {
    const char* format;
    const char* text;
  };
  const Fixed fixed[] = {
      {MSG_LOADING, "Loading image: %s\n"},
      {MSG_RESOLUTION, "Resolution: %ux%u, Channels: %u\n"},
      {MSG_RESAMPLING, "Resampling to %ux%u\n"},
      {MSG_WRITING, "Writing TGA file: %s\n"},
      {MSG_USAGE, "Usage: input_image output_image.tga width height\n"},
      {MSG_INVALID_SIZE, "Invalid output width/height!\n"},
      {MSG_LOAD_FAILED, "Failed loading image!\n"},
      {MSG_TOO_LARGE, "Image is too large!\n"},
      {MSG_OUT_OF_MEMORY, "Out of memory!\n"},
      {MSG_WRITE_FAILED, "Failed writing output image!\n"},
  };
  for (const Fixed& f : fixed) EXPECT_STREQ(f.format, f.text);
}

}  // namespace
