// Checks that keep hostile files away from known faults of the packaged
// decoder (stb_image 2.27). Each walks the encoded bytes the way the decoder
// would and answers true when the input is safe to hand to it, which includes
// every input not of the format concerned. Refusing here gives the same
// outcome the decoder would reach, a failed load, minus the fault.
#pragma once

#include "files/decode/image_loader.h"

namespace linscale_cli {

// A JPEG Huffman table whose 16 code counts add up to more than 256 symbols
// makes the decoder write past its table arrays (the header probe too), and a
// scan that decodes with a table no DHT segment defined makes it read far out
// of bounds.
bool jpeg_huffman_tables_safe(const ImageInput& input);

// An RLE scanline of a Radiance HDR file with a literal run of length 0
// makes the decoder spin forever; a file whose data ends before the last
// pixel (run-length coded or flat) would decode with made-up pixels, or spin
// too, since the decoder reads zeros past the end.
bool hdr_data_complete(const ImageInput& input);

// A PNG chunk claiming more bytes than the file holds makes the decoder
// allocate that much (up to 2 GiB) before finding out the data is missing;
// any chunk before IEND cut off inside its CRC is refused with it.
bool png_chunks_fit(const ImageInput& input);

// All of the above.
bool safe_to_decode(const ImageInput& input);

}  // namespace linscale_cli
