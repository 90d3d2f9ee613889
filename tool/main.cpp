// linscale: resize an image in linear light and write it as a TGA file.
// Usage: linscale input_image output_image.tga width height [filter]
#include "resize_run.h"

int main(int argc, char** argv) { return linscale_cli::run_resize(argc, argv); }
