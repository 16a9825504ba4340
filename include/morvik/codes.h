// The results of the library's operations. Log lines show them as decimal numbers.
#pragma once

namespace morvik::codes {

inline constexpr int ok = 0;
inline constexpr int invalid_argument = 1;  // settings that fail validation, an empty URL, a feature libcurl lacks
inline constexpr int not_initialized = 2;

// One number with three meanings.
inline constexpr int already_initialized = 3;
inline constexpr int version_unchanged = 3;  // the list that is held is the current one
inline constexpr int transport_not_started = 3;

inline constexpr int out_of_memory = 4;
inline constexpr int unsupported_encoding = 5;
inline constexpr int internal_failure = 6;  // a bad answer, a file not written, no lock or thread; the log says which

inline constexpr int timeout = 100;             // of a transfer, or of the wait for another thread's authentication
inline constexpr int connection_failed = 101;   // host name not resolved, or no connection
inline constexpr int tls_failure = 102;         // TLS, certificate or receive failure
inline constexpr int transport_failure = 103;   // any other, such as a server URL that is not HTTPS
inline constexpr int bad_request = 104;         // HTTP 400
inline constexpr int unauthorized = 105;        // HTTP 401, the qx service's -5007, or no token file
inline constexpr int not_found = 106;           // HTTP 404
inline constexpr int method_not_allowed = 107;  // HTTP 405
inline constexpr int too_many_requests = 110;   // HTTP 429, or a list request during the back-off
inline constexpr int unexpected_status = 111;   // any HTTP status without a code of its own
inline constexpr int payload_too_large = 118;   // HTTP 413
inline constexpr int unsupported_media = 119;   // HTTP 415, or the qx service's -5002

}  // namespace morvik::codes
