/*
 * Runs the command from its arguments to its exit status. run_thumb_command parses the arguments,
 * plans one output per input and passes both lists to run_thumbnail_jobs, which shares one
 * JobQueue between the calling thread and its helpers. Each worker takes the next index from an
 * atomic counter, makes that thumbnail without the lock, then takes the lock to count the result
 * and write to Perr. The counts are handed back once the helpers are joined, and they decide the
 * summary line and the status.
 */
#include "thumb_command/thumb_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "thumb_command/output_plan.h"
#include "thumb_command/thumb_arguments.h"
#include "thumb_command/thumb_help.h"
#include "thumb_command/thumb_messages.h"

namespace linscale_thumb_cli {

namespace {

// Characters of the bar between its brackets.
constexpr int32_t PROGRESS_WIDTH = 40;
// A progress bar only pays off with more files than this.
constexpr size_t PROGRESS_MIN_FILES = 4;
// Carriage return, then erase to the end of the line.
constexpr const char CLEAR_LINE[] = "\r\033[K";

// What the workers share: the next file to take, and under the lock the
// counts and the error stream.
struct JobQueue {
  // The two lists are borrowed and run in parallel: the same index names an input and its output,
  // so Poutputs needs at least as many entries as Pinputs.
  const std::vector<const char*>* Pinputs;
  const std::vector<std::string>* Poutputs;
  const linscale::ThumbnailOptions* Poptions;
  std::FILE* Perr;
  bool show_progress;
  std::atomic<size_t> next{0};
  std::mutex lock;
  RunCounts counts{0, 0};
};

// The system's words for errno_value; strerror_r, as jobs fail on several
// threads at once.
std::string system_reason(int errno_value) {
  char buffer[128];
  // This is the GNU strerror_r, which returns the text and may leave buffer unused, so the result
  // is taken from the return value.
  return strerror_r(errno_value, buffer, sizeof buffer);
}

// "" when the file was written, else the cause.
std::string make_one(const char* Pinput, const std::string& output,
                     const linscale::ThumbnailOptions& options) {
  std::string folder;
  const int folder_error = make_output_folders(output, &folder);
  if (folder_error != 0) {
    char cause[512];
    std::snprintf(cause, sizeof cause, MSG_THUMB_CANNOT_CREATE_FOLDER, folder.c_str(),
                  system_reason(folder_error).c_str());
    return cause;
  }
  linscale::ThumbnailError error{};
  if (linscale::thumbnail_file(Pinput, output.c_str(), options, &error) == linscale::THUMBNAIL_OK)
    return std::string();
  // Never empty, because failure_cause falls back to a fixed text; work() takes an empty string
  // for success.
  return failure_cause(error);
}

void work(JobQueue* Pqueue) {
  const size_t total = Pqueue->Pinputs->size();
  for (;;) {
    // Hands each index to exactly one worker. With 3 files and 2 workers, 0, 1 and 2 are taken,
    // then 3 and 4 send the workers home.
    const size_t index = Pqueue->next.fetch_add(1);
    if (index >= total) return;
    const char* Pinput = (*Pqueue->Pinputs)[index];
    const std::string cause = make_one(Pinput, (*Pqueue->Poutputs)[index], *Pqueue->Poptions);
    // Held to the end of the pass, so a failure line and the bar after it come out together and
    // the count shown never goes back.
    std::lock_guard<std::mutex> hold(Pqueue->lock);
    if (cause.empty()) {
      ++Pqueue->counts.written;
    } else {
      ++Pqueue->counts.failed;
      // Without this the failure line would be written behind the bar, which has no line end of
      // its own; the bar is redrawn below it.
      if (Pqueue->show_progress) std::fputs(CLEAR_LINE, Pqueue->Perr);
      std::fprintf(Pqueue->Perr, MSG_THUMB_FILE_FAILED, Pinput, cause.c_str());
    }
    if (Pqueue->show_progress) {
      const int32_t done = Pqueue->counts.written + Pqueue->counts.failed;
      std::fputs(progress_bar(done, static_cast<int32_t>(total)).c_str(), Pqueue->Perr);
    }
    // The bar ends without a newline, so a buffered stream could hold it back.
    std::fflush(Pqueue->Perr);
  }
}

// A short name for a failure the library gave no words for.
const char* failure_name(linscale::ThumbnailFailure failure) {
  switch (failure) {
    case linscale::THUMBNAIL_INVALID_ARGUMENT:
      return "invalid option";
    case linscale::THUMBNAIL_UNSUPPORTED_FORMAT:
      return "unsupported format";
    case linscale::THUMBNAIL_TRUNCATED:
      return "truncated data";
    case linscale::THUMBNAIL_DAMAGED:
      return "damaged data";
    case linscale::THUMBNAIL_TOO_LARGE:
      return "too large";
    case linscale::THUMBNAIL_BAD_PROFILE:
      return "unusable colour profile";
    case linscale::THUMBNAIL_CANNOT_READ:
      return "cannot read";
    case linscale::THUMBNAIL_CANNOT_WRITE:
      return "cannot write";
    case linscale::THUMBNAIL_NO_MEMORY:
      return "out of memory";
    case linscale::THUMBNAIL_ENGINE_FAILED:
      return "resampling failed";
    default:
      return "failed";
  }
}

}  // namespace

std::string progress_bar(int32_t done, int32_t total) {
  // Rounds down, so the bar is full only when done reaches total: 3 of 7 gives 120 / 7 = 17 marks
  // and 23 dots. The product is 64-bit because done * 40 leaves int32_t above 53687091 files. done
  // must lie in 0..total, or one of the two lengths below turns negative.
  const int32_t filled =
      total > 0 ? static_cast<int32_t>(int64_t{done} * PROGRESS_WIDTH / total) : PROGRESS_WIDTH;
  std::string bar = "\r[";
  bar.append(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(PROGRESS_WIDTH - filled), '.');
  bar += "] " + std::to_string(done) + "/" + std::to_string(total);
  return bar;
}

std::string failure_cause(const linscale::ThumbnailError& error) {
  if (error.message[0] != '\0') {
    // One line whatever the library wrote.
    const size_t length = strnlen(error.message, sizeof error.message);
    // Built from a bounded length, so a message filling the whole array needs no closing zero.
    std::string cause(error.message, length);
    std::replace(cause.begin(), cause.end(), '\n', ' ');
    return cause;
  }
  std::string cause = failure_name(error.failure);
  // An empty message with THUMBNAIL_CANNOT_READ and ENOENT gives "cannot read: No such file or
  // directory".
  if (error.system_error != 0) cause += ": " + system_reason(error.system_error);
  return cause;
}

std::string summary_line(const RunCounts& counts, size_t file_count) {
  if (file_count <= 1 && counts.failed == 0) return std::string();
  char line[128];
  // length is where the failed part is appended, over the closing zero of this text.
  int length = std::snprintf(line, sizeof line,
                             counts.written == 1 ? MSG_THUMB_SUMMARY_ONE : MSG_THUMB_SUMMARY_MANY,
                             counts.written);
  if (counts.failed > 0)
    length += std::snprintf(line + length, sizeof line - static_cast<size_t>(length),
                            MSG_THUMB_SUMMARY_FAILED, counts.failed);
  return std::string(line) + MSG_THUMB_LINE_END;
}

RunCounts run_thumbnail_jobs(const std::vector<const char*>& inputs,
                             const std::vector<std::string>& outputs,
                             const linscale::ThumbnailOptions& options, int32_t jobs,
                             std::FILE* Perr, bool show_progress) {
  // The helpers hold the address of this local, so they must all be joined before the function
  // returns.
  JobQueue queue;
  queue.Pinputs = &inputs;
  queue.Poutputs = &outputs;
  queue.Poptions = &options;
  queue.Perr = Perr;
  queue.show_progress = show_progress;
  if (show_progress) {
    // Drawn before any helper starts, so the lock is not needed yet.
    std::fputs(progress_bar(0, static_cast<int32_t>(inputs.size())).c_str(), Perr);
    std::fflush(Perr);
  }
  // The calling thread is one of the workers.
  std::vector<std::thread> helpers;
  // Counts from 1 because the caller is a worker too: jobs of 4 starts 3 helpers, and 1 or less
  // starts none.
  for (int32_t i = 1; i < jobs; ++i) {
    // Where the system gives no more threads, those already started do the work.
    try {
      helpers.emplace_back(work, &queue);
    } catch (const std::system_error&) {
      break;
    }
  }
  work(&queue);
  // work() returns here once no index is left, while helpers may still be busy with their last
  // file. After the joins the counts can be read without the lock.
  for (std::thread& helper : helpers) helper.join();
  if (show_progress) {
    std::fputs(CLEAR_LINE, Perr);
    std::fflush(Perr);
  }
  return queue.counts;
}

int run_thumb_command(int argc, const char* const* argv, std::FILE* Pout, std::FILE* Perr) {
  ThumbArguments args;
  char message[1024];
  switch (parse_thumb_arguments(argc, argv, &args, message, sizeof message)) {
    case THUMB_ARGS_OK:
      break;
    case THUMB_ARGS_HELP:
      return print_thumb_help(Pout);
    case THUMB_ARGS_VERSION:
      return print_thumb_version(Pout);
    default:
      std::fputs(message, Perr);
      return THUMB_EXIT_USAGE;
  }
  std::vector<std::string> outputs;
  std::string refusal;
  // All outputs are planned before the first job starts, so a refusal comes before any thumbnail
  // is made.
  if (!plan_outputs(args.inputs, args.output_pattern, &outputs, &refusal)) {
    std::fputs(refusal.c_str(), Perr);
    return THUMB_EXIT_USAGE;
  }
  const size_t file_count = args.inputs.size();
  const int32_t jobs = effective_jobs(args.jobs, file_count);
  // Output sent to a file or pipe gets no bar, which would fill it with carriage returns and
  // escape sequences.
  const bool show_progress = file_count > PROGRESS_MIN_FILES && isatty(fileno(Perr));
  const RunCounts counts =
      run_thumbnail_jobs(args.inputs, outputs, args.options, jobs, Perr, show_progress);
  std::fputs(summary_line(counts, file_count).c_str(), Perr);
  return counts.failed == 0 ? THUMB_EXIT_OK : THUMB_EXIT_FAILED;
}

}  // namespace linscale_thumb_cli
