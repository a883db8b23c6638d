/*
 * Gives the reading and saving tests one record with most members set to something other than a
 * plain default, for comparison with the stored JSON byte for byte.
 */
#pragma once
// The rich record of tests/data/config/rich.json, built in code.
#include "app/config.h"

namespace tf::config_test {

inline AppConfig rich_config() {
    AppConfig c;
    c.theme = Theme::Light;
    // The literal is split after \xa9 because a hex escape takes in every hex digit that follows:
    // the e of "es" would make it \xa9e, too large for a char.
    c.favorites = {"/home/tester",
                   "/srv/Donn\xc3\xa9"
                   "es partag\xc3\xa9"
                   "es"};
    c.left_path = "/home/tester/projets";
    c.right_path = "/tmp";
    c.show_hidden = true;
    c.window_size = {1280.5f, 720.0f};
    c.font_size = 16.0f;
    // The first label holds a quote, a backslash, a tab and a control byte, which JSON must
    // escape.
    c.remote_favorites = {
        RemoteFavorite{"Srv \"prod\" \\ a\tb\x01", RemoteProtocol::Sftp, "example.org", 22, "ann", "/var/www", false,
                       std::string("QUJDRA==")},
        RemoteFavorite{"Dav", RemoteProtocol::WebDav, "dav.local", 8080, "bob", "/", true, std::nullopt},
    };
    c.view_mode = ViewMode::LargeIcons;
    c.verify_after_copy = true;
    // Filling every slot first keeps index 4 below in range.
    c.sessions.assign(kSessionSlots, std::nullopt);
    TabSession s;
    s.name = "Travail";
    s.left.tabs = {{"/home/tester", SortColumn::Name, SortOrder::Asc, true},
                   {"/tmp", SortColumn::Modified, SortOrder::Desc, false}};
    s.left.active = 1;
    s.right.tabs = {{"/srv", SortColumn::Size, SortOrder::Asc, false}};
    s.right.active = 0;
    s.active_side = PaneSide::Right;
    s.view_mode = ViewMode::Icons;
    s.saved_at = "05/03/2024 09:07";
    c.sessions[4] = s;
    c.active_session = 4;
    c.lang = Lang::En;
    c.hide_about_on_startup = true;
    c.scale = 1.25f;
    return c;
}

}  // namespace tf::config_test
