// linscale-thumb: thumbnails of many image files at once, resampled in
// linear light, upright and in sRGB, written as JPEG, PNG, WebP or TGA.
// Usage: linscale-thumb [options] FILE...   (linscale-thumb --help)
#include <cstdio>

#include "thumb_command/thumb_run.h"

int main(int argc, char** argv) {
  return linscale_thumb_cli::run_thumb_command(argc, argv, stdout, stderr);
}
