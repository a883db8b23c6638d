#pragma once
// Running an archive job body on the test thread and looking at what it sent.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/member_write.h"
#include "archive/zip_reader.h"
#include "platform/positional_file.h"
#include "util/channel.h"
#include "util/path_utf8.h"
#include "zembops/job.h"
#include "zembops/job_protocol.h"

namespace tf::test {

namespace zm = zembops::msg;

struct JobMessages {
    std::vector<zembops::JobMessage> all;

    template <class T>
    std::vector<T> of() const {
        std::vector<T> out;
        for (const auto& m : all)
            if (auto* v = std::get_if<T>(&m)) out.push_back(*v);
        return out;
    }
    std::vector<zm::ItemError> errors() const { return of<zm::ItemError>(); }
    std::vector<zm::Progress> progress() const { return of<zm::Progress>(); }
    template <class T>
    bool last_is() const {
        return !all.empty() && std::holds_alternative<T>(all.back());
    }
    zm::Finished finished() const {
        if (!last_is<zm::Finished>()) {
            ADD_FAILURE() << "the last message is not Finished";
            return {};
        }
        return std::get<zm::Finished>(all.back());
    }
    std::optional<zm::Started> started() const {
        auto s = of<zm::Started>();
        if (s.empty()) return std::nullopt;
        return s.front();
    }
};

using Body = std::function<void(zembops::JobReporter&, tf::Receiver<zembops::JobControl>&, const ArchiveJobHooks&)>;

// Runs `body` here; `hook` gets the control sender once per member, after its first piece.
// With `free_bytes`, the job sees that much free space at its destination.
inline JobMessages run_body(const Body& body, const std::function<void(tf::Sender<zembops::JobControl>&)>& hook = {},
                            const std::vector<zembops::JobControl>& before = {},
                            std::optional<std::uint64_t> free_bytes = std::nullopt) {
    auto [mtx, mrx] = tf::make_channel<zembops::JobMessage>();
    auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
    for (const auto& c : before) ctx.send(c);
    ArchiveJobHooks hooks;
    if (hook) hooks.after_first_piece = [&] { hook(ctx); };
    if (free_bytes) hooks.free_bytes = [free_bytes](const std::filesystem::path&) { return free_bytes; };
    {
        zembops::JobReporter out(std::move(mtx));
        body(out, crx, hooks);
    }
    JobMessages got;
    zembops::JobMessage m;
    while (mrx.try_recv(m) == tf::RecvStatus::Value) got.all.push_back(m);
    return got;
}

inline bool is_symlink(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec));
}

// No temporary file left anywhere below `dir`.
inline bool no_temporaries(const std::filesystem::path& dir) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         it != std::filesystem::recursive_directory_iterator(); ++it)
        if (path_utf8(it->path().filename()).starts_with(".tarnwickfiler-tmp-")) return false;
    return true;
}

// The zip archive's entries by name, each with its bytes (for a member that cannot be
// read, those it gave before it failed).
inline std::map<std::string, std::string> zip_entries(const std::filesystem::path& zip) {
    std::map<std::string, std::string> out;
    auto file = platform::PositionalFile::open(zip);
    EXPECT_TRUE(file) << zip;
    if (!file) return out;
    auto archive = ZipArchive::open(std::move(*file));
    EXPECT_TRUE(archive);
    if (!archive) return out;
    for (std::size_t i = 0; i < archive->count(); ++i) {
        std::string data;
        if (auto reader = archive->open_member(i)) {
            char buf[4096];
            for (auto n = reader->read(buf, sizeof buf); n && *n > 0; n = reader->read(buf, sizeof buf))
                data.append(buf, *n);
        }
        out[archive->member(i).name] = data;
    }
    return out;
}

}  // namespace tf::test
