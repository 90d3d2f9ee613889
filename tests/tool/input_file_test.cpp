// Reading the input once: regular files and streams alike, with the size cap
// applied before reading a regular file and while reading a stream.
#include "files/read/input_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "files/limits.h"
#include "message_lines.h"
#include "files/messages.h"
#include "tool_test_support.h"

namespace {

using linscale_cli::free_input;
using linscale_cli::InputBuffer;
using linscale_cli::read_input_file;
using tool_test::Bytes;

class InputFile : public tool_test::ScratchDirTest {};

Bytes pattern(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
  return bytes;
}

// Reads path while another thread writes `bytes` into the FIFO at path.
linscale_cli::ReadStatus read_through_fifo(const std::string& path, const Bytes& bytes,
                                           uint64_t cap, InputBuffer* Pbuffer) {
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::thread writer([&] {
    std::FILE* Pfifo = std::fopen(path.c_str(), "wb");
    if (!Pfifo) return;
    // Stops early if the reader gives up; an empty vector's data() may be null.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), Pfifo);
    std::fclose(Pfifo);
  });
  const linscale_cli::ReadStatus status = read_input_file(path.c_str(), cap, Pbuffer);
  writer.join();
  return status;
}

TEST_F(InputFile, RegularFilesAndStreamsReadWhole) {
  // Sizes around the first stream buffer (64 KiB) and its doublings, and past
  // the size from which a file goes into prefaulted mapped memory.
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{300001},
                      size_t{1600000}}) {
    const Bytes bytes = pattern(size);
    const std::string file = path("in" + std::to_string(size));
    ASSERT_TRUE(tool_test::write_file(file, bytes));
    InputBuffer buffer;
    ASSERT_EQ(read_input_file(file.c_str(), 1 << 22, &buffer), linscale_cli::READ_OK);
    ASSERT_NE(buffer.Pdata, nullptr);
    EXPECT_EQ(Bytes(buffer.Pdata, buffer.Pdata + buffer.size), bytes) << size;
    free_input(&buffer);

    const std::string fifo = path("fifo" + std::to_string(size));
    ASSERT_EQ(read_through_fifo(fifo, bytes, 1 << 22, &buffer), linscale_cli::READ_OK);
    EXPECT_EQ(Bytes(buffer.Pdata, buffer.Pdata + buffer.size), bytes) << size;
    free_input(&buffer);
  }
}

TEST_F(InputFile, CapIsInclusiveForFilesAndStreams) {
  InputBuffer buffer;
  for (size_t size : {size_t{100000}, size_t{1600000}}) {
    const std::string file = path("in" + std::to_string(size));
    ASSERT_TRUE(tool_test::write_file(file, pattern(size)));
    EXPECT_EQ(read_input_file(file.c_str(), size, &buffer), linscale_cli::READ_OK);
    free_input(&buffer);
    EXPECT_EQ(read_input_file(file.c_str(), size - 1, &buffer), linscale_cli::READ_TOO_LARGE);
    EXPECT_EQ(buffer.Pdata, nullptr);
  }
  const Bytes bytes = pattern(100000);

  EXPECT_EQ(read_through_fifo(path("fifo_at_cap"), bytes, 100000, &buffer), linscale_cli::READ_OK);
  free_input(&buffer);
  EXPECT_EQ(read_through_fifo(path("fifo_over_cap"), bytes, 99999, &buffer),
            linscale_cli::READ_TOO_LARGE);
  EXPECT_EQ(buffer.Pdata, nullptr);
}

TEST_F(InputFile, MissingFilesAndFoldersFail) {
  InputBuffer buffer;
  EXPECT_EQ(read_input_file(path("missing").c_str(), 100, &buffer), linscale_cli::READ_FAILED);
  EXPECT_EQ(read_input_file(m_dir.c_str(), 100, &buffer), linscale_cli::READ_FAILED);
  EXPECT_EQ(buffer.Pdata, nullptr);
}

TEST_F(InputFile, ToolRefusesAnInputOverTheCapBeforeReadingIt) {
  // A sparse file one byte over the cap: refused by its size, nothing is read.
  const std::string big = path("big.png");
  std::FILE* Pfile = std::fopen(big.c_str(), "wb");
  ASSERT_NE(Pfile, nullptr);
  ASSERT_EQ(ftruncate(fileno(Pfile), static_cast<off_t>(linscale_cli::MAX_INPUT_BYTES + 1)), 0);
  std::fclose(Pfile);
  const tool_test::RunResult r = tool_test::run_linscale({big, path("out.tga"), "4", "4"});
  EXPECT_EQ(r.output, tool_test::loading_line(big) + linscale_cli::MSG_INPUT_TOO_LARGE);
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(tool_test::file_exists(path("out.tga")));
}

}  // namespace
