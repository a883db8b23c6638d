#pragma once
// Fixture of the interaction tests: a temporary tree, the user's folders in it
// (support/user_env.h), an App with both panes on local folders, the launcher and the folder
// picker answered by the test, and helpers that make archive and remote tabs.
#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/actions/enter_archive.h"
#include "app/app.h"
#include "app/config_read.h"
#include "archive/archive_read.h"
#include "pane/listing.h"
#include "pane/navigation.h"
#include "pane/pane_test_support.h"
#include "pane/selection.h"
#include "platform/folder_picker.h"
#include "platform/launcher.h"
#include "platform/process.h"
#include "remote/remote_connect.h"
#include "support/archive_wait.h"
#include "support/env_vars.h"
#include "support/files.h"
#include "support/remote_listing_wait.h"
#include "support/running_jobs.h"
#include "support/temp_dir.h"
#include "support/user_env.h"
#include "util/lang.h"

namespace tf::itest {

namespace fs = std::filesystem;

using tf::test::read_file;

inline bool wait_for_path(const fs::path& p, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        std::error_code ec;
        if (fs::exists(p, ec) && fs::file_size(p, ec) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

inline bool platform_has_xdg_open() { return platform::find_on_path("xdg-open").has_value(); }

// The archive written to the file of that name, in the system's form of it.
inline int open_archive_file(archive* a, const char* file) { return archive_write_open_filename(a, file); }
inline int open_archive_file(archive* a, const wchar_t* file) { return archive_write_open_filename_w(a, file); }

// Writes a zip (or 7z) archive holding the given members (name -> bytes; a name ending
// in '/' is a folder).
inline void make_archive(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& members,
                         bool seven_zip = false) {
    archive* a = archive_write_new();
    if (seven_zip) archive_write_set_format_7zip(a);
    else archive_write_set_format_zip(a);
    ASSERT_EQ(open_archive_file(a, file.c_str()), ARCHIVE_OK);
    for (const auto& [name, bytes] : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        const bool dir = name.ends_with('/');
        archive_entry_set_filetype(e, dir ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, dir ? 0755 : 0644);
        archive_entry_set_size(e, dir ? 0 : static_cast<la_int64_t>(bytes.size()));
        archive_entry_set_mtime(e, 1700000000, 0);
        archive_write_header(a, e);
        if (!dir) archive_write_data(a, bytes.data(), bytes.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

class InteractionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui_language_flag = 1;
        fs::create_directories(left_);
        fs::create_directories(right_);
        app.config = app_config_default();
        app.panes[0] = new_pane(left_, false);
        app.panes[1] = new_pane(right_, false);
        platform::set_launch_hook_for_tests([this](const fs::path& p, Sender<platform::LaunchFailure>) -> Result<void> {
            launched.push_back(p);
            if (launch_error) return std::unexpected(Error{*launch_error, std::nullopt});
            return {};
        });
    }
    void TearDown() override {
        // First: a worker may still use the hooks below, and the tree goes after this.
        if (!test::end_running_jobs(app.job_queue)) tmp_.keep();
        platform::set_launch_hook_for_tests({});
        platform::set_folder_picker_for_tests({});
        set_remote_connector_for_tests({});
    }

    Tab& left_tab() { return active_tab(app.panes[0]); }
    Tab& right_tab() { return active_tab(app.panes[1]); }
    void reload(PaneSide side) { tab_reload_listing(active_tab(app.pane(side)), false); }

    // The row index of the entry named `name` in the tab.
    static std::size_t row_of(const Tab& tab, std::string_view name) {
        for (std::size_t i = 0; i < tab.entries.size(); ++i)
            if (tab.entries[i].name == name) return i;
        ADD_FAILURE() << "no row " << name;
        return tab.entries.size();
    }

    // The left tab browses the archive (read with the archive reader).
    void enter_left_archive(const fs::path& archive) {
        app.active_side = PaneSide::Left;
        ASSERT_TRUE(enter_archive(app, PaneSide::Left, archive));
        ASSERT_TRUE(test::wait_archive_work(app));
        ASSERT_TRUE(left_tab().archive.has_value()) << (alert() ? alert()->message : "");
    }
    // The side's tab becomes a remote tab over the local folder `server`.
    void make_remote(PaneSide side, const fs::path& server, std::uint16_t port = 22,
                     RemoteProtocol protocol = RemoteProtocol::Sftp) {
        Tab& tab = active_tab(app.pane(side));
        RemoteTabState st;
        st.location.host = "example.test";
        st.location.username = "u";
        st.location.port = port;
        st.location.root_path = "/";
        st.location.protocol = protocol;
        st.virtual_root = remote_virtual_root(st.location);
        st.connection = share_connection(std::make_unique<test::FolderRemoteFs>(server));
        tab.path = st.virtual_root;
        tab.remote = std::move(st);
        tab.selection.clear();
        tab.cursor = 0;
        tab_reload_listing(tab, false);
        ASSERT_TRUE(test::wait_remote_listing(tab));
    }
    // The left tab becomes a remote FTP tab over the folder `server`.
    void make_left_remote(const fs::path& server) { make_remote(PaneSide::Left, server, 21, RemoteProtocol::Ftp); }
    // Remote connections open stand-ins over `server`; counts the connections.
    void connect_remote_to(const fs::path& server) {
        set_remote_connector_for_tests(
            [this, server](const RemoteLocation&, const HostKeyCallback&) -> Result<std::unique_ptr<RemoteFs>> {
                ++connections;
                return std::unique_ptr<RemoteFs>(std::make_unique<test::FolderRemoteFs>(server));
            });
    }

    std::optional<dialog::Message> alert() const {
        if (!app.dialog) return std::nullopt;
        if (const auto* m = std::get_if<dialog::Message>(&*app.dialog)) return *m;
        return std::nullopt;
    }
    std::string status_text() const { return app.status_message ? app.status_message->text : std::string(); }
    fs::path private_dir() const { return user_.private_temp(); }

    test::TempDir tmp_;
    fs::path root_ = tmp_.path();
    fs::path left_ = root_ / "left";
    fs::path right_ = root_ / "right";
    test::UserEnv user_{root_};
    test::ScopedEnvVars env_{{"PATH", "DISPLAY"}};
    App app;
    std::vector<fs::path> launched;
    std::optional<std::string> launch_error;
    int connections = 0;
};

}  // namespace tf::itest
