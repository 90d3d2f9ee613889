/*
 * Keeps a whole output file in one heap block: creation writes the header, callers fill rows
 * through pointers into it, and the block is finally taken or freed.
 */
#include "output_encoder.h"

#include <cstdlib>

#include "big_buffer.h"
#include "linscale/assert.h"

namespace linscale_cli {

// On failure *Pimage stays as it was, so zero it beforehand if it will be freed regardless.
bool create_encoded_image(EncodedImage* Pimage, const OutputEncoder* Pencoder, int32_t width,
                          int32_t height, int32_t n) {
  const size_t size = Pencoder->file_size(width, height, n);
  // Not zeroed: the header and the rows cover every byte.
  uint8_t* Pdata = alloc_present_heap(size);  // freed with std::free, by any owner
  if (!Pdata) return false;
  Pencoder->encode_header(Pdata, width, height, n);
  *Pimage = EncodedImage{Pencoder, width, height, n, Pdata, size};
  return true;
}

// The pointer dies once the block is freed.
uint8_t* encoded_row(EncodedImage* Pimage, int32_t y) {
  LINSCALE_ASSERT(Pimage->Pdata != nullptr);
  LINSCALE_ASSERT((y >= 0) && (y < Pimage->height));
  return Pimage->Pdata +
         Pimage->Pencoder->row_offset(Pimage->width, Pimage->height, Pimage->channels, y);
}

uint8_t* take_encoded_bytes(EncodedImage* Pimage, size_t* Psize) {
  uint8_t* const Pdata = Pimage->Pdata;
  *Psize = Pimage->size;
  // Ownership has moved, so a later free_encoded_image must find null here.
  Pimage->Pdata = nullptr;
  Pimage->size = 0;
  return Pdata;
}

void free_encoded_image(EncodedImage* Pimage) {
  std::free(Pimage->Pdata);
  Pimage->Pdata = nullptr;
  Pimage->size = 0;
}

}  // namespace linscale_cli
