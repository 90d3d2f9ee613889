#include "files/resize_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "files/decode/image_loader.h"
#include "files/decode/png_rows.h"
#include "files/limits.h"
#include "files/messages.h"
#include "files/read/input_file.h"
#include "linscale/assert.h"
#include "linscale/image_resizer.h"

namespace linscale_cli {

namespace {

// Everything a run owns; released by release_run on every path.
struct RunState {
  InputBuffer file;  // the input file's bytes, until decoded
  SourceImage image;
  linscale::ImageResizer* Presizer;  // the decoded pixels in, output rows out
  const OutputEncoder* Pencoder;     // the output format
  void* Pencoding;                   // its state, from begin until finish or abort
  uint8_t* Pnext_row;                // where the next output row goes, once asked for
  int32_t dst_y;                     // the next output row to encode
  bool encoder_failed;               // next_row refused: no row goes out after it
  EncodedBytes output;               // the finished file
  FileError file_error;              // why the input could not be read or the output written
};

// Where the file goes: the path args.output_path names, or the caller's memory.
struct OutputSink {
  bool to_memory;
  uint8_t* Pdata;  // when to_memory: the encoded file, owned by the caller once made
  size_t size;
  const TempFileObserver* Pobserver;  // told about the temporary file, or null
};

// Where this thread's run prints its lines; each entry point sets it before
// the first line.
thread_local std::FILE* t_messages = stdout;

// Every line goes through here, so a run writing its image to standard
// output can send them all to standard error instead.
__attribute__((format(printf, 1, 2))) void print_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(t_messages, format, args);
  va_end(args);
}

// Prints a message that takes no arguments and gives the run's outcome.
RunOutcome fail(RunOutcome outcome, const char* message) {
  std::fputs(message, t_messages);
  return outcome;
}

int exit_status(RunOutcome outcome) { return outcome == RUN_DONE ? 0 : 1; }

void print_resolution(int32_t width, int32_t height, int32_t channels) {
  print_message(MSG_RESOLUTION, static_cast<unsigned>(width), static_cast<unsigned>(height),
                static_cast<unsigned>(channels));
}

bool too_large(int32_t width, int32_t height, int32_t channels) {
  return width > MAX_DIMENSION || height > MAX_DIMENSION || channels > MAX_CHANNELS;
}

RunOutcome report_engine_failure(int status, const char* filter_name) {
  switch (status) {
    case linscale::STATUS_NO_MEMORY:
      return fail(RUN_NO_MEMORY, MSG_OUT_OF_MEMORY);
    case linscale::STATUS_UNKNOWN_FILTER:
      return fail(RUN_UNKNOWN_FILTER, unknown_filter_line(filter_name).c_str());
    case linscale::STATUS_LIST_TOO_LONG:
      print_message(MSG_LIST_TOO_LONG, filter_name);
      return RUN_LIST_TOO_LONG;
    default:
      print_message(MSG_ENGINE_FAILED, status);
      return RUN_ENGINE_FAILED;
  }
}

// Reads the input file once, whole; every check and the decoder see those bytes.
RunOutcome read_source_file(const ResizeArgs& args, RunState* Pstate) {
  switch (read_input_file(args.input_path, MAX_INPUT_BYTES, &Pstate->file)) {
    case READ_OK:
      return RUN_DONE;
    case READ_TOO_LARGE:
      return fail(RUN_INPUT_TOO_LARGE, MSG_INPUT_TOO_LARGE);
    case READ_NO_MEMORY:
      return fail(RUN_NO_MEMORY, MSG_OUT_OF_MEMORY);
    default:
      Pstate->file_error = FileError{errno, args.input_path};
      return fail(RUN_LOAD_FAILED, MSG_LOAD_FAILED);
  }
}

// Header first, so an absurd size is refused before any pixel is allocated.
// Pgiven: the file's bytes when the caller holds them, else the file is read.
RunOutcome read_and_probe(const ResizeArgs& args, const ImageInput* Pgiven, RunState* Pstate,
                          ImageInput* Pinput) {
  print_message(MSG_LOADING, args.input_path);
  if (!Pgiven) {
    const RunOutcome outcome = read_source_file(args, Pstate);
    if (outcome != RUN_DONE) return outcome;
  }
  *Pinput = Pgiven ? *Pgiven : image_bytes(Pstate->file.Pdata, Pstate->file.size);
  int32_t width = 0, height = 0, channels = 0;
  if (probe_image(*Pinput, &width, &height, &channels) && too_large(width, height, channels)) {
    print_resolution(width, height, channels);
    return fail(RUN_TOO_LARGE, MSG_TOO_LARGE);
  }
  return RUN_DONE;
}

// Decodes the whole image with stb_image.
RunOutcome load_source(const ImageInput& input, RunState* Pstate) {
  SourceImage& image = Pstate->image;
  const LoadStatus loaded = load_image(input, &image);
  free_input(&Pstate->file);  // decoded: the encoded bytes are not needed any more
  switch (loaded) {
    case LOAD_OK:
      break;
    case LOAD_NO_MEMORY:
      return fail(RUN_NO_MEMORY, MSG_OUT_OF_MEMORY);
    default:
      return fail(RUN_LOAD_FAILED, MSG_LOAD_FAILED);
  }
  print_resolution(image.width, image.height, image.channels);
  if (too_large(image.width, image.height, image.channels))
    return fail(RUN_TOO_LARGE, MSG_TOO_LARGE);
  // Some formats decode to an empty image; engines need at least one sample.
  if (image.width < 1 || image.height < 1 || image.channels < 1)
    return fail(RUN_NO_PIXELS, MSG_NO_PIXELS);
  return RUN_DONE;
}

// Ends the encoder's state, if any, without a file.
void abort_encoding(RunState* Pstate) {
  if (Pstate->Pencoding) Pstate->Pencoder->abort(Pstate->Pencoding);
  Pstate->Pencoding = nullptr;
  Pstate->Pnext_row = nullptr;
  Pstate->encoder_failed = false;
  Pstate->dst_y = 0;
}

// The library's image pipeline with the tool's defaults: colour through the
// power-1.75 curve, alpha scaled on its own, every channel clamped to 0..1;
// its rows come out in the layout the encoder wants.
// Returns the engines' status, or STATUS_NO_MEMORY for any allocation.
int create_resizer_and_output(const ResizeArgs& args, int32_t width, int32_t height,
                              int32_t channels, RunState* Pstate) {
  const OutputEncoder* Pencoder = Pstate->Pencoder;
  linscale::ResizeOptions options;
  options.dst_bgr = Pencoder->layout.bgr;
  options.dst_grey_as_rgb = Pencoder->layout.grey_as_rgb;
  Pstate->Presizer = new (std::nothrow) linscale::ImageResizer(
      width, height, channels, args.dst_width, args.dst_height, args.filter_name, options);
  if (!Pstate->Presizer) return linscale::STATUS_NO_MEMORY;
  const int status = Pstate->Presizer->status();
  if (status != linscale::STATUS_OK) return status;
  Pstate->Pencoding =
      Pencoder->begin(EncodeRequest{args.dst_width, args.dst_height, channels,
                                    Pstate->Presizer->dst_pixel_bytes(), 8, nullptr, nullptr});
  if (!Pstate->Pencoding) return linscale::STATUS_NO_MEMORY;
  Pstate->dst_y = 0;
  return linscale::STATUS_OK;
}

// The one way out of the row loop: every output row that is ready goes
// straight from the resizer to the place the encoder gives it. The place is
// asked for once per row and kept until the resizer has a row for it.
void emit_dst_rows(const ResizeArgs& args, RunState* Pstate) {
  while (Pstate->dst_y < args.dst_height && !Pstate->encoder_failed) {
    if (!Pstate->Pnext_row) {
      Pstate->Pnext_row = Pstate->Pencoder->next_row(Pstate->Pencoding);
      if (!Pstate->Pnext_row) {
        Pstate->encoder_failed = true;
        return;
      }
    }
    if (!Pstate->Presizer->pull_dst_row_into(Pstate->Pnext_row)) return;
    Pstate->Pnext_row = nullptr;
    ++Pstate->dst_y;
  }
}

// Every row is out: the encoder makes the file.
RunOutcome finish_encoding(const ResizeArgs& args, RunState* Pstate) {
  if (Pstate->encoder_failed) return fail(RUN_NO_MEMORY, MSG_OUT_OF_MEMORY);
  LINSCALE_ASSERT(Pstate->dst_y == args.dst_height);
  void* const Pencoding = Pstate->Pencoding;
  Pstate->Pencoding = nullptr;  // ended by finish, whatever it answers
  if (!Pstate->Pencoder->finish(Pencoding, &Pstate->output))
    return fail(RUN_NO_MEMORY, MSG_OUT_OF_MEMORY);
  return RUN_DONE;
}

// Feeds every source row to the resizer and emits each output row as soon as
// it is ready.
RunOutcome resample_rows(const ResizeArgs& args, RunState* Pstate) {
  const SourceImage& image = Pstate->image;
  const size_t src_stride = static_cast<size_t>(image.width) * static_cast<size_t>(image.channels);
  for (int32_t y = 0; y < image.height && !Pstate->encoder_failed; ++y) {
    if (!Pstate->Presizer->push_src_row(image.Ppixels + static_cast<size_t>(y) * src_stride))
      return fail(RUN_NO_MEMORY, MSG_OUT_OF_MEMORY);
    emit_dst_rows(args, Pstate);
  }
  return finish_encoding(args, Pstate);
}

// The image decoded whole by stb_image, then resampled.
RunOutcome decode_and_resample(const ResizeArgs& args, const ImageInput& input, RunState* Pstate) {
  RunOutcome outcome = load_source(input, Pstate);
  if (outcome != RUN_DONE) return outcome;
  const SourceImage& image = Pstate->image;
  const int status =
      create_resizer_and_output(args, image.width, image.height, image.channels, Pstate);
  if (status != linscale::STATUS_OK) return report_engine_failure(status, args.filter_name);
  print_message(MSG_RESAMPLING, static_cast<unsigned>(args.dst_width),
                static_cast<unsigned>(args.dst_height));
  return resample_rows(args, Pstate);
}

// A plain PNG's rows go into the resizer as libspng decodes them. The lines
// after "Loading image" wait until the file has decoded to its end, so that
// they and their order are those of decode_and_resample: a damaged file
// still says only that it failed to load, even when the engines could not be
// made or a row was refused.
struct StreamedRows {
  const ResizeArgs* Pargs;
  RunState* Pstate;
  bool engines_ready;  // resizer and output made
  bool push_refused;   // a row the resizer did not take; no row is pushed after it
};

void take_streamed_row(void* Puser, int32_t, const uint8_t* Prow) {
  StreamedRows* Pstream = static_cast<StreamedRows*>(Puser);
  RunState* Pstate = Pstream->Pstate;
  if (!Pstream->engines_ready || Pstream->push_refused || Pstate->encoder_failed) return;
  if (!Pstate->Presizer->push_src_row(Prow)) {
    Pstream->push_refused = true;
    return;
  }
  emit_dst_rows(*Pstream->Pargs, Pstate);
}

// Sets *Pstreamed to false, with nothing printed or kept, when the file is
// not a plain PNG or libspng fails on it: stb_image then decodes it whole.
// A file refused outright (png_rows.h) fails here.
RunOutcome stream_png(const ResizeArgs& args, const ImageInput& input, RunState* Pstate,
                      bool* Pstreamed) {
  *Pstreamed = false;
  PngRowsSource source;
  if (!open_png_rows(input, &source)) return RUN_DONE;
  // Kept: the source is closed before the lines are printed.
  const int32_t width = source.layout.width, height = source.layout.height;
  const int32_t channels = source.layout.channels;
  const int status = create_resizer_and_output(args, width, height, channels, Pstate);
  StreamedRows stream{&args, Pstate, status == linscale::STATUS_OK, false};
  bool refused = false;
  const bool decoded = decode_png_rows(source, PngRowSink{&stream, take_streamed_row}, &refused);
  close_png_rows(&source);
  if (!decoded) {
    // Rows already pushed are thrown away with the resizer.
    delete Pstate->Presizer;
    Pstate->Presizer = nullptr;
    abort_encoding(Pstate);
    if (!refused) return RUN_DONE;
    // stb_image's path would refuse it too, after inflating as much again.
    *Pstreamed = true;
    free_input(&Pstate->file);
    return fail(RUN_LOAD_FAILED, MSG_LOAD_FAILED);
  }
  *Pstreamed = true;
  free_input(&Pstate->file);
  print_resolution(width, height, channels);
  if (status != linscale::STATUS_OK) return report_engine_failure(status, args.filter_name);
  print_message(MSG_RESAMPLING, static_cast<unsigned>(args.dst_width),
                static_cast<unsigned>(args.dst_height));
  if (stream.push_refused) return fail(RUN_NO_MEMORY, MSG_OUT_OF_MEMORY);
  return finish_encoding(args, Pstate);
}

RunOutcome write_output(const ResizeArgs& args, RunState* Pstate, OutputSink* Psink) {
  print_message(MSG_WRITING, args.output_path);
  // Our lines first, whichever stream they go to.
  std::fflush(t_messages);
  if (Psink->to_memory) {
    Psink->Pdata = Pstate->output.Pdata;
    Psink->size = Pstate->output.size;
    Pstate->output = EncodedBytes{nullptr, 0};
    return RUN_DONE;
  }
  if (!write_encoded_file(args.output_path, Pstate->output, Psink->Pobserver)) {
    Pstate->file_error = FileError{errno, args.output_path};
    return fail(RUN_WRITE_FAILED, MSG_WRITE_FAILED);
  }
  return RUN_DONE;
}

RunOutcome resize(const ResizeArgs& args, const ImageInput* Pgiven, RunState* Pstate,
                  OutputSink* Psink) {
  ImageInput input{nullptr, 0};
  RunOutcome outcome = read_and_probe(args, Pgiven, Pstate, &input);
  if (outcome != RUN_DONE) return outcome;
  bool streamed = false;
  outcome = stream_png(args, input, Pstate, &streamed);
  if (!streamed) outcome = decode_and_resample(args, input, Pstate);
  if (outcome != RUN_DONE) return outcome;
  return write_output(args, Pstate, Psink);
}

void release_run(RunState* Pstate) {
  free_input(&Pstate->file);
  free_image(&Pstate->image);
  delete Pstate->Presizer;
  Pstate->Presizer = nullptr;
  abort_encoding(Pstate);
  free_encoded_bytes(&Pstate->output);
}

}  // namespace

bool output_size_valid(int32_t width, int32_t height) {
  const int32_t lo = width < height ? width : height;
  const int32_t hi = width < height ? height : width;
  return lo >= 1 && hi <= MAX_DIMENSION;
}

RunOutcome resize_file(const ResizeArgs& args, std::FILE* Pmessages, FileError* Pfile_error,
                       const TempFileObserver* Pobserver) {
  // Put back afterwards, so no later line of this thread reaches a closed stream.
  std::FILE* const Pprevious = t_messages;
  t_messages = Pmessages;
  RunOutcome outcome = RUN_INVALID_SIZE;
  if (Pfile_error) *Pfile_error = FileError{0, nullptr};
  if (output_size_valid(args.dst_width, args.dst_height)) {
    ResizeArgs named = args;
    if (!named.filter_name) named.filter_name = DEFAULT_TOOL_FILTER;
    RunState state{};
    state.Pencoder = named.Pencoder ? named.Pencoder : default_output_encoder();
    OutputSink to_file{false, nullptr, 0, Pobserver};
    outcome = resize(named, nullptr, &state, &to_file);
    release_run(&state);
    if (Pfile_error) *Pfile_error = state.file_error;
  } else {
    fail(RUN_INVALID_SIZE, MSG_INVALID_SIZE);
  }
  t_messages = Pprevious;
  return outcome;
}

int resize_encoded_image(const ResizeArgs& args, const uint8_t* Pfile, size_t file_size,
                         uint8_t** Ptga, size_t* Ptga_size) {
  *Ptga = nullptr;
  *Ptga_size = 0;
  t_messages = stdout;
  if (!output_size_valid(args.dst_width, args.dst_height))
    return exit_status(fail(RUN_INVALID_SIZE, MSG_INVALID_SIZE));
  ResizeArgs named = args;
  if (!named.filter_name) named.filter_name = DEFAULT_TOOL_FILTER;
  RunState state{};
  state.Pencoder = named.Pencoder ? named.Pencoder : default_output_encoder();
  OutputSink to_memory{true, nullptr, 0, nullptr};
  const ImageInput given = image_bytes(Pfile, file_size);
  const RunOutcome outcome = resize(named, &given, &state, &to_memory);
  release_run(&state);
  if (outcome != RUN_DONE) {
    std::free(to_memory.Pdata);
    return exit_status(outcome);
  }
  *Ptga = to_memory.Pdata;
  *Ptga_size = to_memory.size;
  return 0;
}

}  // namespace linscale_cli
