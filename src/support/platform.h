// Every fixed path and firmware command that the library and the tool expect of a router.
#pragma once

namespace morvik::platform {

inline constexpr const char* session_file = "/tmp/morvik.session";
inline constexpr const char* qx_session_file = "/tmp/morvik_qx.session";
inline constexpr const char* token_file = "/tmp/cloud/cloud_token_guardlet";
inline constexpr const char* partition_archive = "/tmp/morvik_qx_session.tar.gz";
inline constexpr const char* qx_partition = "morvik_data";

inline constexpr const char* shell = "/bin/sh";
inline constexpr const char* device_info_command = "fwprobe";              // prints the attribute named after it
inline constexpr const char* fetch_token_command = "vaultfetch guardlet";  // writes token_file
inline constexpr const char* flash_command = "flashkeeper";                // copies a file to or from a partition

inline constexpr const char* tool_ca_file = "./morvikcert.crt";
inline constexpr const char* tool_result_file = "/var/log/cloud_report_url_apply.cat";

}  // namespace morvik::platform
