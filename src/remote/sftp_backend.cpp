#include "remote/sftp_backend.h"

#include "remote/remote_tree.h"
#include "remote/sftp_listing.h"
#include "util/lang.h"

namespace tf {
namespace {

Error not_available() {
    return Error{std::string(tr("Cette operation n'est pas disponible sur cette connexion SFTP.",
                                "This operation is not available over this SFTP connection.")),
                 std::nullopt};
}

TransferOutcome transfer_not_available() {
    return TransferOutcome{TransferOutcome::Kind::Failed, not_available().text};
}

}  // namespace

Result<std::vector<RemoteEntry>> SftpBackend::list_dir(const std::string& path) {
    return link_->run([&](SftpCall& call) { return sftp_list_folder(call, path); });
}

Result<void> SftpBackend::create_dir(const std::string&) { return std::unexpected(not_available()); }
Result<void> SftpBackend::remove_file(const std::string&) { return std::unexpected(not_available()); }
Result<void> SftpBackend::remove_dir(const std::string&) { return std::unexpected(not_available()); }
Result<void> SftpBackend::rename(const std::string&, const std::string&) { return std::unexpected(not_available()); }

TransferOutcome SftpBackend::download(const std::string&, const std::filesystem::path&,
                                      const std::shared_ptr<ProgressCounter>&, const SharedJobControl&) {
    return transfer_not_available();
}

TransferOutcome SftpBackend::upload(const std::filesystem::path&, const std::string&,
                                    const std::shared_ptr<ProgressCounter>&, const SharedJobControl&) {
    return transfer_not_available();
}

Result<void> SftpBackend::remove_tree(const std::string& path, bool is_dir) {
    return remote_remove_tree(*this, path, is_dir);
}

}  // namespace tf
