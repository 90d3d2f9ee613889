// The in-memory run gives the very bytes the tool writes to a file, and the
// same failures, from the same code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "files/resize_file.h"
#include "tool_test_support.h"

namespace {

using tool_test::Bytes;

class ResizeInMemory : public tool_test::ScratchDirTest {};

// The binary reads in.tga from disk while the in-memory run gets the same bytes through a pointer,
// and the results are compared whole, header included.
TEST_F(ResizeInMemory, MatchesTheFileTheToolWrites) {
  Bytes pixels;
  for (int i = 0; i < 7 * 5 * 4; ++i) pixels.push_back(static_cast<uint8_t>(i * 53 % 256));
  const Bytes file = tool_test::input_tga(2, 7, 5, 32, pixels);
  const std::string in = path("in.tga");
  ASSERT_TRUE(tool_test::write_file(in, file));
  for (const char* filter : {"blackman", "mitchell", "box"}) {
    const std::string out = path("out.tga");
    ASSERT_EQ(tool_test::run_linscale({in, out, "3", "9", filter}).status, 0) << filter;
    Bytes written;
    ASSERT_TRUE(tool_test::read_file(out, &written));

    // These names differ from the paths given to the tool, so equal bytes also show that the
    // output does not depend on them.
    linscale_cli::ResizeArgs args{"in", "out", 3, 9, filter};
    uint8_t* Ptga = nullptr;
    size_t size = 0;
    ASSERT_EQ(linscale_cli::resize_encoded_image(args, file.data(), file.size(), &Ptga, &size), 0);
    EXPECT_EQ(Bytes(Ptga, Ptga + size), written) << filter;
    // The result belongs to the caller and is released with free, not delete.
    std::free(Ptga);
  }
}

TEST_F(ResizeInMemory, FailuresHandBackNothing) {
  const Bytes garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  // A valid one-pixel grey image, so that the width and filter cases fail for their own argument
  // and not in decoding.
  const Bytes dot = tool_test::input_tga(3, 1, 1, 8, {7});
  struct Case {
    const char* what;
    const Bytes* file;
    int32_t width;
    const char* filter;
  };
  const Case cases[] = {
      {"undecodable", &garbage, 4, "box"},
      {"width 0", &dot, 0, "box"},
      {"unknown filter", &dot, 4, "nope"},
  };
  for (const Case& c : cases) {
    linscale_cli::ResizeArgs args{"in", "out", c.width, 4, c.filter};
    uint8_t* Ptga = reinterpret_cast<uint8_t*>(&args);  // must be overwritten
    // Like the pointer above, starts at a value the call must replace: failure has to store 0, not
    // merely leave size alone.
    size_t size = 99;
    EXPECT_EQ(linscale_cli::resize_encoded_image(args, c.file->data(), c.file->size(), &Ptga, &size),
              1)
        << c.what;
    EXPECT_EQ(Ptga, nullptr) << c.what;
    EXPECT_EQ(size, 0u) << c.what;
  }
}

}  // namespace
