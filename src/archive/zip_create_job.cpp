#include "archive/zip_create_job.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "archive/dos_time.h"
#include "archive/work_pool.h"
#include "archive/zip_writer.h"
#include "platform/dest_tree.h"
#include "platform/dir_walk.h"
#include "platform/file_ops.h"
#include "platform/file_read.h"
#include "platform/positional_file.h"
#include "util/lang.h"
#include "util/lending_pool.h"
#include "util/lossy_utf8.h"
#include "util/path_utf8.h"
#include "zembops/job_start.h"

namespace tf {
namespace {

using zembops::JobReporter;

// The MS-DOS fields of the UTC time now; outside their range 1980-01-01 00:00:00.
DosDateTime dos_now() {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    constexpr std::int64_t k1980 = 315532800;   // 1980-01-01 00:00:00 UTC
    constexpr std::int64_t k2108 = 4354819200;  // 2108-01-01 00:00:00 UTC
    if (now < k1980 || now >= k2108) return dos_from_unix_seconds(k1980);
    return dos_from_unix_seconds(now);
}

// One name of a local path as one component of an entry name: a '\\' inside it would
// be a separator to other readers, and ".." a step out of their folder.
bool storable_component(std::string_view name) { return name != ".." && name.find('\\') == std::string_view::npos; }

// The entry name of a path below a chosen folder, '/'-separated (the system's separators
// turned into '/'); none when one of its names cannot be stored.
std::optional<std::string> entry_tail(std::string_view rel) {
    std::string out;
    for (const std::filesystem::path& part : path_from_utf8(std::string(rel))) {
        const std::string name = lossy_utf8(path_utf8(part));
        if (!storable_component(name)) return std::nullopt;
        if (!out.empty()) out += '/';
        out += name;
    }
    return out;
}

}  // namespace

std::string unstorable_name_text(std::string_view name) {
    return fmt::format("{} {}", tr("ne peut pas etre stocke dans un zip :", "cannot be stored in a zip:"), name);
}

std::vector<ZipPlanItem> plan_zip_items(const std::vector<std::filesystem::path>& sources) {
    std::vector<ZipPlanItem> plan;
    for (const std::filesystem::path& source : sources) {
        const std::string raw = path_utf8(source.filename());
        if (raw.empty() || raw == "." || raw == "..") continue;
        const std::string name = lossy_utf8(raw);
        auto info = platform::stat_info(source);
        const bool is_folder = info && info->type == platform::FileType::Directory;
        if (!storable_component(name)) {
            plan.push_back(ZipPlanItem{source, name, is_folder, true});
            continue;
        }
        if (!is_folder) {
            plan.push_back(ZipPlanItem{source, name, false});
            continue;
        }
        plan.push_back(ZipPlanItem{source, name + "/", true, false, kNoZipParent, info->id});
        std::vector<std::size_t> folders{plan.size() - 1};  // by depth, the folders above the entry
        // The folder whose name cannot be stored, while the walk is inside it.
        std::optional<std::string> refused;
        platform::WalkVisitor visitor;
        visitor.entry = [&](const platform::WalkEntry& e) {
            if (e.depth == 0) return;
            const std::string_view rel = e.rel;
            if (refused && rel.size() > refused->size() && rel.starts_with(*refused) &&
                (rel[refused->size()] == '/' || rel[refused->size()] == std::filesystem::path::preferred_separator))
                return;
            refused.reset();
            const bool folder = e.kind == platform::WalkKind::Folder;
            auto tail = entry_tail(rel);
            if (!tail) {
                if (folder) refused = std::string(rel);
                plan.push_back(ZipPlanItem{path_from_utf8(e.path), name + "/" + lossy_utf8(rel), folder, true});
                return;
            }
            std::string entry_name = name + "/" + *tail;
            if (folder) entry_name += '/';
            // The system's own form of the path: the job's errors show it as it writes paths.
            plan.push_back(ZipPlanItem{platform::walked_path(e.path), std::move(entry_name), folder, false,
                                       folders[e.depth - 1], platform::FileId{e.device, e.inode}});
            if (folder) {
                folders.resize(e.depth);
                folders.push_back(plan.size() - 1);
            }
        };
        platform::walk_dir(source, {}, visitor);
    }
    return plan;
}

namespace {

// Files are compressed in blocks of this size on the pool, each block with the 32 KiB of
// data before it as its dictionary, so the joined stream is nearly as small as one made
// in one pass.
constexpr std::uint64_t kBlock = 512 * 1024;
constexpr std::size_t kDictionary = 32 * 1024;

// A deflate stream lent by the job to one task at a time, reset for every block.
struct Deflater {
    z_stream z{};
    bool ready = false;
    int level = -1;
    Deflater() = default;
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (ready) deflateEnd(&z);
    }
    bool reset(int lvl) {
        if (ready && lvl == level) return deflateReset(&z) == Z_OK;
        if (ready) deflateEnd(&z);
        z = z_stream{};
        ready = deflateInit2(&z, lvl, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        level = lvl;
        return ready;
    }
};

// One block of a file item, compressed on the pool.
struct Block {
    std::uint64_t offset = 0;
    bool first = false;  // opens the source; reads the whole file when it is small
    bool last = false;   // by the size seen at the open: reads on to the end of the file
    std::size_t ticket = 0;
    std::shared_ptr<std::size_t> task_left;  // blocks of its task not written yet
    // Results.
    std::shared_ptr<const platform::PositionalFile> source;  // the first block's
    std::uint64_t size = 0;                                  // the size seen at the open
    std::optional<Error> open_error;
    std::optional<Error> read_error;
    std::string deflated;
    std::uint64_t plain = 0;
    std::uint32_t crc = 0;
    bool ends = false;  // the file's data ended in this block (or a read failed)
};

// Reads [offset, offset + n) of the source, or to its end when `to_end`; a short read
// before `n` bytes means the file ended there.
Result<std::string> read_block(const platform::PositionalFile& f, std::uint64_t offset, std::size_t n, bool to_end) {
    std::string data(n, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            if (!to_end) break;
            data.resize(data.size() + 64 * 1024);
        }
        auto r = f.read_at(offset + got, data.data() + got, data.size() - got);
        if (!r) {
            data.resize(got);
            return std::unexpected(r.error());
        }
        if (*r == 0) break;
        got += *r;
    }
    data.resize(got);
    return data;
}

void deflate_block(Block& b, const std::string& data, std::string_view dictionary, bool finish, int level,
                   Deflater& d) {
    b.plain = data.size();
    b.crc = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
    if (!d.reset(level)) {
        b.read_error = Error{std::string(tr("erreur de compression", "compression error")), std::nullopt};
        return;
    }
    if (!dictionary.empty())
        deflateSetDictionary(&d.z, reinterpret_cast<const Bytef*>(dictionary.data()),
                             static_cast<uInt>(dictionary.size()));
    b.deflated.resize(deflateBound(&d.z, static_cast<uLong>(data.size())) + 16);
    d.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    d.z.avail_in = static_cast<uInt>(data.size());
    std::size_t produced = 0;
    for (;;) {
        d.z.next_out = reinterpret_cast<Bytef*>(b.deflated.data() + produced);
        d.z.avail_out = static_cast<uInt>(b.deflated.size() - produced);
        const int r = deflate(&d.z, finish ? Z_FINISH : Z_SYNC_FLUSH);
        produced = b.deflated.size() - d.z.avail_out;
        if (r == Z_STREAM_ERROR) {
            b.read_error = Error{std::string(tr("erreur de compression", "compression error")), std::nullopt};
            break;
        }
        if (finish ? r == Z_STREAM_END : (d.z.avail_in == 0 && d.z.avail_out != 0)) break;
        b.deflated.resize(b.deflated.size() * 2);
    }
    b.deflated.resize(produced);
}

std::string last_name(const std::filesystem::path& p) { return path_utf8(p.filename()); }

// Opens the planned file `i` the way the walk reached it: a selected file by its path, any
// other from its selected folder (by its path, links followed) down one folder at a time
// inside the one above, never through a link, and each checked to be the folder planned.
Result<platform::PositionalFile> open_planned_file(const std::vector<ZipPlanItem>& plan, std::size_t i) {
    const ZipPlanItem& item = plan[i];
    if (item.parent == kNoZipParent) return platform::PositionalFile::open(item.source);
    std::vector<std::size_t> chain;
    for (std::size_t p = item.parent; p != kNoZipParent; p = plan[p].parent) chain.push_back(p);
    std::reverse(chain.begin(), chain.end());
    auto dir = platform::DirHandle::open(plan[chain.front()].source);
    if (!dir) return std::unexpected(dir.error());
    auto top = dir->info();
    if (!top) return std::unexpected(top.error());
    if (!(top->id == plan[chain.front()].folder_id)) return std::unexpected(platform::folder_changed_error());
    for (std::size_t k = 1; k < chain.size(); ++k) {
        const ZipPlanItem& folder = plan[chain[k]];
        dir = dir->open_folder(last_name(folder.source), folder.folder_id);
        if (!dir) return std::unexpected(dir.error());
    }
    return platform::PositionalFile::open_in(*dir, last_name(item.source));
}

// The work of one block, on a worker: `item` is the block's file in `plan`.
void compress_block(Block& b, const std::vector<ZipPlanItem>& plan, std::size_t item, int level, Deflater& d) {
    if (b.first) {
        auto f = open_planned_file(plan, item);
        if (!f) {
            b.open_error = f.error();
            b.ends = true;
            return;
        }
        b.size = f->size();
        b.source = std::make_shared<const platform::PositionalFile>(std::move(*f));
        b.last = b.size <= kBlock;
    }
    const std::uint64_t want = b.last ? b.size - std::min(b.size, b.offset) : kBlock;
    auto data = read_block(*b.source, b.offset, static_cast<std::size_t>(want), b.last);
    std::string dictionary;
    if (b.offset > 0) {
        const std::uint64_t from = b.offset - std::min<std::uint64_t>(b.offset, kDictionary);
        if (auto dict = read_block(*b.source, from, static_cast<std::size_t>(b.offset - from), false))
            dictionary = std::move(*dict);
    }
    std::string got;
    if (data) {
        got = std::move(*data);
        // Shorter than asked: the file shrank since its open and ends here.
        b.ends = b.last || got.size() < want;
    } else {
        b.read_error = data.error();
        b.ends = true;
    }
    deflate_block(b, got, dictionary, b.ends, level, d);
}

// A planned item being written: a file item's blocks, in order.
struct ItemWork {
    std::size_t item = 0;
    std::deque<std::unique_ptr<Block>> blocks;
    std::uint64_t next_offset = 0;  // of the next block to hand to the pool
    bool all_given = false;         // no block is to come after those in `blocks`
};

}  // namespace

void zip_create_thread(JobReporter& out, tf::Receiver<zembops::JobControl>& control,
                       const std::vector<std::filesystem::path>& sources, const std::filesystem::path& destination,
                       const ArchiveJobHooks& hooks, const ZipLimits& limits) {
    const std::vector<ZipPlanItem> plan = plan_zip_items(sources);
    if (hooks.after_plan) hooks.after_plan();
    const std::uint64_t total = plan.size();
    out.started(total, 0);

    platform::DestTree folder(destination.parent_path().empty() ? std::filesystem::path(".")
                                                                : destination.parent_path());
    const std::string file_name = path_utf8(destination.filename());
    auto file = folder.create_file(std::span<const std::string>(&file_name, 1));
    if (!file) {
        out.item_error(destination, file.error().text);
        out.finished(0, 1);
        return;
    }
    constexpr int kLevel = 6;
    ZipWriter writer(std::move(*file), dos_now(), kLevel, limits);
    const std::uint64_t field_max = std::min<std::uint64_t>(limits.field_max, 0xffffffffull);
    std::uint64_t done = 0;
    std::uint64_t errors = 0;
    auto fail = [&](const std::filesystem::path& path, std::string text) {
        ++errors;
        out.item_error(path, std::move(text));
    };
    // Completes the archive and puts it under its name; a failure is the destination's.
    auto close_archive = [&] {
        auto r = writer.finish();
        if (r) r = writer.file().commit();
        if (!r) fail(destination, r.error().text);
    };

    // The files are read and compressed on the pool, a few tasks ahead of the entry being
    // written; the archive is written here, in plan order. A task is one block of a large
    // file, or the first blocks of a few files in a row (all of each small one).
    std::deque<ItemWork> ahead;  // the file items handed to the pool, in plan order
    // The tasks' deflate streams, as many as ran at once; dropped after the pool's workers.
    LendingPool<Deflater> deflaters;
    WorkPool pool(archive_pool_threads());
    const std::size_t window = std::max<std::size_t>(4, 2 * std::size_t{pool.threads()} + 2);
    constexpr std::size_t kFilesPerTask = 16;
    std::size_t given = 0;      // tasks handed to the pool with a block not written yet
    std::size_t next_file = 0;  // the next plan item to look at for a file to hand over
    // One block written or dropped: its task is done with once all of its blocks are.
    auto release = [&](Block& b) {
        if (b.task_left && --*b.task_left == 0) --given;
        b.task_left.reset();
    };
    auto give = [&](ItemWork& w, std::uint64_t offset, bool last) {
        auto b = std::make_unique<Block>();
        b->offset = offset;
        b->last = last;
        b->source = w.blocks.front()->source;
        b->size = w.blocks.front()->size;
        b->task_left = std::make_shared<std::size_t>(1);
        Block* raw = b.get();
        const std::size_t item = w.item;
        raw->ticket = pool.submit(
            [raw, &plan, item, &deflaters] { compress_block(*raw, plan, item, kLevel, *deflaters.take()); });
        w.blocks.push_back(std::move(b));
        ++given;
    };
    // The first blocks of the next files, in one task.
    auto give_firsts = [&] {
        std::vector<std::pair<Block*, std::size_t>> run;
        auto left = std::make_shared<std::size_t>(0);
        while (run.size() < kFilesPerTask && next_file < plan.size()) {
            const std::size_t i = next_file++;
            if (plan[i].is_folder || plan[i].unstorable) continue;
            ItemWork& w = ahead.emplace_back();
            w.item = i;
            w.next_offset = kBlock;
            auto b = std::make_unique<Block>();
            b->first = true;
            b->task_left = left;
            run.emplace_back(b.get(), i);
            w.blocks.push_back(std::move(b));
        }
        if (run.empty()) return;
        *left = run.size();
        const std::size_t ticket = pool.submit([run, &plan, &deflaters] {
            const auto d = deflaters.take();
            for (const auto& [block, item] : run) compress_block(*block, plan, item, kLevel, *d);
        });
        for (const auto& r : run) r.first->ticket = ticket;
        ++given;
    };
    // Hands the next block of a file whose first block has run (its size is known).
    auto give_next = [&](ItemWork& w) {
        const Block& first = *w.blocks.front();
        if (first.ends || first.size <= kBlock) {
            w.all_given = true;
            return;
        }
        const std::uint64_t at = w.next_offset;
        const bool last = at + kBlock >= first.size;
        give(w, at, last);
        w.next_offset = at + kBlock;
        // Past the field limit the entry fails: no block beyond it is needed.
        if (last || w.next_offset > field_max) w.all_given = true;
    };
    // Hands blocks to the pool up to the window: the next blocks of the files already
    // started, then the first blocks of the next files.
    auto top_up = [&] {
        for (ItemWork& w : ahead) {
            while (given < window && !w.all_given && pool.done(w.blocks.front()->ticket)) give_next(w);
            if (given >= window) return;
        }
        while (given < window && next_file < plan.size()) give_firsts();
    };
    // Waits for the rest of the front item's blocks and forgets them.
    auto drop_front = [&] {
        ItemWork& w = ahead.front();
        w.all_given = true;
        for (const auto& b : w.blocks) {
            pool.wait(b->ticket);
            release(*b);
        }
        ahead.pop_front();
    };

    for (std::size_t i = 0; i < plan.size(); ++i) {
        const ZipPlanItem& item = plan[i];
        if (zembops::poll_job_control(control)) {
            pool.cancel();
            close_archive();
            out.cancelled();
            return;
        }
        if (item.unstorable) {
            fail(item.source, unstorable_name_text(item.name));
            continue;
        }
        if (item.is_folder) {
            if (auto r = writer.start_folder(item.name); !r) {
                fail(item.source, r.error().text);
                continue;
            }
            ++done;
            out.progress(item.source, done, total, 0, 0);
            continue;
        }
        top_up();
        ItemWork& w = ahead.front();
        if (auto r = writer.start_deflated_file(item.name); !r) {
            fail(item.source, r.error().text);
            drop_front();
            continue;
        }
        // The entry exists from here; a source that cannot be read leaves it as it is.
        Result<void> copied;
        for (std::size_t k = 0;; ++k) {
            // The block written next is handed over even when the window is full.
            while (k == w.blocks.size() && !w.all_given) give_next(w);
            if (k == w.blocks.size()) break;
            Block& b = *w.blocks[k];
            pool.wait(b.ticket);
            if (b.open_error) {
                copied = std::unexpected(*b.open_error);
                break;
            }
            if (auto r = writer.write_deflated(b.deflated.data(), b.deflated.size(), b.plain, b.crc, b.ends); !r) {
                copied = r;
                break;
            }
            b.deflated = std::string();
            release(b);
            if (k == 0 && hooks.after_first_piece) hooks.after_first_piece();
            if (b.read_error) {
                copied = std::unexpected(*b.read_error);
                break;
            }
            if (b.ends) break;
            top_up();
        }
        // The end of the compressed data can still take the entry past the limit.
        if (copied) copied = writer.end_entry();
        else (void)writer.end_entry();  // the copy's own error is the one reported
        drop_front();
        if (!copied) {
            fail(item.source, copied.error().text);
            continue;
        }
        ++done;
        out.progress(item.source, done, total, 0, 0);
    }
    pool.cancel();
    close_archive();
    out.finished(done, errors);
}

zembops::JobHandle spawn_zip_create_job(std::vector<std::filesystem::path> sources, std::filesystem::path destination,
                                        ArchiveJobHooks hooks) {
    return zembops::launch_job(
        zembops::job_handle_title(zembops::JobKind::Compress),
        [sources = std::move(sources), destination = std::move(destination), hooks = std::move(hooks)](
            JobReporter& out, tf::Receiver<zembops::JobControl>& control) {
            zip_create_thread(out, control, sources, destination, hooks);
        });
}

std::string zip_default_name(const std::vector<std::filesystem::path>& selected) {
    std::string stem = "archive";
    if (selected.size() == 1) {
        const std::string name = path_utf8(selected.front().filename());
        if (!name.empty() && name != "." && name != "..") {
            const auto dot = name.rfind('.');
            stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
        }
    }
    return stem + ".zip";
}

}  // namespace tf
