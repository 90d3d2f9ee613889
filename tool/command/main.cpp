// linscale: resize an image in linear light and write it as a TGA file.
// Usage: linscale input_image output_image.tga width height [filter]
//        linscale --help | --version
#include "command/command_line.h"
#include "files/write/signal_cleanup.h"

int main(int argc, char** argv) {
  // Here and not in run_resize, so a program or test running it in-process
  // keeps its own signal handling.
  linscale_cli::install_signal_cleanup();
  return linscale_cli::run_resize(argc, argv);
}
