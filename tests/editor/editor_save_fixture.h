#pragma once
// The fixture of the editor's save tests: the interactions App with a file opened in the
// editor, its text changed as typing changes it, and the temporary files a save leaves.
#include <filesystem>
#include <string>
#include <vector>

#include "app/actions/editor_actions.h"
#include "app/actions/open_entry.h"
#include "support/interactions_support.h"

namespace tf::itest {

class EditorSaveTest : public InteractionTest {
protected:
    void open(const fs::path& p) {
        open_in_editor(app, PaneSide::Left, p);
        ASSERT_TRUE(app.editor.has_value()) << (alert() ? alert()->message : "");
    }
    EditorState& ed() { return *app.editor; }
    void type(std::string text) {
        ed().text = std::move(text);
        ed().unsaved_changes = true;
    }
    static std::vector<std::string> leftovers(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().find("tarnwickfiler-tmp") != std::string::npos)
                out.push_back(e.path().filename().string());
        return out;
    }
};

}  // namespace tf::itest
