/*
 * Keeps the table of output formats, looked up by name or by default, and writes an encoder's
 * finished bytes to a file through write_file_whole.
 */
#include "files/encode/output_encoder.h"

#include <cstdlib>
#include <cstring>

namespace linscale_cli {

// Every output format, the default first: each name is an OutputEncoder
// defined in its own file.
#define OUTPUT_ENCODERS(X) X(TGA_ENCODER)

#define DECLARE_ENCODER(encoder) extern const OutputEncoder encoder;
OUTPUT_ENCODERS(DECLARE_ENCODER)
#undef DECLARE_ENCODER

namespace {

#define LIST_ENCODER(encoder) &encoder,
const OutputEncoder* const ENCODERS[] = {OUTPUT_ENCODERS(LIST_ENCODER)};
#undef LIST_ENCODER

// Callback for write_file_whole, with Pcontent pointing at an EncodedBytes. A short write returns
// false; empty content succeeds.
bool fill_encoded(std::FILE* Pfile, const void* Pcontent) {
  const EncodedBytes* Pbytes = static_cast<const EncodedBytes*>(Pcontent);
  return std::fwrite(Pbytes->Pdata, 1, Pbytes->size, Pfile) == Pbytes->size;
}

}  // namespace

const OutputEncoder* default_output_encoder() { return ENCODERS[0]; }

// The match is exact, case included; a null or unknown name gives null.
const OutputEncoder* find_output_encoder(const char* name) {
  if (!name) return nullptr;
  for (const OutputEncoder* Pencoder : ENCODERS)
    if (std::strcmp(Pencoder->name, name) == 0) return Pencoder;
  return nullptr;
}

bool write_encoded_file(const char* path, const EncodedBytes& bytes,
                        const TempFileObserver* Pobserver) {
  return write_file_whole(path, fill_encoded, &bytes, bytes.size, Pobserver);
}

void free_encoded_bytes(EncodedBytes* Pbytes) {
  // The data must come from malloc. Clearing the struct afterwards makes a second call harmless.
  std::free(Pbytes->Pdata);
  *Pbytes = EncodedBytes{nullptr, 0};
}

}  // namespace linscale_cli
