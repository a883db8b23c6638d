#pragma once
// Running an archive job body on the test thread and looking at what it sent.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/member_write.h"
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
inline JobMessages run_body(const Body& body, const std::function<void(tf::Sender<zembops::JobControl>&)>& hook = {},
                            const std::vector<zembops::JobControl>& before = {}) {
    auto [mtx, mrx] = tf::make_channel<zembops::JobMessage>();
    auto [ctx, crx] = tf::make_channel<zembops::JobControl>();
    for (const auto& c : before) ctx.send(c);
    ArchiveJobHooks hooks;
    if (hook) hooks.after_first_piece = [&] { hook(ctx); };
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

}  // namespace tf::test
