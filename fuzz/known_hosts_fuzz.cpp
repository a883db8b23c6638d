// The known-hosts file: the keys recorded for a host (plain and hashed patterns), the
// verdict on a received key, the fingerprints shown in the question.
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "remote/known_hosts.h"

namespace tf::fuzz {

int known_hosts(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = input_file("known_hosts", as_text(data, size));
    for (const std::string& pattern : {known_hosts_pattern("example.org", 22), known_hosts_pattern("10.0.0.1", 2222)}) {
        const auto keys = lookup_known_host_keys(path, pattern);
        if (keys) {
            for (const KnownHostKey& k : *keys) {
                check(k.line >= 1, "a key without its line");
                (void)host_key_fingerprint(k.key);  // any blob has a fingerprint
                (void)ssh_key_type_name(k.key.blob);
            }
        }
        (void)judge_host_key(keys, SshPublicKey{std::string("\0\0\0\x0bssh-ed25519", 15)});
    }
    return 0;
}

}  // namespace tf::fuzz
