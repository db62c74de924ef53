// The floor of a journaled write as a whole process: the least that any write-ahead journal must
// do to write new bytes over a file's old ones so that they can be put back, and nothing more.
// It reads the new bytes, reads the old bytes of every range, writes them with the ranges' places
// into the journal file (in place, at its start: the file is made beforehand with room for them)
// and flushes it with fdatasync, then writes the new bytes over the ranges and flushes the file.
// It takes no lock, checks nothing and keeps no history. fenwold_process_bench times it beside
// `fenwold-cfg write` and `import`, and checks that both leave the same bytes.
//
//   fenwold_least_journal FILE JOURNAL NEW_BYTES OFFSET:LENGTH...
//   The new bytes are the file NEW_BYTES, cut into the ranges in the order given (0-based
//   offsets); their lengths must add up to its length.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, const char* path) {
  std::fprintf(stderr, "fenwold_least_journal: %s %s: %s\n", what, path, std::strerror(errno));
  std::exit(1);
}

struct Range {
  std::uint64_t offset;
  std::uint64_t length;
};

void ReadAt(int fd, char* out, std::size_t n, std::uint64_t offset, const char* path) {
  for (std::size_t done = 0; done < n;) {
    const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      if (got == 0) errno = EIO;
      Fail("reading", path);
    }
    done += static_cast<std::size_t>(got);
  }
}

void WriteAt(int fd, const char* in, std::size_t n, std::uint64_t offset, const char* path) {
  for (std::size_t done = 0; done < n;) {
    const ssize_t put = ::pwrite(fd, in + done, n - done, static_cast<off_t>(offset + done));
    if (put <= 0) {
      if (put < 0 && errno == EINTR) continue;
      if (put == 0) errno = EIO;
      Fail("writing", path);
    }
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s FILE JOURNAL NEW_BYTES OFFSET:LENGTH...\n", argv[0]);
    return 2;
  }
  const char* const file_path = argv[1];
  const char* const journal_path = argv[2];
  const char* const new_path = argv[3];
  std::vector<Range> ranges;
  std::uint64_t total = 0;
  for (int i = 4; i < argc; ++i) {
    char* colon = nullptr;
    const std::uint64_t offset = std::strtoull(argv[i], &colon, 10);
    if (*colon != ':') return 2;
    const std::uint64_t length = std::strtoull(colon + 1, nullptr, 10);
    ranges.push_back({offset, length});
    total += length;
  }

  // The new bytes, whole.
  const int in = ::open(new_path, O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail("opening", new_path);
  struct stat st {};
  if (::fstat(in, &st) != 0) Fail("reading the length of", new_path);
  if (static_cast<std::uint64_t>(st.st_size) != total) {
    std::fprintf(stderr, "fenwold_least_journal: %s is not as long as the ranges\n", new_path);
    return 1;
  }
  std::vector<char> new_bytes(total);
  ReadAt(in, new_bytes.data(), total, 0, new_path);
  ::close(in);

  // The record: how many ranges, each range's place, then the old bytes.
  const int file = ::open(file_path, O_RDWR | O_CLOEXEC);
  if (file < 0) Fail("opening", file_path);
  const std::size_t header = sizeof(std::uint64_t) * (1 + 2 * ranges.size());
  std::vector<char> record(header + total);
  std::uint64_t* const places = reinterpret_cast<std::uint64_t*>(record.data());
  places[0] = ranges.size();
  char* old_bytes = record.data() + header;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    places[1 + 2 * i] = ranges[i].offset;
    places[2 + 2 * i] = ranges[i].length;
    ReadAt(file, old_bytes, ranges[i].length, ranges[i].offset, file_path);
    old_bytes += ranges[i].length;
  }

  const int journal = ::open(journal_path, O_WRONLY | O_CLOEXEC);
  if (journal < 0) Fail("opening", journal_path);
  WriteAt(journal, record.data(), record.size(), 0, journal_path);
  if (::fdatasync(journal) != 0) Fail("flushing", journal_path);
  if (::close(journal) != 0) Fail("closing", journal_path);

  const char* next = new_bytes.data();
  for (const Range& range : ranges) {
    WriteAt(file, next, range.length, range.offset, file_path);
    next += range.length;
  }
  if (::fdatasync(file) != 0) Fail("flushing", file_path);
  if (::close(file) != 0) Fail("closing", file_path);
  return 0;
}
