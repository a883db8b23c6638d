#include "platform/known_folders.h"

// The program's configuration folder, from the known folders of either system.
namespace tf::platform {

std::optional<std::filesystem::path> project_config_folder() {
    const std::filesystem::path project = std::filesystem::path("TarnwickFiler") / "TarnwickFiler";
    auto local = local_app_data_folder();
    auto roaming = roaming_app_data_folder();
    if (!local || !roaming) return std::nullopt;
    return *roaming / project / "config";
}

}  // namespace tf::platform
