#pragma once
// Whole-file transfers over an SFTP session, in chunks of 256 KiB: before every chunk the
// caller is asked whether to stop (a pause waits inside that question), each chunk is
// added to the byte counter in one atomic add, and an existing destination is replaced.
// A partly written destination stays after a failure or a stop.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "remote/remote_fs.h"
#include "util/error.h"

struct sftp_session_struct;
using sftp_session = sftp_session_struct*;

namespace tf {

inline constexpr std::size_t kSftpChunkBytes = 262144;
// The largest WRITE request: a larger one exceeds what servers take in one packet.
inline constexpr std::size_t kSftpWriteBytes = 32768;
// WRITE requests sent ahead of their replies.
inline constexpr std::size_t kSftpWritesInFlight = 64;
// The first size of a READ request; a server that answers with less sets the size of
// the following ones.
inline constexpr std::uint32_t kSftpReadBytes = 131072;
// The most READ requests on their way at a time (a file starts with two).
inline constexpr std::size_t kSftpReadsInFlight = 32;

// Brings the transfer's connection to rest: no request is left waiting for its reply.
using TransferRest = std::function<void()>;
// Asked before every chunk; true ends the transfer as Cancelled. It may block (a
// paused job waits in it); before it blocks it calls `rest`, so that the connection can
// be served while the transfer waits.
using TransferStopCheck = std::function<bool(const TransferRest& rest)>;

// What a session transfer tells its caller while it runs.
struct SftpTransferHooks {
    TransferStopCheck stop;
    // Called after every reply the server sent (a reply limit can start again).
    std::function<void()> replied;
};

// What the chunk loop reads from.
class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    // Up to `n` bytes, fewer only at the end of the data; 0 once the data has ended.
    virtual Result<std::size_t> read_chunk(char* buf, std::size_t n) = 0;
    // Takes the replies of every request still outstanding and keeps what they brought; a
    // failure among them is the next read's.
    virtual void come_to_rest() {}
};

// What the chunk loop writes to.
class ChunkSink {
public:
    virtual ~ChunkSink() = default;
    virtual Result<void> write_chunk(const char* data, std::size_t n) = 0;
    // After the last chunk: whatever it takes until the data is complete at the
    // destination (acknowledged, flushed, closed).
    virtual Result<void> finish() = 0;
    // Takes the replies of every request still outstanding; a failure among them is the
    // next call's.
    virtual void come_to_rest() {}
};

// Until the source ends: ask `stop` (true: Cancelled; its rest brings both ends to
// rest), read one chunk of at most the
// buffer's size, write it, add its size to `progress`. Then `finish`. The first error of
// either end is the Failed text.
TransferOutcome run_chunk_loop(ChunkSource& source, ChunkSink& sink, std::span<char> buffer, ProgressCounter* progress,
                               const TransferStopCheck& stop);

// Sends the files of `run` in turn, each to its remote path (created, or cut to zero
// length), with their requests overlapped: the next file is opened as soon as every byte
// of the one before is sent, while the replies of that one and of those before still come
// in. Before each file and each chunk `stop` is asked; a file a stop cut short has no
// outcome and ends the run as Cancelled, after the outcomes of the files before it. Up to
// kSftpWritesInFlight WRITE requests are on their way at a time and every reply is
// checked; a chunk is counted once its requests are sent. When the server offers
// fsync@openssh.com, a file is flushed once all its WRITEs are acknowledged, with its
// CLOSE sent right behind; the flush's reply must come before the CLOSE's, and a refused
// flush or CLOSE fails the file. A file is Completed only once all its replies have come.
// After a stop or a failure every WRITE sent is answered before the handle closes, so the
// remote file then holds the bytes counted; a stop before a file's OPEN leaves its remote
// file untouched.
TransferOutcome sftp_upload_files(sftp_session sftp, UploadRun& run, const SftpTransferHooks& hooks);

// One local regular file to `remote_path`, as a run of one (see sftp_upload_files).
TransferOutcome sftp_upload_file(sftp_session sftp, const std::filesystem::path& local_path,
                                 const std::string& remote_path, ProgressCounter* progress,
                                 const SftpTransferHooks& hooks);

// Fetches `remote_path` into `sink`, with several READ requests ahead of the data asked
// for. A Completed download has handed every byte to the sink.
TransferOutcome sftp_download_file(sftp_session sftp, const std::string& remote_path, const DownloadSink& sink,
                                   ProgressCounter* progress, const SftpTransferHooks& hooks);

}  // namespace tf
